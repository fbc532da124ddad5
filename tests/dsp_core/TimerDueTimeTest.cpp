#include "MessagePump.h"
#include "tests/support/CallbackTimer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <functional>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace timer_due_time_test_cases {

namespace
{
using test_support::CallbackTimer;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The timer thread only wakes for a timer that falls due before the moment it already sleeps
// until. A long-period timer keeps it asleep between rounds. A start or reset counted from the
// thread's last round rather than from the call, or rounded down to the whole milliseconds it
// counts, would fire early, which no load can cause. How late one fires is the machine's as much
// as the code's: bench/TimerLatenessBench.cpp measures it beside the machine's load.
TEST (TimerDueTime, AStartOrEarlierResetNeverFiresBeforeItIsDueWhileTheTimerThreadSleeps)
{
    struct Case
    {
        const char* name;
        int firstIntervalMs;           // 0: the timer is not running before
        int intervalMs;
        bool fromAnotherTimersCallback; // else from the message thread between callbacks
    };
    const Case cases[] = {
        { "a new timer started from another timer's callback", 0, 5, true },
        { "a new timer started between callbacks", 0, 5, false },
        { "a running timer reset to an earlier time from another timer's callback", 400, 5, true },
        { "a running timer reset to an earlier time between callbacks", 400, 5, false },
        { "a running timer reset to a later time keeps to the new time", 30, 40, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CallbackTimer sleeper ([] {});
        sleeper.startTimer (150);

        double startedMs = -1.0, firedMs = -1.0;
        CallbackTimer measured ([&] {
            firedMs = nowMs();
            measured.stopTimer();
        });
        const auto start = [&] {
            firedMs = -1.0;
            startedMs = nowMs();
            measured.startTimer (c.intervalMs);
        };
        if (c.firstIntervalMs > 0)
            measured.startTimer (c.firstIntervalMs);

        CallbackTimer starter ([&] {
            starter.stopTimer();
            start();
        });
        if (c.fromAnotherTimersCallback)
        {
            starter.startTimer (60); // the thread then sleeps for its period after posting its round
        }
        else
        {
            dsp_core_test::pumpMessages (20);
            start();
        }

        ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return firedMs >= 0.0; }, 10000)); // it fires at all
        const double elapsedMs = firedMs - startedMs;
        EXPECT_GE (elapsedMs, c.intervalMs); // never early: a pacer's retry would only be set again
    }
}

// Timers due at the same time and those started within a callback keep firing on their own
// periods, however often the thread is left asleep: never faster than their rate, and a timer
// restarted before it falls due never fires. How close to their rate they keep on a busy machine
// is measured in bench/TimerLatenessBench.cpp.
TEST (TimerDueTime, PeriodicTimersKeepTheirRateAlongsideEachOther)
{
    int fastCalls = 0, slowCalls = 0, restartedCalls = 0;
    CallbackTimer restarted ([&] { ++restartedCalls; });
    CallbackTimer fast ([&] {
        ++fastCalls;
        restarted.startTimer (30); // a restart each round postpones it: it never fires
    });
    CallbackTimer slow ([&] { ++slowCalls; });
    fast.startTimer (10);
    slow.startTimer (50);

    const double begin = nowMs();
    dsp_core_test::pumpMessages (500);
    const double elapsed = nowMs() - begin;
    fast.stopTimer();
    slow.stopTimer();
    restarted.stopTimer();

    EXPECT_GE (fastCalls, 1);
    EXPECT_LE (fastCalls, (int) (elapsed / 10.0) + 1);
    EXPECT_GE (slowCalls, 1);
    EXPECT_LE (slowCalls, (int) (elapsed / 50.0) + 1);
    EXPECT_EQ (restartedCalls, 0);
}

} // namespace
} // namespace timer_due_time_test_cases
