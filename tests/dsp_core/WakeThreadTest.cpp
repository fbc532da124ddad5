#include "dsp_core/WakeThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace wake_thread_test_cases {

namespace
{
using dsp_core::WakeThread;

// Waits (a guard against a hang, not a bound) until `condition` holds; false if it never did.
template <typename Condition>
bool waitFor (Condition condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (100));
    }
    return true;
}

struct CountedJob
{
    std::atomic<int> runs { 0 };
    WakeThread thread { [this] { runs.fetch_add (1); } };

    // Wakes the thread and waits for the run it gives.
    bool wakeAndWait()
    {
        const int before = runs.load();
        thread.wake();
        return waitFor ([&] { return runs.load() > before; });
    }
};

// Wakes one after another, as the audio thread's requests come while automation moves the mix,
// find the thread still up after its last run: they only raise its flag, and each is served. Only
// the first, which found it asleep, released the semaphore (a system call on the waking thread).
TEST (WakeThread, WakesThatFollowARunFindTheThreadUpAndMakeNoSystemCall)
{
    CountedJob job;
    ASSERT_TRUE (waitFor ([&] { return job.thread.isAsleep(); }));

    constexpr int wakes = 20;
    for (int i = 0; i < wakes; ++i)
        ASSERT_TRUE (job.wakeAndWait()) << "wake " << i << " was never served";

    EXPECT_EQ (job.runs.load(), wakes);
    // A stall of the test longer than the linger lets the thread sleep once more: a few at most.
    EXPECT_LE (job.thread.getSignalCount(), 3) << "wakes released the semaphore of a thread that was up";
}

// Once nothing woke it for a while the thread sleeps again, costing nothing, and a wake then
// releases the semaphore and is served; a wake while the job runs gives one run more after it.
TEST (WakeThread, AfterAQuietSpellTheThreadSleepsAndAWakeStillRunsTheJob)
{
    std::atomic<int> runs { 0 };
    std::atomic<bool> release { false };
    std::atomic<bool> running { false };
    WakeThread thread ([&] {
        running = true;
        runs.fetch_add (1);
        while (runs.load() == 1 && ! release.load())
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        running = false;
    });

    ASSERT_TRUE (waitFor ([&] { return thread.isAsleep(); }));
    thread.wake();
    ASSERT_TRUE (waitFor ([&] { return running.load(); }));
    thread.wake(); // while the first run holds the job
    thread.wake(); // the same wake again
    release = true;
    ASSERT_TRUE (waitFor ([&] { return runs.load() == 2; }));

    ASSERT_TRUE (waitFor ([&] { return thread.isAsleep(); })) << "the thread never went back to sleep";
    const int signalsAsleep = thread.getSignalCount();
    thread.wake();
    ASSERT_TRUE (waitFor ([&] { return runs.load() == 3; })) << "a wake of the sleeping thread was never served";
    EXPECT_EQ (thread.getSignalCount(), signalsAsleep + 1);

    std::this_thread::sleep_for (std::chrono::milliseconds (2 * WakeThread::pollMs));
    EXPECT_EQ (runs.load(), 3) << "the job ran without a wake";
}

// Stopping a thread that lingers after a run ends it; a wake after the stop runs nothing.
TEST (WakeThread, StopEndsALingeringThreadAndLaterWakesDoNothing)
{
    CountedJob job;
    ASSERT_TRUE (job.wakeAndWait());
    job.thread.stop();
    job.thread.wake();
    std::this_thread::sleep_for (std::chrono::milliseconds (2 * WakeThread::pollMs));
    EXPECT_EQ (job.runs.load(), 1);
}

} // namespace

} // namespace wake_thread_test_cases
