#include "service/LeavableThread.h"

#include "support/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace leavable_thread_test
{

// A body that waits until the test lets it go; what it captured reports how many threads were
// still counted as left behind when it went.
struct Gate : halvo_test::Gate
{
    int countedWhenCaptureWent = -1;
};

struct Capture
{
    explicit Capture (std::shared_ptr<Gate> g) : gate (std::move (g)) {}
    std::shared_ptr<Gate> gate;
    ~Capture()
    {
        const auto counted = Service::LeftBehindThreads::running();
        const std::lock_guard<std::mutex> guard (gate->lock);
        gate->countedWhenCaptureWent = counted;
    }
};

// Left behind in the middle of its body, a thread is counted until what its body held has gone,
// and the owner never waits for it.
TEST (LeavableThread, AThreadLeftBehindIsCountedUntilWhatItsBodyHeldHasGone)
{
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000)) << "threads of earlier tests still run";

    auto gate = std::make_shared<Gate>();
    {
        Service::LeavableThread thread;
        thread.start ([capture = std::make_shared<Capture> (gate)] { capture->gate->waitUntilOpen(); });
        thread.leaveBehind(); // returns with the body still waiting
    }
    EXPECT_EQ (Service::LeftBehindThreads::running(), 1);
    {
        const std::lock_guard<std::mutex> guard (gate->lock);
        EXPECT_EQ (gate->countedWhenCaptureWent, -1) << "the body's capture went before the body ended";
    }

    gate->openUp();
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
    const std::lock_guard<std::mutex> guard (gate->lock);
    EXPECT_EQ (gate->countedWhenCaptureWent, 1);
}

// A body that has returned is joined: nothing is left behind.
TEST (LeavableThread, AThreadWhoseBodyEndedIsJoinedNotLeftBehind)
{
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));

    std::atomic<bool> ran { false };
    Service::LeavableThread thread;
    thread.start ([&ran] { ran = true; });
    while (! thread.hasEnded())
        std::this_thread::yield();

    thread.leaveBehind();
    EXPECT_TRUE (ran);
    EXPECT_EQ (Service::LeftBehindThreads::running(), 0);
}

} // namespace leavable_thread_test
