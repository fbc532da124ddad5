#include "dsp_core/RealtimeAsyncUpdater.h"

#include "MessagePump.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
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
