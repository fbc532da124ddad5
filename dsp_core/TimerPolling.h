#pragma once

#include <juce_events/juce_events.h>

namespace dsp_core
{

// Makes `timer` poll every `intervalMs`, leaving it alone when it already does: restarting a
// running timer wakes JUCE's timer thread, and a fallback poll gains nothing from a new phase.
inline void pollEvery (juce::Timer& timer, int intervalMs)
{
    if (! timer.isTimerRunning() || timer.getTimerInterval() != intervalMs)
        timer.startTimer (intervalMs);
}

} // namespace dsp_core
