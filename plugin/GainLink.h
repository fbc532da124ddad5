#pragma once

#include "dsp_core/RealtimeAsyncUpdater.h"
#include "plugin/PluginSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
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

    A change of the output gain is told apart by where it comes from, not by its value alone:
    - The plug-in's own side (its editor, with or without a gesture, an undo step): the user's
      move, always. It re-bases the link, whatever value it carries.
    - The host's controller (`hostControllerTakes`, its UI thread): the host handing back a value
      it was told lately, or showing the value its process call delivered last; else the user's
      move from the host's own control, which re-bases the link at once (its copy in the next
      process call is then a value told lately).
    - The host's process call (`outputGainChanged`): a value told lately is no move, nor the value
      the host's lane holds. While the host's transport plays, that is the lane's latest value, or
      the user's move since (a playing host records it, or plays its lane over it), or where the
      output stood when the transport started; stopped, a host may re-send any value its lane
      delivered lately or held when the link was taken. Any other value is a new value of the lane
      and re-bases, whatever it carries: a lane going back to an earlier value while playing
      (touch automation let go, a pass replayed from its start) is heard as it was recorded.
    Values "told" are what the host has heard from the plug-in and may hand back: the link's
    announcements, the user's moves, the lane's moves. A host hands them back at once, blocks
    later, only the latest or never, to its controller, its process call or both: one handed back
    retires every value told before it for the way it came (the earliest told of equal values
    counts; the other way may still be behind), and a value
    expires once it is both `toldValueMinimumAgeMs` and `toldValueMinimumBlocks` host blocks old
    (or `toldValueMaximumAgeMs` old whatever the blocks), so a host that never hands values back
    does not make the user's later move to one of them lost. A value handed back after the link
    has moved on is replaced by the linked value again.
*/
class GainLink final : private dsp_core::RealtimeAsyncUpdater
{
public:
    /** Milliseconds of a monotonic clock; any thread, no lock. */
    using Clock = std::uint32_t (*)() noexcept;
    static std::uint32_t steadyMilliseconds() noexcept;

    static constexpr std::uint32_t toldValueMinimumAgeMs = 500;
    static constexpr std::uint32_t toldValueMinimumBlocks = 16;
    static constexpr std::uint32_t toldValueMaximumAgeMs = 5000;

    /** `enabledFlag` is the setting that switches the link (the plug-in settings' gainLink). */
    GainLink (juce::RangedAudioParameter& inputGain, juce::RangedAudioParameter& outputGain, SharedSetting<bool>& enabledFlag,
              Clock clock = steadyMilliseconds);
    ~GainLink() override;

    /** Switches the link; switching it on takes the current sum. */
    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const noexcept { return enabled.get(); }

    /** Takes normalised input plus normalised output as the new sum; a linked value not yet sent is
        dropped. The output's value is taken as the one the host's lane holds. */
    void rebase();
    float getSum() const noexcept { return sum.load(); }
    void setSum (float newSum) noexcept { sum.store (newSum); }

    /** To be called after "inputGain" changed, on any thread: no lock, allocation or wait. */
    void inputGainChanged() noexcept;

    /** To be called after "outputGain" took the normalised `value`, on any thread: the change's
        source is the calling thread's scope (a HostScope), else the plug-in's own side. The value
        is the one this set stored, not what the parameter holds by now: another thread (the
        link's announcement, the host's process call) may have set it since. No lock, allocation
        or wait. */
    void outputGainSet (float value) noexcept;
    /** "outputGain" took `value` from the host's process call (its lane, or a value handed back). */
    void outputGainChanged (float value) noexcept;
    /** "outputGain" was set to `value` on the plug-in's own side: the user's move. */
    void outputGainMovedByUser (float value) noexcept;
    /** The host's controller takes `value` for "outputGain" (see the class comment). */
    void hostControllerTakes (float value) noexcept;

    /** A host block has ended (the audio thread): told values age by blocks too. */
    void hostBlockEnded() noexcept;

