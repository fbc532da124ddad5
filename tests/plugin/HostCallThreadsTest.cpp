// The host's UI thread as a controller knows it: the first thread to claim it keeps it while it
// lives, whatever other threads call, except that a thread that only set the plug-in up gives way
// to the thread that hands over the handler; once it has ended the next claimant takes it, and a
// new thread that reuses the ended one's ids is never taken for it, /proc or not. A delivery
// that took the host's handler calls it only if the host has not let it go meanwhile.
#include "plugin/HostCallThreads.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
using Claim = plugin_core::HostUiThread::Claim;

bool onNewThread (const std::function<bool()>& work)
{
    bool result = false;
    std::thread thread ([&] { result = work(); });
    thread.join();
    return result;
}

// A thread that lives on and runs what it is given, one job at a time, while the caller waits.
class LivingThread
{
public:
    LivingThread() : thread ([this] { loop(); }) {}
    ~LivingThread()
    {
        run (nullptr);
        thread.join();
    }

    bool run (std::function<bool()> job)
    {
        std::unique_lock<std::mutex> guard (lock);
        const bool stop = ! job;
        pending = std::move (job);
        hasJob = true;
        wake.notify_all();
        if (stop)
            return false;
        wake.wait (guard, [this] { return ! hasJob; });
        return result;
    }

private:
    void loop()
    {
        for (;;)
        {
            std::unique_lock<std::mutex> guard (lock);
            wake.wait (guard, [this] { return hasJob; });
            if (! pending)
                return;
            result = pending();
            hasJob = false;
            wake.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::function<bool()> pending;
    bool hasJob = false, result = false;
    std::thread thread;
};

// Runs `scenario` in a child in a pid namespace of its own (so thread ids can be made to repeat),
// with /proc hidden when asked. Its exit status: 0 passed, 1 failed, 77 could not be set up.
int inChildInOwnPidNamespace (bool hideProc, const std::function<int()>& scenario)
{
   #if defined(__SANITIZE_THREAD__)
    // The thread sanitizer takes no threads started after a multi-threaded fork.
    (void) hideProc, (void) scenario;
    return 77;
   #else
    const auto child = ::fork();
    if (child == 0)
    {
        if (::unshare (CLONE_NEWPID | (hideProc ? CLONE_NEWNS : 0)) != 0)
            ::_exit (77);
        if (hideProc && (::mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                         || ::mount ("none", "/proc", "tmpfs", 0, nullptr) != 0))
            ::_exit (77);
        const auto inner = ::fork();
        if (inner == 0)
            ::_exit (scenario());
        int status = 0;
        ::waitpid (inner, &status, 0);
        ::_exit (WIFEXITED (status) ? WEXITSTATUS (status) : 1);
    }
    int status = 0;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 1;
   #endif
}

long kernelThreadId()
{
    return static_cast<long> (::syscall (SYS_gettid));
}

struct RecordingTeller final : plugin_core::HostRestartTarget::Teller
{
    bool retain() override { return true; }
    void tell (std::int32_t) override { ++told; }
    void release() override {}
    std::atomic<int> told { 0 };
};
} // namespace

TEST (HostUiThread, StaysWithTheThreadThatClaimedItWhileThatThreadLives)
{
    plugin_core::HostUiThread ui;
    ui.claim (Claim::decisive);
    EXPECT_TRUE (ui.isCallingThread());
    EXPECT_FALSE (onNewThread ([&] { ui.claim (Claim::call); return ui.isCallingThread(); })) << "a worker's call took it";
    EXPECT_FALSE (onNewThread ([&] { ui.claim (Claim::decisive); return ui.isCallingThread(); })) << "a second handler's thread took it";
    EXPECT_TRUE (ui.isCallingThread());
}

// A host that initialises on a pool thread that lives on and gives the handler from its UI thread.
TEST (HostUiThread, AThreadThatOnlySetThePluginUpGivesWayToTheThreadThatGivesTheHandler)
{
    plugin_core::HostUiThread ui;
    LivingThread pool;
    ASSERT_TRUE (pool.run ([&] { ui.claim (Claim::setUp); return ui.isCallingThread(); }));

    ui.claim (Claim::call);
    EXPECT_FALSE (ui.isCallingThread()) << "an ordinary call took it from the living set-up thread";
    ui.claim (Claim::decisive);
    EXPECT_TRUE (ui.isCallingThread()) << "the thread that gave the handler is not the host's UI thread";

    EXPECT_FALSE (pool.run ([&] { ui.claim (Claim::call); return ui.isCallingThread(); })) << "the pool's later call took it back";
    EXPECT_FALSE (pool.run ([&] { ui.claim (Claim::setUp); return ui.isCallingThread(); }));
    EXPECT_TRUE (ui.isCallingThread());
}

TEST (HostUiThread, GoesToTheNextClaimantOnceItsThreadHasEndedAndNeverToAThreadThatReusesItsIds)
{
    plugin_core::HostUiThread ui;
    std::thread::id endedId;
    ASSERT_TRUE (onNewThread ([&] { ui.claim (Claim::decisive); endedId = std::this_thread::get_id(); return ui.isCallingThread(); }));

    // Threads started one after another usually get the ended thread's id again: none of them is it.
    int reusedIds = 0;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        EXPECT_FALSE (onNewThread ([&]
        {
            reusedIds += std::this_thread::get_id() == endedId ? 1 : 0;
            return ui.isCallingThread();
        })) << "a new thread was taken for the ended one";
    }
    RecordProperty ("newThreadsWithTheEndedThreadsId", reusedIds);

