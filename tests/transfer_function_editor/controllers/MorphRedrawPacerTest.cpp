#include "transfer_function_editor/controllers/MorphRedrawPacer.h"

#include <gtest/gtest.h>

namespace
{

using transfer_function_editor::Controllers::MorphRedrawPacer;

// The pacer's clock is the test's own: only the timer that wakes it runs in real time.
struct PacerRig
{
    double now = 1000.0;
    double redrawCost = 0.0;
    int redraws = 0;
    MorphRedrawPacer pacer { [this] { ++redraws; now += redrawCost; }, [this] { return now; } };

    // Lets the message loop run until the pacer stops waiting (a few seconds at most).
    void pumpUntilSettled()
    {
        for (int round = 0; round < 200 && pacer.isWaiting(); ++round)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    void pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }
};

TEST (MorphRedrawPacer, RedrawsAtOnceThenOncePerFrameForAnyNumberOfRequests)
{
    PacerRig rig;
    rig.pacer.request();
    EXPECT_EQ (rig.redraws, 1) << "the first request draws at once";
    EXPECT_FALSE (rig.pacer.isWaiting());

    for (int i = 0; i < 50; ++i)
    {
        rig.now += 0.2;
        rig.pacer.request();
    }
    EXPECT_EQ (rig.redraws, 1) << "requests within a frame wait";
    EXPECT_TRUE (rig.pacer.isWaiting());

    rig.pump (60);
    EXPECT_EQ (rig.redraws, 1) << "the frame has not passed on the pacer's clock";

    rig.now += MorphRedrawPacer::frameMilliseconds;
    rig.pumpUntilSettled();
    EXPECT_EQ (rig.redraws, 2) << "the waiting requests give one redraw";
    EXPECT_FALSE (rig.pacer.isWaiting());

    rig.pump (60);
    EXPECT_EQ (rig.redraws, 2) << "nothing more without a request";

    rig.now += MorphRedrawPacer::frameMilliseconds;
    rig.pacer.request();
    EXPECT_EQ (rig.redraws, 3) << "a request a frame after the last redraw draws at once";
}

TEST (MorphRedrawPacer, ARedrawLongerThanAFrameKeepsTheNextOneAwayAsLongAgain)
{
    PacerRig rig;
    rig.redrawCost = 40.0;
    rig.pacer.request();
    ASSERT_EQ (rig.redraws, 1);

    rig.now += 30.0; // more than a frame, less than the redraw took
    rig.pacer.request();
    EXPECT_EQ (rig.redraws, 1);
    EXPECT_TRUE (rig.pacer.isWaiting());

    rig.now += 10.0;
    rig.pumpUntilSettled();
    EXPECT_EQ (rig.redraws, 2);
}

} // namespace
