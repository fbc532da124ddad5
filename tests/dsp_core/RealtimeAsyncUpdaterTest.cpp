#include "dsp_core/RealtimeAsyncUpdater.h"

#include "MessagePump.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
struct CountingUpdater final : dsp_core::RealtimeAsyncUpdater
{
    // Some tests let an updater go on another thread: deliveries stop before its members go.
    ~CountingUpdater() override { stopDeliveries(); }

    void handleAsyncUpdate() override
    {
        ++calls;
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
    }
    int calls = 0;
    bool onMessageThread = true;
};
} // namespace

TEST (RealtimeAsyncUpdater, ManyTriggersFromAnotherThreadGiveOneCallbackOnTheMessageThread)
{
    CountingUpdater updater;
    std::size_t allocations = 0, locks = 0;
    std::thread audio ([&] {
        test_support::AllocationCounter counter;
        test_support::LockCounter lockCounter; // the thread check included
        for (int i = 0; i < 1000; ++i)
            updater.triggerAsyncUpdate();
        allocations = counter.allocations();
        locks = lockCounter.locks();
    });
    audio.join();

    EXPECT_TRUE (updater.isUpdatePending());
    ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return updater.calls > 0; }, 1000));
    dsp_core_test::pumpMessages (30);
    EXPECT_EQ (updater.calls, 1);
    EXPECT_TRUE (updater.onMessageThread);
    if (test_support::AllocationCounter::isSupported())
        EXPECT_EQ (allocations, 0u);
    if (test_support::LockCounter::isSupported())
        EXPECT_EQ (locks, 0u);
}

TEST (RealtimeAsyncUpdater, MessageThreadTriggersPostAndCancelAndSyncDeliveryWork)
{
    CountingUpdater updater;
    updater.triggerAsyncUpdate();
    updater.triggerAsyncUpdate();
    EXPECT_TRUE (updater.isUpdatePending());
    dsp_core_test::pumpMessages (20);
    EXPECT_EQ (updater.calls, 1);

    updater.triggerAsyncUpdate();
    updater.cancelPendingUpdate();
    EXPECT_FALSE (updater.isUpdatePending());
    dsp_core_test::pumpMessages (20);
    EXPECT_EQ (updater.calls, 1);

    std::thread ([&] { updater.triggerAsyncUpdate(); }).join();
    updater.handleUpdateNowIfNeeded();
    EXPECT_EQ (updater.calls, 2);
    updater.handleUpdateNowIfNeeded();
    EXPECT_EQ (updater.calls, 2);
}

// Under a lock the audio thread takes, a message-thread trigger only raises the flag (no post:
// no allocation, no queue lock); the poll delivers it. Scopes nest, and once the last has gone a
// trigger posts again.
TEST (RealtimeAsyncUpdater, MessageThreadTriggersInAFlagsOnlyScopeRaiseTheFlagAndThePollDeliversThem)
{
    CountingUpdater updater;
    std::size_t allocations = 0, locks = 0;
    {
        const dsp_core::RealtimeAsyncUpdater::ScopedFlagsOnly outer;
        {
            const dsp_core::RealtimeAsyncUpdater::ScopedFlagsOnly inner;
            updater.triggerAsyncUpdate();
        }
        test_support::AllocationCounter counter;
        test_support::LockCounter lockCounter;
        updater.triggerAsyncUpdate();
        updater.triggerAsyncUpdate();
        allocations = counter.allocations();
        locks = lockCounter.locks();
    }
    EXPECT_TRUE (updater.isUpdatePending());
    if (test_support::AllocationCounter::isSupported())
        EXPECT_EQ (allocations, 0u);
    if (test_support::LockCounter::isSupported())
        EXPECT_EQ (locks, 0u);
    ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return updater.calls > 0; }, 1000));
    dsp_core_test::pumpMessages (30);
    EXPECT_EQ (updater.calls, 1);

    std::size_t postingAllocations = 0;
    {
        test_support::AllocationCounter counter;
        updater.triggerAsyncUpdate();
        postingAllocations = counter.allocations();
    }
    if (test_support::AllocationCounter::isSupported())
        EXPECT_GT (postingAllocations, 0u) << "outside every scope a message-thread trigger posts";
    dsp_core_test::pumpMessages (20);
    EXPECT_EQ (updater.calls, 2);
}

// Every updater shares one poll that slows down once nothing arrives, and a request made from
// another thread after the quiet spell is still delivered, after which the poll is quick again.
TEST (RealtimeAsyncUpdater, SharedPollSlowsDownWhenQuietAndStillDeliversPromptly)
{
    EXPECT_EQ (dsp_core::RealtimeAsyncUpdater::getSharedPollIntervalMs(), 0);
    {
        CountingUpdater first;
        auto second = std::make_unique<CountingUpdater>();
        EXPECT_EQ (dsp_core::RealtimeAsyncUpdater::getSharedPollIntervalMs(),
                   dsp_core::RealtimeAsyncUpdater::pollIntervalMs);

        ASSERT_TRUE (dsp_core_test::pumpUntil ([] {
            return dsp_core::RealtimeAsyncUpdater::getSharedPollIntervalMs()
                   == dsp_core::RealtimeAsyncUpdater::idlePollIntervalMs;
        }, 3 * dsp_core::RealtimeAsyncUpdater::idleAfterMs));
        EXPECT_EQ (first.calls + second->calls, 0);

        std::thread ([&] { second->triggerAsyncUpdate(); }).join();
        ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return second->calls == 1; }, 1000));
        EXPECT_EQ (first.calls, 0);
        dsp_core_test::pumpMessages (2 * dsp_core::RealtimeAsyncUpdater::pollIntervalMs);
        EXPECT_EQ (dsp_core::RealtimeAsyncUpdater::getSharedPollIntervalMs(),
                   dsp_core::RealtimeAsyncUpdater::pollIntervalMs);

        // An updater that goes away leaves the others polled.
        second.reset();
        std::thread ([&] { first.triggerAsyncUpdate(); }).join();
        ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return first.calls == 1; }, 1000));
    }
    EXPECT_EQ (dsp_core::RealtimeAsyncUpdater::getSharedPollIntervalMs(), 0);
}

