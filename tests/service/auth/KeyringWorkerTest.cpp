#include "service/LeftBehindThreads.h"
#include "service/auth/KeyringWorker.h"

#include "support/SelfSpawn.h"

#include "support/Gate.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace keyring_worker_test
{

// A keyring call that does not return until the test lets it, as one waiting for a prompt.
struct Gate : halvo_test::Gate
{
    int jobsRun = 0;

    void jobDone()
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++jobsRun;
    }

    int jobsDone()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return jobsRun;
    }
};

// Destroying the worker while its keyring call is stuck returns without waiting for it (a wait
// would last as long as the keyring stays stuck: here until the gate opens after the return); the
// call, and the one queued behind it (a sign-out), still run once the keyring answers. Until then
// the module's unloading would wait for the thread, but only as long as it allows. How soon the
// close returns is timed in bench/CancelLatencyBench.cpp, beside the machine's load.
TEST (KeyringWorker, DestroyingItNeverWaitsForTheKeyringAndTheQueuedJobsStillRun)
{
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000)) << "threads of earlier tests still run";

    auto gate = std::make_shared<Gate>();
    auto worker = std::make_unique<Service::KeyringWorker>();
    worker->post ([gate] { gate->waitUntilOpen(); gate->jobDone(); });
    worker->post ([gate] { gate->jobDone(); });

    worker.reset();

    EXPECT_EQ (gate->jobsDone(), 0);
    EXPECT_EQ (Service::LeftBehindThreads::running(), 1);
    EXPECT_FALSE (Service::LeftBehindThreads::waitUntilNoneRun (20)) << "the unload wait is bounded";

    gate->openUp();
    EXPECT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
    EXPECT_EQ (gate->jobsDone(), 2);
}

// A quitting app's exit waits a while only for keyring writes still under way (a token saved, a
// sign-out): a read stuck on a keyring that does not answer is left to the exit, which would
// otherwise hold a closed Standalone for the whole wait. Every job still runs once the keyring
// answers.
TEST (KeyringWorker, TheExitWaitsOnlyForWritesLeftBehind)
{
    using Access = Service::KeyringWorker::Access;
    struct Case
    {
        const char* name;
        std::vector<Access> jobs; // the first one is stuck in the keyring
        bool awaited;
    };
    const Case cases[] = {
        { "a stuck read", { Access::reads }, false },
        { "a stuck read with another queued", { Access::reads, Access::reads }, false },
        { "a stuck write", { Access::writes }, true },
        { "a stuck read with a write queued behind it", { Access::reads, Access::writes }, true },
        { "a stuck write with a read queued behind it", { Access::writes, Access::reads }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000)) << "threads of earlier tests still run";

        auto gate = std::make_shared<Gate>();
        auto worker = std::make_unique<Service::KeyringWorker>();
        worker->post ([gate] { gate->waitUntilOpen(); gate->jobDone(); }, c.jobs.front());
        for (size_t i = 1; i < c.jobs.size(); ++i)
            worker->post ([gate] { gate->jobDone(); }, c.jobs[i]);

        worker.reset();

        EXPECT_EQ (Service::LeftBehindThreads::running(), 1);
        EXPECT_EQ (Service::LeftBehindThreads::awaitedAtExit(), c.awaited ? 1 : 0);
        EXPECT_EQ (Service::LeftBehindThreads::waitUntilNoneAwaited (0), ! c.awaited);

        gate->openUp();
        EXPECT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
        EXPECT_EQ (Service::LeftBehindThreads::awaitedAtExit(), 0);
        EXPECT_EQ (gate->jobsDone(), (int) c.jobs.size());
    }
}

// An idle worker's thread only waits for work: destroying the worker ends and joins it.
TEST (KeyringWorker, AnIdleWorkerLeavesNoThreadBehind)
{
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
    int ran = 0;
    {
        Service::KeyringWorker worker;
        worker.post ([&ran] { ++ran; });
        ASSERT_TRUE (worker.waitUntilIdle (10000));
    }
    EXPECT_EQ (ran, 1);
    EXPECT_EQ (Service::LeftBehindThreads::running(), 0);
}

constexpr const char* childVariable = "HALVO_KEYRING_WORKER_CHILD";

// Run in a child process only: leaves a keyring call that never returns, then lets the process
// end as a host ends (the module's statics go).
TEST (KeyringWorker, ChildLeavingAKeyringCallThatNeverReturns)
{
    if (std::getenv (childVariable) == nullptr)
        GTEST_SKIP() << "runs in the child of ModuleUnloadDoesNotHangOnAStuckKeyringCall";

    auto never = std::make_shared<Gate>();
    Service::KeyringWorker worker;
    worker.post ([never] { never->waitUntilOpen(); });
}

// A keyring call still stuck when the module unloads holds it up only for the bounded wait.
TEST (KeyringWorker, ModuleUnloadDoesNotHangOnAStuckKeyringCall)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto child = test_support::spawnSelf (self, "--gtest_filter=KeyringWorker.ChildLeavingAKeyringCallThatNeverReturns",
                                                childVariable, "1");
    ASSERT_GT (child, 0);

    // Far beyond the unload wait; a child that hangs is killed rather than left behind.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 600 && ended == 0; ++i)
    {
        ended = ::waitpid (child, &status, WNOHANG);
        if (ended == 0)
            juce::Thread::sleep (50);
    }
    if (ended == 0)
    {
        ::kill (child, SIGKILL);
        ::waitpid (child, &status, 0);
        FAIL() << "the child hung as its module's statics went";
    }
    ASSERT_EQ (ended, child);
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

} // namespace keyring_worker_test
