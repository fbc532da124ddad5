#include "dsp_core/RealtimeAsyncUpdater.h"

#include "MessagePump.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
struct CountingUpdater final : dsp_core::RealtimeAsyncUpdater
{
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
    std::size_t allocations = 0;
    std::thread audio ([&] {
        test_support::AllocationCounter counter;
        for (int i = 0; i < 1000; ++i)
            updater.triggerAsyncUpdate();
        allocations = counter.allocations();
    });
    audio.join();

    EXPECT_TRUE (updater.isUpdatePending());
    ASSERT_TRUE (dsp_core_test::pumpUntil ([&] { return updater.calls > 0; }, 1000));
    dsp_core_test::pumpMessages (30);
    EXPECT_EQ (updater.calls, 1);
    EXPECT_TRUE (updater.onMessageThread);
    if (test_support::AllocationCounter::isSupported())
        EXPECT_EQ (allocations, 0u);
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