// A callback that destroys another updater (or the last one) while the shared poll delivers.
TEST (RealtimeAsyncUpdater, CallbacksMayDestroyUpdatersDuringAPoll)
{
    struct Destroying final : dsp_core::RealtimeAsyncUpdater
    {
        void handleAsyncUpdate() override { victim.reset(); ++calls; }
        std::unique_ptr<CountingUpdater> victim = std::make_unique<CountingUpdater>();
        int calls = 0;
    };
    auto destroying = std::make_unique<Destroying>();
    std::thread ([&] {
        destroying->triggerAsyncUpdate();
        destroying->victim->triggerAsyncUpdate();
    }).join();
    ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return destroying->calls == 1; }, 1000));
    EXPECT_EQ (destroying->victim, nullptr);
    destroying.reset();
    EXPECT_EQ (dsp_core::RealtimeAsyncUpdater::getSharedPollIntervalMs(), 0);
}

#if JUCE_LINUX
#include <fstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Whether the thread `tid` of this process sleeps (waits on a lock or an event) right now.
bool isThreadSleeping (long tid)
{
    std::ifstream stat ("/proc/self/task/" + std::to_string (tid) + "/stat");
    std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind (')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// What a callback and the thread destroying its updater tell each other; it outlives both.
struct DestructionRace
{
    std::atomic<bool> callbackEntered { false }, destroying { false }, destroyed { false };
    std::atomic<long> destroyerTid { 0 };
    bool destroyedWhileCallbackRan = false;
};

// Its callback holds on until the destroying thread has either finished or is asleep, waiting.
struct HoldingUpdater final : dsp_core::RealtimeAsyncUpdater
{
    explicit HoldingUpdater (DestructionRace& r) : race (r) {}
    ~HoldingUpdater() override { stopDeliveries(); }

    void handleAsyncUpdate() override
    {
        auto& r = race; // this object may be gone while the callback waits
        r.callbackEntered = true;
        const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 10000.0;
        while (! (r.destroyed || (r.destroying && isThreadSleeping (r.destroyerTid)))
               && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
            std::this_thread::yield();
        r.destroyedWhileCallbackRan = r.destroyed;
    }

    DestructionRace& race;
};
} // namespace

// The host may destroy an instance on its own thread while a callback of the instance runs on the
// message thread: the destruction must wait, whichever way the request came.
TEST (RealtimeAsyncUpdater, DestructionOnAnotherThreadWaitsForTheRunningCallback)
{
    for (const bool requestedOnMessageThread : { true, false })
    {
        SCOPED_TRACE (requestedOnMessageThread ? "message-thread request" : "request from another thread");
        DestructionRace race;
        auto updater = std::make_unique<HoldingUpdater> (race);
        if (requestedOnMessageThread)
            updater->triggerAsyncUpdate();
        else
            std::thread ([&] { updater->triggerAsyncUpdate(); }).join();

        std::thread destroyer ([&] {
            race.destroyerTid = (long) ::syscall (SYS_gettid);
            while (! race.callbackEntered)
                std::this_thread::yield();
            race.destroying = true;
            updater.reset();
            race.destroyed = true;
        });
        ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return race.destroyed.load(); }, 20000));
        destroyer.join();
        EXPECT_FALSE (race.destroyedWhileCallbackRan);
    }
}
#endif

// Once an updater has stopped its deliveries, requests from anywhere are dropped, so a subclass
// can stop them before its own members go.
TEST (RealtimeAsyncUpdater, NoCallbackAfterDeliveriesStopped)
{
    CountingUpdater updater;
    updater.triggerAsyncUpdate();
    std::thread ([&] { updater.triggerAsyncUpdate(); }).join();
    updater.stopDeliveries();
    updater.triggerAsyncUpdate();
    std::thread ([&] { updater.triggerAsyncUpdate(); }).join();
    updater.handleUpdateNowIfNeeded();
    dsp_core_test::pumpMessages (3 * dsp_core::RealtimeAsyncUpdater::idlePollIntervalMs);
    EXPECT_EQ (updater.calls, 0);
}

// The last updater may go on another thread while the shared poll runs: the poll stops and goes
// with it, and a new updater gets a working poll again.
TEST (RealtimeAsyncUpdater, ThePollGoesWithTheLastUpdaterOnAnyThreadAndComesBack)
{
    for (int round = 0; round < 20; ++round)
    {
        auto updater = std::make_unique<CountingUpdater>();
        std::thread ([&] { updater->triggerAsyncUpdate(); }).join();
        std::atomic<bool> gone { false };
        std::thread other ([&] {
            std::this_thread::yield();
            updater.reset();
            gone = true;
        });
        ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return gone.load(); }, 5000));
        other.join();
        EXPECT_EQ (dsp_core::RealtimeAsyncUpdater::getSharedPollIntervalMs(), 0);
        dsp_core_test::pumpMessages (2);
    }
    CountingUpdater next;
    std::thread ([&] { next.triggerAsyncUpdate(); }).join();
    EXPECT_TRUE (dsp_core_test::pumpUntil ([&] { return next.calls == 1; }, 1000));
}