    /** A host block begins with its transport playing or not (the audio thread, before the
        block's values): see the class comment. */
    void hostTransport (bool playing) noexcept;

    /** Between these, changes of the output gain on the calling thread come from the host's
        controller or its process call (the VST3 wrapper tells both). */
    enum class HostSource { controller, process };
    void hostValuesBegin (HostSource source) noexcept { threadOf (source).store (std::this_thread::get_id()); }
    void hostValuesEnd (HostSource source) noexcept { threadOf (source).store ({}); }

    /** The same as a scope. */
    class HostScope
    {
    public:
        HostScope (GainLink& l, HostSource s) noexcept : link (l), source (s) { link.hostValuesBegin (source); }
        ~HostScope() { link.hostValuesEnd (source); }
        HostScope (const HostScope&) = delete;
        HostScope& operator= (const HostScope&) = delete;

    private:
        GainLink& link;
        HostSource source;
    };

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
    void moveTo (float value) noexcept;
    std::atomic<std::thread::id>& threadOf (HostSource s) noexcept { return s == HostSource::controller ? controllerThread : processThread; }

    // Values told to the host, each with its order and the moment it was told.
    void tell (float value) noexcept;
    bool isTold (float value) const noexcept;
    bool takeHandedBack (float value, HostSource path) noexcept; // retires, for that path, every value told before it
    std::uint32_t oldestTold (float value, std::uint32_t notBefore = 0) const noexcept; // the earliest one's order, 0 for none
    bool hasExpired (std::uint32_t toldAtMs, std::uint32_t nowMs) const noexcept;

    void rememberLaneValue (float value) noexcept;
    bool isEarlierLaneValue (float value) const noexcept;
    bool isHeldLaneValue (float value) const noexcept;
    void forgetAll() noexcept;

    juce::RangedAudioParameter& input;
    juce::RangedAudioParameter& output;
    const Clock clock;

    SharedSetting<bool>& enabled;
    std::atomic<float> sum { 0.0f };
    std::atomic<float> pendingOutput; // NaN while nothing waits for the message thread
    std::atomic<int> suspended { 0 };
    std::atomic<std::thread::id> announcingThread {};
    std::atomic<std::thread::id> controllerThread {}, processThread {};

    // Told values: the order (from 1; 0 where empty) in the high half, the value's bits in the low
    // half, so a slot is read whole; the moment it was told beside it. Written on any thread.
    static constexpr std::uint32_t toldCapacity = 64;
    struct Told
    {
        std::atomic<std::uint64_t> entry { 0 };
        std::atomic<std::uint32_t> toldAtMs { 0 };
    };
    std::array<Told, toldCapacity> told;
    std::atomic<std::uint32_t> lastOrder { 0 };
    // Per path, the order of the latest value it handed back (0 for none): values told before it
    // will not come back that way. Kept apart because a host's controller and its process call hand
    // the same values back on their own threads, either one ahead of the other.
    std::array<std::atomic<std::uint32_t>, 2> handedBackUpTo {};
    std::atomic<std::uint32_t>& handedBackUpToOf (HostSource s) noexcept { return handedBackUpTo[s == HostSource::controller ? 0 : 1]; }

    // When the last host blocks ended (the audio thread alone writes them).
    std::array<std::atomic<std::uint32_t>, toldValueMinimumBlocks> blockEndsMs {};
    std::atomic<std::uint32_t> blocksEnded { 0 };

    // The values the host's lane delivered as moves lately, and the value the output was based on
    // when the link was taken (the lane's value then); NaN where empty. And the value the host's
    // process call delivered last, whatever it was, which its UI shows.
    static constexpr size_t laneValuesKept = 4;
    std::array<std::atomic<float>, laneValuesKept> laneValues;
    std::atomic<size_t> nextLaneValue { 0 };
    std::atomic<float> lastProcessValue;

    // While the host's transport plays: the value its lane holds now (the latest it delivered, or
    // the user's move since, or where the output stood when the transport started); NaN for none.
    std::atomic<bool> hostPlaying { false };
    std::atomic<float> laneHolds;
};

} // namespace plugin_core
