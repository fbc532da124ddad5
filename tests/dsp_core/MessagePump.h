#pragma once

#include <juce_events/juce_events.h>

#if ! JUCE_MODAL_LOOPS_PERMITTED
namespace juce
{
// JUCE's own dispatch step, used by runDispatchLoopUntil; declared here for builds without modal
// loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace dsp_core_test
{

// Runs the message loop of the test thread (the message thread) for about `milliseconds`, so
// asynchronous updates and timers fire.
inline void pumpMessages (int milliseconds)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
#else
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
#endif
}

// Pumps until `condition` holds or `limitMs` passed; returns the condition.
template <typename Condition>
bool pumpUntil (Condition&& condition, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        pumpMessages (2);
    }
    return true;
}

} // namespace dsp_core_test
