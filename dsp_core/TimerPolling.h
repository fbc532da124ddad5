#pragma once

#include "dsp_core/WorkPacer.h"

#include <juce_events/juce_events.h>

namespace dsp_core
{

// Makes `timer` poll every `intervalMs`, leaving it alone when it already does: a restart takes
// the timer thread's lock (and wakes it when the new time is earlier than the one it sleeps
// until), and a fallback poll gains nothing from a new phase.
inline void pollEvery (juce::Timer& timer, int intervalMs)
{
    if (! timer.isTimerRunning() || timer.getTimerInterval() != intervalMs)
        timer.startTimer (intervalMs);
}

// Sets `timer` to fire when `pacer` next lets its job run (as seen at `nowMs`). Work that every
// audio block asks for again meanwhile finds the retry already set for that moment (`dueMs`, the
// moment last set; -1 none) and leaves it: a restart could wake JUCE's timer thread.
inline void retryWhenAllowed (juce::Timer& timer, const WorkPacer& pacer, double nowMs, double& dueMs)
{
    const double due = pacer.nextRunMs();
    if (due == dueMs && timer.isTimerRunning())
        return;
    timer.startTimer (pacer.delayMsFrom (nowMs));
    dueMs = due;
}

} // namespace dsp_core
