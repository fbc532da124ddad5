#include "service/DelayedCall.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <memory>

// A delayed call runs once on the message thread after its delay; one still pending as JUCE shuts
// down (a host unloading the plug-in) is deleted with what it holds, never run and never left
// behind.
TEST (DelayedCall, RunsOnceAfterItsDelayAndAPendingOneGoesAtShutdownWithWhatItHolds)
{
    int runs = 0;
    Service::callAfterDelay (20, [&runs] { ++runs; });
    for (int i = 0; i < 100 && runs == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (runs, 1);

    auto held = std::make_shared<int> (0);
    bool ran = false;
    Service::callAfterDelay (60 * 60 * 1000, [held, &ran] { ran = true; });
    EXPECT_EQ (held.use_count(), 2);
    juce::DeletedAtShutdown::deleteAll();
    EXPECT_EQ (held.use_count(), 1) << "the pending call was left behind";
    EXPECT_FALSE (ran);
}
