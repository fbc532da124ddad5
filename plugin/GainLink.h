#pragma once

#include "dsp_core/RealtimeAsyncUpdater.h"
#include "plugin/PluginSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <optional>
#include <thread>

namespace plugin_core
{

/**
    Output gain following input gain: with the link on, normalised input plus normalised output
    stays at the sum taken when the link was switched on (or when the output gain was last moved
    by itself), clamped to the output's range. The linked value is a function of the input gain
    and the sum alone, whatever reaches the output parameter meanwhile.

    A change of the input gain arrives on whatever thread made it, the audio thread included, and
    often inside the host's own parameter callback, where a nested change would be lost to the
    host. So the link never writes the output parameter there: it stores the linked value (an
    atomic) and raises a lock-free flag. The message thread then announces that value as the
    plug-in's own change (no gesture: it is no edit of the user's), which the VST3 wrapper sends
    to the host from the next process call, so the host's controller, automation and saved project
    show what plays. Until then the processor plays the stored value (`getPendingOutput`); both
    are the same number, so nothing jumps when the parameter takes it.

    A host hands the values it was told back to the processor, at once, blocks later, only the
    latest or not at all. So a change of the output gain to any value the link announced lately is
    its echo, whenever it comes: it leaves the sum alone, and a stale one is replaced by the
    linked value again. Any other value is a move of the output gain by itself (the user, or the
    host's automation) and re-bases the link once; the host repeating the value it last moved to
    (its automation lane holding still) is not a second move.
*/
class GainLink final : private dsp_core::RealtimeAsyncUpdater
{
public:
    /** `enabledFlag` is the setting that switches the link (the plug-in settings' gainLink). */
    GainLink (juce::RangedAudioParameter& inputGain, juce::RangedAudioParameter& outputGain, SharedSetting<bool>& enabledFlag);
    ~GainLink() override;

    /** Switches the link; switching it on takes the current sum. */
    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled.get(); }

    /** Takes normalised input plus normalised output as the new sum; a linked value not yet sent is dropped. */
    void rebase();
    float getSum() const noexcept { return sum.load(); }
    void setSum (float newSum) noexcept { sum.store (newSum); }

    /** To be called after "inputGain" changed, on any thread: no lock, allocation or wait. */
    void inputGainChanged() noexcept;
    /** To be called after "outputGain" changed, on any thread: no lock, allocation or wait. */
    void outputGainChanged() noexcept;

    /** The normalised output gain the link has set and the output parameter does not hold yet. */
    std::optional<float> getPendingOutput() const noexcept;

    /** Message thread: sends a pending linked value to the output parameter now (the flag's
        delivery does this by itself). */
    void sendPendingOutput();

    /** True while the calling thread announces a linked value (see OwnParameterChanges). */
    bool isAnnouncingOnThisThread() const noexcept { return announcingThread.load() == std::this_thread::get_id(); }

    /** The normalised output gain the link sets for the current input gain and sum. */
    float linkedOutput() const noexcept;

    /** What the output gain plays for the given normalised input gain while the link works (the
        value a saved state keeps, even when a value the host sent has not been replaced yet). */
    std::optional<float> linkedOutputFor (float inputNormalised) const noexcept;

    /** While one exists, gain changes are not linked (a restore writes both gains itself). */
    class ScopedSuspend
    {
    public:
        explicit ScopedSuspend (GainLink& l) : link (l)
        {
            ++link.suspended;
            link.dropPendingOutput();
        }
        ~ScopedSuspend() { --link.suspended; }
        ScopedSuspend (const ScopedSuspend&) = delete;
        ScopedSuspend& operator= (const ScopedSuspend&) = delete;

    private:
        GainLink& link;
    };

private:
    void handleAsyncUpdate() override { sendPendingOutput(); }
    bool isLinking() const noexcept { return enabled.get() && suspended.load() == 0; }
    void dropPendingOutput() noexcept;
    void setPendingOutput (float value) noexcept;
    void remember (float value) noexcept;
    void rememberBase (float value) noexcept;
    bool isKnown (float value) const noexcept;
    void forgetAll() noexcept;

    juce::RangedAudioParameter& input;
    juce::RangedAudioParameter& output;

    SharedSetting<bool>& enabled;
    std::atomic<float> sum { 0.0f };
    std::atomic<float> pendingOutput; // NaN while nothing waits for the message thread
    std::atomic<int> suspended { 0 };
    std::atomic<std::thread::id> announcingThread {};

    // What the host may hand back or re-send: the values lately announced (a ring of the latest),
    // and the last few values the output gain was based on (moved to by itself, or taken when the
    // link was switched on), which a host's lane re-sends at a stop or after a spike however many
    // values were announced since. NaN where empty. Written on any thread.
    static constexpr size_t announcedCapacity = 63;
    static constexpr size_t basesKept = 4;
    std::array<std::atomic<float>, announcedCapacity> announced;
    std::atomic<size_t> nextAnnounced { 0 };
    std::array<std::atomic<float>, basesKept> bases;
    std::atomic<size_t> nextBase { 0 };
};

} // namespace plugin_core
