#pragma once

#include "dsp_core/RealtimeAsyncUpdater.h"
#include "plugin/PluginSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>

namespace plugin_core
{

/**
    Output gain following input gain: with the link on, normalised input plus normalised output
    stays at the sum taken when the link was switched on (or when the output gain was last moved
    by itself), clamped to the output's range.

    A change of the input gain arrives on whatever thread made it, the audio thread included, and
    often inside the host's own parameter callback, where a nested change would be lost to the
    host. So the link never writes the output parameter there: it stores the linked value (an
    atomic) and raises a lock-free flag. The message thread then sends that value to the host as
    one gesture, outside every parameter callback, so the host's controller, automation and saved
    project show what plays. Until it has, the processor plays the stored value
    (`getPendingOutput`); both are the same number, so nothing jumps when the parameter takes it.

    The link's own write comes back as a change of the output gain and is recognised by carrying
    exactly the value written; any other change of the output gain re-bases the link.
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

    bool isEchoPending() const noexcept { return echoPending.load(); }

private:
    void handleAsyncUpdate() override { sendPendingOutput(); }
    bool isLinking() const noexcept { return enabled.get() && suspended.load() == 0; }
    void dropPendingOutput() noexcept;

    juce::RangedAudioParameter& input;
    juce::RangedAudioParameter& output;

    SharedSetting<bool>& enabled;
    std::atomic<float> sum { 0.0f };
    std::atomic<float> pendingOutput; // NaN while nothing waits for the message thread
    std::atomic<bool> echoPending { false };
    std::atomic<float> echoValue { 0.0f };
    std::atomic<int> suspended { 0 };
};

} // namespace plugin_core
