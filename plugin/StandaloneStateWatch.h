#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>

class PluginAudioProcessor;

/**
    Records the plug-in's state (the sound of the session) into the Standalone's settings once it
    has changed and then held still for a poll, so the settings write it shortly after
    (StandaloneSettings) and a session that ends without a close (a crash, a lost display, a
    kill) starts again with the sound it had, not only one closed through the app.

    Reading the state costs as much as the lanes it holds, so each poll only compares a count of
    the changes announced (PluginStateChanges): the state is read once that count moved and then
    held still for a poll (a drag gives one record once it stops), or, while it keeps moving, at
    least every longestUnrecordedMs. While nothing changes nothing is read; the state the watch
    starts with is the one already recorded. Message thread only.
*/
class StandaloneStateWatch final : private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 500;
    static constexpr int longestUnrecordedMs = 5000;

    /** `changeCount` tells cheaply how many changes of the state were announced so far; `read`
        fills the block with the plug-in's state and returns false when there is no plug-in;
        `record` puts a state into the settings. */
    StandaloneStateWatch (std::function<std::uint64_t()> changeCount, std::function<bool (juce::MemoryBlock&)> read,
                          std::function<void (const juce::MemoryBlock&)> record);
    ~StandaloneStateWatch() override;

    /** One poll, as the timer makes it. */
    void poll();

private:
    void timerCallback() override { poll(); }

    std::function<std::uint64_t()> changeCount;
    std::function<bool (juce::MemoryBlock&)> read;
    std::function<void (const juce::MemoryBlock&)> record;
    std::uint64_t lastCount = 0;
    int pollsUnrecorded = 0; // 0: everything announced is recorded

    JUCE_DECLARE_NON_COPYABLE (StandaloneStateWatch)
};

/**
    Counts the changes of a plug-in's saved state as the processor announces them: its host
    parameters and automation slots (on any thread, the audio thread included: one atomic
    increment), the host-visible changes it reports (slot bindings, latency), its settings' change
    messages, every undo step, undo and redo (every user edit is one). The lanes' content counter
    (moved by every content change, a paint stroke under way, a preset load and a restore
    included) and the two parts of the state that change unannounced (the editing tool, the
    preset in force after a save or a kept preview) are compared at each count. Modulation moves
    none of these (only lanes drawn for Morph follow a moving Morph). Message thread, but for the
    announcements.
*/
class PluginStateChanges final : private juce::AudioProcessorListener, private juce::ChangeListener
{
public:
    PluginStateChanges() = default;
    ~PluginStateChanges() override;

    /** The count for `processor`, the one in place now (null for none): a processor other than
        the one counted before (the Standalone makes a new one when reset) counts as a change. */
    std::uint64_t count (PluginAudioProcessor* processor);

private:
    void follow (PluginAudioProcessor* processor);
    void bump() noexcept { announced.fetch_add (1, std::memory_order_relaxed); }
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { bump(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { bump(); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override { bump(); }

    juce::WeakReference<PluginAudioProcessor> followed;
    bool following = false;
    std::atomic<std::uint64_t> announced { 0 };
    // What was last seen of what nobody announces.
    std::uint64_t laneContent = 0;
    int editingMode = 0;
    juce::String presetPath, unsavedPresetName;

    JUCE_DECLARE_NON_COPYABLE (PluginStateChanges)
};