    EXPECT_TRUE (onNewThread ([&] { ui.claim (Claim::call); return ui.isCallingThread(); })) << "the thread that ended still holds it";
    EXPECT_FALSE (ui.isCallingThread());
}

// The kernel's thread id made to repeat (a pid namespace, its next id set): a thread born with
// the ended holder's thread id and kernel id, in the same clock tick, is still not the holder.
TEST (HostUiThread, AThreadBornWithAllOfAnEndedHoldersIdsIsNotTakenForIt)
{
    const auto status = inChildInOwnPidNamespace (false, []
    {
        plugin_core::HostUiThread ui;
        long endedKernelId = 0;
        std::thread::id endedId;
        std::thread holder ([&]
        {
            ui.claim (Claim::decisive);
            endedKernelId = kernelThreadId();
            endedId = std::this_thread::get_id();
        });
        holder.join();

        for (int attempt = 0; attempt < 20; ++attempt)
        {
            std::ofstream ("/proc/sys/kernel/ns_last_pid") << (endedKernelId - 1) << std::flush;
            int outcome = -1;
            std::thread born ([&]
            {
                if (kernelThreadId() == endedKernelId && std::this_thread::get_id() == endedId)
                    outcome = ui.isCallingThread() ? 1 : 0;
            });
            born.join();
            if (outcome >= 0)
                return outcome;
        }
        return 77;
    });
    if (status == 77)
        GTEST_SKIP() << "thread ids could not be made to repeat here (no pid namespace, or not root)";
    EXPECT_EQ (status, 0) << "a new thread with the ended holder's ids was taken for it";
}

// Without a readable /proc a thread is still known: living threads' calls never move it.
TEST (HostUiThread, WithoutProcLivingThreadsCallsNeverMoveIt)
{
    const auto status = inChildInOwnPidNamespace (true, []
    {
        if (std::ifstream ("/proc/self/stat").good())
            return 77;
        plugin_core::HostUiThread ui;
        ui.claim (Claim::decisive);
        LivingThread worker, other;
        for (int round = 0; round < 3; ++round)
        {
            if (worker.run ([&] { ui.claim (Claim::call); return ui.isCallingThread(); })
                || other.run ([&] { ui.claim (Claim::call); return ui.isCallingThread(); }))
                return 1;
            ui.claim (Claim::call);
            if (! ui.isCallingThread())
                return 1;
        }
        return 0;
    });
    if (status == 77)
        GTEST_SKIP() << "/proc could not be hidden here (no mount namespace, or not root)";
    EXPECT_EQ (status, 0) << "a living worker's call took the host's UI thread";
}

// A delivery held between its taking of the handler and its call while the host lets the handler
// go (setComponentHandler (nullptr), then terminate): the letting go returns at once, and the
// handler is not called.
TEST (HostRestartTarget, ADeliveryNeverCallsAHandlerTheHostLetGoOfMeanwhile)
{
    auto target = std::make_shared<plugin_core::HostRestartTarget>();
    const auto teller = std::make_shared<RecordingTeller>();
    target->setTeller (teller);

    std::mutex lock;
    std::condition_variable changed;
    bool taken = false, goOn = false;
    target->setSeamBetweenTakingAndTelling ([&]
    {
        std::unique_lock<std::mutex> guard (lock);
        taken = true;
        changed.notify_all();
        changed.wait (guard, [&] { return goOn; });
    });

    std::thread delivery ([&] { target->ask (1, true); });
    {
        std::unique_lock<std::mutex> guard (lock);
        ASSERT_TRUE (changed.wait_for (guard, std::chrono::seconds (10), [&] { return taken; }));
    }
    const auto start = std::chrono::steady_clock::now();
    target->setTeller (nullptr);
    plugin_core::HostRestartDeliveries::forget (*target);
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (3)) << "letting the handler go waited for the delivery";
    {
        const std::lock_guard<std::mutex> guard (lock);
        goOn = true;
    }
    changed.notify_all();
    delivery.join();
    EXPECT_EQ (teller->told.load(), 0) << "the handler was called after the host let it go";

    // A handler given again is told as before.
    target->setSeamBetweenTakingAndTelling (nullptr);
    const auto next = std::make_shared<RecordingTeller>();
    target->setTeller (next);
    target->ask (1, true);
    EXPECT_EQ (next->told.load(), 1);
}
