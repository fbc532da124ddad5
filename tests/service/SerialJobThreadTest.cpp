#include "service/SerialJobThread.h"

#include "service/LeftBehindThreads.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using Service::SerialJobThread;

TEST (SerialJobThreadTest, RunsJobsInOrderAndOutlivesAJobThatThrows)
{
    std::mutex lock;
    std::vector<int> seen;
    std::promise<void> done;

    {
        SerialJobThread thread;
        for (int i = 0; i < 5; ++i)
            thread.post ([&, i] {
                if (i == 2)
                    throw std::runtime_error ("a failing job");
                const std::lock_guard<std::mutex> hold (lock);
                seen.push_back (i);
            });
        thread.post ([&] { done.set_value(); });
        ASSERT_EQ (done.get_future().wait_for (std::chrono::seconds (20)), std::future_status::ready);
    }

    EXPECT_EQ (seen, (std::vector<int> { 0, 1, 3, 4 }));
    EXPECT_FALSE (SerialJobThread::currentJobShouldStop());
}

// Ending waits for the running job, which is told to stop, and drops the queued ones: none is cut
// short, none starts late.
TEST (SerialJobThreadTest, EndingLetsTheRunningJobFinishAndDropsTheQueuedOnes)
{
    std::atomic<bool> started { false }, sawStop { false }, finished { false }, queuedRan { false };

    {
        SerialJobThread thread;
        thread.post ([&] {
            started = true;
            while (! SerialJobThread::currentJobShouldStop())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            sawStop = true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            finished = true;
        });
        thread.post ([&] { queuedRan = true; });

        while (! started)
            std::this_thread::yield();
    }

    EXPECT_TRUE (sawStop);
    EXPECT_TRUE (finished);
    EXPECT_FALSE (queuedRan);
}

// Owners are made and dropped as fast as an editor opens and closes; a thread that has not yet
// started when it is asked to end must still end cleanly, however late it gets to run.
TEST (SerialJobThreadTest, ThreadsEndedAsSoonAsTheyAreMadeEndCleanly)
{
    std::atomic<int> ran { 0 };
    for (int i = 0; i < 300; ++i)
    {
        SerialJobThread thread;
        if (i % 2 == 0)
            thread.post ([&] { ++ran; });
    }
    EXPECT_LE (ran.load(), 150);

    SerialJobThread stopped;
    stopped.stop();
    stopped.post ([&] { ran = -1; }); // ignored once stopped
    stopped.stop();
    EXPECT_NE (ran.load(), -1);
}

// A quitting owner leaves the thread behind: it returns while the running job is still held (a
// write the disk does not answer), drops the queued jobs, and the job, told to stop, ends alone
// later, counted as left behind until then.
TEST (SerialJobThreadTest, LeftBehindItReturnsWhileTheRunningJobIsHeldAndTheJobEndsAlone)
{
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000)) << "threads of earlier tests still run";
    auto gate = std::make_shared<halvo_test::Gate>();
    auto sawStop = std::make_shared<std::atomic<bool>> (false);
    std::atomic<bool> started { false }, queuedRan { false }, returned { false };

    // Should leaving it wait for the job after all, the job is let go after a minute rather than
    // the test hanging.
    std::thread watchdog ([&, gate]
    {
        for (int i = 0; i < 600 && ! returned.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        gate->openUp();
    });

    {
        SerialJobThread thread;
        thread.post ([gate, sawStop, &started] {
            started = true;
            gate->waitUntilOpen();
            sawStop->store (SerialJobThread::currentJobShouldStop());
        });
        thread.post ([&] { queuedRan = true; });

        while (! started)
            std::this_thread::yield();

        thread.leaveBehind();
        thread.post ([&] { queuedRan = true; }); // ignored once left behind
    }

    bool heldAtReturn = false;
    {
        const std::lock_guard<std::mutex> guard (gate->lock);
        heldAtReturn = ! gate->open;
    }
    const auto leftBehind = Service::LeftBehindThreads::running();
    returned = true;
    watchdog.join();

    EXPECT_TRUE (heldAtReturn) << "leaving it behind waited for the running job";
    EXPECT_EQ (leftBehind, 1);
    EXPECT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
    EXPECT_TRUE (sawStop->load());
    EXPECT_FALSE (queuedRan.load());
}
