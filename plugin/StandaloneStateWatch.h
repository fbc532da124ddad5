#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/**
    Records the plug-in's state (the sound of the session) into the Standalone's settings once it
    has changed and then held still for a poll, so the settings write it shortly after
    (StandaloneSettings) and a session that ends without a close (a crash, a lost display, a
    kill) starts again with the sound it had, not only one closed through the app.

    The plug-in tells nobody of every change of its state (a lane drawn, a setting, a preset), so
    its state is read at each poll and compared with the one recorded: a drag gives one record
    once it stops, and a state that never holds still is recorded at least every
    longestUnrecordedMs. The state read when the watch starts is the one already recorded.
    Message thread only.
*/
class StandaloneStateWatch final : private juce::Timer
{
public:
    static constexpr int pollIntervalMs = 500;
    static constexpr int longestUnrecordedMs = 5000;

    /** `read` fills the block with the plug-in's state and returns false when there is no plug-in;
        `record` puts a state into the settings. */
    StandaloneStateWatch (std::function<bool (juce::MemoryBlock&)> read, std::function<void (const juce::MemoryBlock&)> record);
    ~StandaloneStateWatch() override;

    /** One poll, as the timer makes it. */
    void poll();

private:
    void timerCallback() override { poll(); }

    std::function<bool (juce::MemoryBlock&)> read;
    std::function<void (const juce::MemoryBlock&)> record;
    juce::MemoryBlock recorded, lastRead;
    int pollsUnrecorded = 0;

    JUCE_DECLARE_NON_COPYABLE (StandaloneStateWatch)
};
