#include "plugin/StandaloneStateWatch.h"

StandaloneStateWatch::StandaloneStateWatch (std::function<bool (juce::MemoryBlock&)> r, std::function<void (const juce::MemoryBlock&)> rec)
    : read (std::move (r)), record (std::move (rec))
{
    if (read)
        read (recorded);

    lastRead = recorded;
    startTimer (pollIntervalMs);
}

StandaloneStateWatch::~StandaloneStateWatch()
{
    stopTimer();
}

void StandaloneStateWatch::poll()
{
    juce::MemoryBlock now;

    if (! read || ! read (now))
        return;

    if (now == recorded)
    {
        pollsUnrecorded = 0;
        lastRead = std::move (now);
        return;
    }

    ++pollsUnrecorded;
    const bool heldStill = now == lastRead;
    const bool waitedLongEnough = pollsUnrecorded * pollIntervalMs >= longestUnrecordedMs;

    if ((heldStill || waitedLongEnough) && record)
    {
        record (now);
        recorded = now;
        pollsUnrecorded = 0;
    }

    lastRead = std::move (now);
}
