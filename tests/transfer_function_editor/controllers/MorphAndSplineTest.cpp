/*
 * Drives morph positions, recorded anchor gestures and the spline tool through the controller,
 * then checks the lane tables, anchors and undo steps that result. A morph request only stores a
 * value; the lanes are rendered again later, when pump() lets the message loop run, so several
 * tests look at the state on both sides of that call. Expected curves are computed with the spline
 * functions of dsp_core instead of being stored as numbers. Lane 1 is the selected lane at the
 * start and the one the spline tests work on.
 */
#include "ControllerTestSupport.h"

#include "dsp_core/spline/SplineCurve.h"

#include <cmath>
#include <thread>

namespace
{

using namespace controller_test;
using dsp_core::LaneMixer;

//==============================================================================
TEST_F (ControllerFixture, MorphRequestsAreClampedAndNonFiniteOnesIgnored)
{
    controller->setMorphPosition (1.7);
    EXPECT_EQ (controller->getRequestedMorph(), 1.0);
    controller->setMorphPosition (-0.2);
    EXPECT_EQ (controller->getRequestedMorph(), 0.0);
    // NaN fails ordered comparisons and infinity would clamp to 1.0. The request still reading 0.0
    // shows that both were dropped and not clamped.
    controller->setMorphPosition (std::nan (""));
    controller->setMorphPosition (INFINITY);
    EXPECT_EQ (controller->getRequestedMorph(), 0.0);

    pump();
    EXPECT_EQ (controller->getAppliedMorph(), 0.0);
}

TEST_F (ControllerFixture, ManyAudioThreadRequestsGiveOneUpdateThatRendersGestureAndEquationLanes)
{
    makeGestureSplineLane (1);
    controller->setSelectedLane (2);
    ASSERT_TRUE (controller->applyUnifiedExpression ("x * m + 0.1", false).success);
    controller->setSelectedLane (1);
    // A copy, because the morph update rewrites this lane's table.
    const auto plainSpline = mixer.lanes[1].table;

    int splineUpdates = 0;
    auto token = controller->subscribeSplineChanged ([&] (const auto&) { ++splineUpdates; });

    std::thread audio ([this]
    {
        // The last request is 100 / 125.0 = 0.8, the value that all the checks after pump()
        // expect.
        for (int block = 0; block <= 100; ++block)
            controller->setMorphPosition (block / 125.0);
    });
    // Joining before pumping means that every request is stored before the message loop handles
    // any of them, which makes a count of exactly one update repeatable.
    audio.join();
    EXPECT_EQ (splineUpdates, 0) << "nothing runs on the audio thread";

    pump (30);

    EXPECT_EQ (splineUpdates, 1);
    EXPECT_DOUBLE_EQ (controller->getAppliedMorph(), 0.8);

    std::vector<dsp_core::AnchorPoint> moved;
    std::vector<double> expected;
    // The update has already moved these anchors, yet rendering them again at 0.8 must give the
    // same table. The gesture therefore has to be applied from the home position: added to the
    // current x it would give 0.32 instead of 0.16.
    ASSERT_TRUE (dsp_core::spline::renderSplineLane (mixer.lanes[1].anchors, 0.8, moved, expected));
    EXPECT_EQ (mixer.lanes[1].table, expected);
    EXPECT_NE (mixer.lanes[1].table, plainSpline);
    EXPECT_NEAR (mixer.lanes[1].anchors[1].x, 0.16, 1e-9) << "home 0 plus 0.8 of the gesture's 0.2";

    EXPECT_NEAR (mixer.lanes[2].table.back(), 0.9, 1e-12) << "x * m + 0.1 at x = 1, m = 0.8";
}

TEST_F (ControllerFixture, MorphLeavesSplineLanesWithoutGesturesAlone)
{
    makeGestureSplineLane (1);
    mixer.lanes[1].anchors[1].gesture.resize (1); // one sample is no gesture
    const auto before = mixer.lanes[1].table;
    // An equal table could also come from a needless second rendering, so the version is compared
    // too.
    const auto version = mixer.version.load();

    controller->setMorphPosition (0.6);
    pump();

    EXPECT_EQ (mixer.lanes[1].table, before);
    EXPECT_EQ (mixer.version.load(), version);
}

TEST_F (ControllerFixture, PendingMorphUpdateDoesNothingOnceTheControllerIsGone)
{
    makeGestureSplineLane (1);
    const auto table = mixer.lanes[1].table;
    const auto version = mixer.version.load();

    controller->setMorphPosition (0.9);
    // No message loop has run since the request, so the update is still pending when the
    // controller goes. The mixer lives on, and its table and version can still be read.
    controller.reset();
    pump();

    EXPECT_EQ (mixer.lanes[1].table, table);
    EXPECT_EQ (mixer.version.load(), version);
}

//==============================================================================
TEST_F (ControllerFixture, RecordedGestureSurvivesUndoingAndRedoingAnEarlierStep)
{
    makeGestureSplineLane (1);
    auto& anchor = mixer.lanes[1].anchors[1];
    const auto gesture = anchor.gesture;
    // Taken off before any step is recorded, so that putting it back is the change made inside the
    // transaction.
    anchor.gesture.clear();

    // Puts a step before the recording. Two undos go back past both and two redos come forward
    // again, so the gesture must come from the recorded step and not from what the lane holds at
    // that time.
    controller->soloLane (4);
    controller->beginTransaction();
    mixer.lanes[1].anchors[1].gesture = gesture;
    controller->commitTransaction ("Record Morph Gesture");
    ASSERT_EQ (controller->getUndoDescription(), "Record Morph Gesture");

    controller->undo();
    EXPECT_TRUE (mixer.lanes[1].anchors[1].gesture.empty());
    controller->undo();
    controller->redo();
    controller->redo();
    EXPECT_EQ (mixer.lanes[1].anchors[1].gesture.size(), gesture.size());
    pump();
}

TEST_F (ControllerFixture, RemovingAGestureRedrawsTheLaneWithTheAnchorAtHome)
{
    makeGestureSplineLane (1);
    // Applied directly instead of requested, so the anchor has moved without pumping: home 0 plus
    // 0.5 of the gesture's 0.2 is 0.1.
    controller->applyMorphToSplineLanes (0.5);
    ASSERT_NEAR (mixer.lanes[1].anchors[1].x, 0.1, 1e-9);

    controller->clearMorphGesture (1, 0); // the first anchor has no gesture
    EXPECT_FALSE (controller->canUndo());

    controller->clearMorphGesture (1, 1);
    const auto& lane = mixer.lanes[1];
    EXPECT_EQ (controller->getUndoDescription(), "Remove Morph Gesture");
    EXPECT_TRUE (lane.anchors[1].gesture.empty());
    EXPECT_EQ (lane.anchors[1].x, 0.0);
    EXPECT_EQ (lane.anchors[1].homeX, 0.0);
    // Fails if the anchor went home but the table was not rendered again.
    EXPECT_NEAR (lane.table[8191], dsp_core::spline::evaluateSpline (lane.anchors, dsp_core::spline::laneGridPosition (8191)), 1e-12)
        << "the curve follows the anchor back home";
    pump();
}

TEST_F (ControllerFixture, RemovingAGestureWhileTheAnchorIsAtHomeIsStillAStep)
{
    makeGestureSplineLane (1);
    // No morph was applied, so the anchor has not moved. The loss of the gesture alone must count
    // as a change for a step to be recorded.
    controller->clearMorphGesture (1, 1);
    EXPECT_EQ (controller->getUndoDescription(), "Remove Morph Gesture");

    controller->undo();
    EXPECT_TRUE (mixer.lanes[1].anchors[1].hasMorphGesture()) << "undo brings the gesture back";
    pump();
}

//==============================================================================
TEST_F (ControllerFixture, OddSymmetricFitGivesAnchorsSymmetricAboutTheOrigin)
{
    std::vector<double> curve (LaneMixer::tableSize);
    for (int k = 0; k < LaneMixer::tableSize; ++k)
    {
        const double x = dsp_core::spline::laneGridPosition (k);
        // Both terms are odd functions, so f(-x) = -f(x) holds and a symmetric fit can follow the
        // curve.
        curve[static_cast<size_t> (k)] = std::tanh (3.0 * x) + 0.2 * std::sin (5.0 * x);
    }
    mixer.setLaneCurve (1, curve);
    mixer.lanes[1].oddSymmetryEnabled = true;

    controller->fitSplineToSelectedLane ({});

    const auto& anchors = mixer.lanes[1].anchors;
    ASSERT_GE (anchors.size(), 3u);
    bool hasOrigin = false;
    for (size_t k = 0; k < anchors.size(); ++k)
    {
        const auto& a = anchors[k];
        // Pairs anchors equally far from the two ends: of five, 0 goes with 4 and 2 with itself. A
        // middle anchor equals its own negation only at zero, so an odd count puts it on the
        // origin.
        const auto& mirror = anchors[anchors.size() - 1 - k];
        EXPECT_DOUBLE_EQ (a.x, -mirror.x);
        EXPECT_DOUBLE_EQ (a.y, -mirror.y);
        hasOrigin = hasOrigin || (a.x == 0.0 && a.y == 0.0);
    }
    EXPECT_TRUE (hasOrigin);
    EXPECT_NEAR (mixer.lanes[1].table[12000], curve[12000], 0.05);
    EXPECT_EQ (mixer.lanes[1].contentType, LaneMixer::Harmonic) << "fitting does not change the content type";
}

TEST_F (ControllerFixture, SplineAnchorsAreSortedGivenTangentsAndRenderedIntoTheLane)
{
    std::vector<dsp_core::AnchorPoint> anchors (3);
    // The x values come as 1, -1, 0, so the checks fail unless the anchors get sorted. The left
    // end's y of -0.5 must then appear in table[0].
    anchors[0].x = 1.0;
    anchors[0].y = 0.5;
    anchors[1].x = -1.0;
    anchors[1].y = -0.5;
    anchors[2].x = 0.0;
    anchors[2].y = 0.25;

    tfe::events::SplineChanged seen;
    auto token = controller->subscribeSplineChanged ([&] (const auto& e) { seen = e; });
    controller->setSelectedLaneSplineAnchors (anchors, {});

    const auto& lane = mixer.lanes[1];
    ASSERT_EQ (lane.anchors.size(), 3u);
    EXPECT_EQ (lane.anchors[0].x, -1.0);
    EXPECT_EQ (lane.anchors[2].x, 1.0);
    EXPECT_EQ (lane.table.size(), static_cast<size_t> (LaneMixer::tableSize));
    EXPECT_NEAR (lane.table[0], -0.5, 1e-12);
    EXPECT_NEAR (lane.table.back(), 0.5, 1e-12);
    // The event carries the anchors although the spline tool is off, so a filled list does not
    // tell a listener that the tool is active.
    EXPECT_EQ (seen.anchors.size(), 3u);
    EXPECT_FALSE (seen.splineToolActive);
}

TEST_F (ControllerFixture, EnteringTheSplineToolConvertsTheLaneOnceAndLeavingKeepsIt)
{
    attachCoordinator();
    controller->enterSplineTool ("Enter Spline Mode");
    EXPECT_EQ (coordinator->getCurrentTool(), EditingTool::Spline);
    EXPECT_FALSE (coordinator->isSwitchingTool());
    EXPECT_EQ (mixer.lanes[1].contentType, LaneMixer::Spline);
    EXPECT_EQ (controller->getUndoDescription(), "Enter Spline Mode");

    // The lane is a spline lane by now, so entering again must leave the history as it is.
    const auto units = undoManager.getNumberOfUnitsTakenUpByStoredCommands();
    controller->enterSplineTool ("Enter Spline Mode");
    EXPECT_EQ (undoManager.getNumberOfUnitsTakenUpByStoredCommands(), units);

    // Created after entering, so the first name it holds comes from the switch to Paint.
    EventLog log (*controller);
    controller->setEditingToolForUser (0, "Switch to Paint Mode");
    EXPECT_EQ (coordinator->getCurrentTool(), EditingTool::Paint);
    EXPECT_EQ (mixer.lanes[1].contentType, LaneMixer::Spline);
    EXPECT_EQ (log.names.front(), "SplineChanged");
    EXPECT_FALSE (log.lastSpline.splineToolActive);
}

} // namespace
