/*
 * Edits a spline lane through simulated mouse and key events and checks the anchors, the lane in
 * the mixer and the undo history together. A gesture changes the lane while it runs, but becomes
 * one named undo step only when it ends, and a gesture that changed nothing leaves no step. The
 * tests advance the shared clock by hand, because drag updates are limited by time. On odd lanes
 * the anchors come in mirrored pairs, so an edit to one is also an edit to its partner, and the
 * step names turn plural.
 */
#include "SplineToolTestSupport.h"

namespace
{
using namespace tool_test;

using Names = std::vector<juce::String>;
const auto alt = juce::ModifierKeys (juce::ModifierKeys::altModifier);
const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);

//==============================================================================
// Dragging

TEST_F (SplineToolFixture, DragIsOneStepNamedByTheSelectionSize)
{
    const auto before = lanePositions();
    // Two pointer positions within one press, so the single "Drag Anchor" entry below shows that
    // intermediate moves are not recorded separately.
    drag (anchorPixel (1), { pixelAt (-0.45, 0.0), pixelAt (-0.4, 0.2) });
    EXPECT_NEAR (tool.getAnchors()[1].x, -0.4, 1e-4);
    EXPECT_NEAR (tool.getAnchors()[1].y, 0.2, 1e-4);
    // The tool's own anchors and the lane's stored ones must agree after the release, since the
    // audio side and the undo history work from the lane.
    EXPECT_EQ (lanePositions(), positions());
    EXPECT_FALSE (controller.isTransactionOpen());

    // Pressing an anchor that is already selected keeps the whole selection, so this drag moves
    // two anchors and gets the plural name.
    tool.setSelection ({ 1, 2 }, 1);
    drag (anchorPixel (1), { anchorPixel (1) + juce::Point<float> (0.0f, -20.0f) });

    EXPECT_EQ (undoNames (controller), (Names { "Drag Anchor", "Drag Anchors" }));
    controller.undo();
    controller.undo();
    EXPECT_EQ (lanePositions(), before);
}

// The selection made by the press stays, although the click leaves neither an open transaction nor
// an undo step. Selection is not part of the history.
TEST_F (SplineToolFixture, ClickWithoutMovementCancelsItsTransaction)
{
    click (anchorPixel (2));
    EXPECT_FALSE (controller.isTransactionOpen());
    EXPECT_FALSE (controller.canUndo());
    EXPECT_EQ (tool.getSelectedIndices(), std::set<int> ({ 2 }));
}

TEST_F (SplineToolFixture, DragsKeepEndsPinnedAndNeighboursApart)
{
    struct Case
    {
        const char* what;
        int index;
        double toX, toY;
        double expectedX, expectedY;
    };

    // Neighbours keep a gap of at least 0.001 in x. Anchor 1 dragged to 0.9 therefore stops at 0.5
    // - 0.001 = 0.499 instead of passing anchor 2, which keeps the anchors in order of x and their
    // indices valid. The two end anchors move in y only.
    const Case cases[] = {
        { "first anchor keeps x = -1", 0, -0.6, -0.5, -1.0, -0.5 },
        { "last anchor keeps x = 1", 3, 0.7, 0.6, 1.0, 0.6 },
        { "stops short of the right neighbour", 1, 0.9, 0.0, 0.5 - 0.001, 0.0 },
        { "stops short of the left neighbour", 2, -0.9, 0.0, -0.5 + 0.001, 0.0 },
        { "y is clamped to the value range", 1, -0.5, 1.0, -0.5, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Restores the four starting anchors, because the expected values of each row are counted
        // from them.
        useLane (anchorsAt ({ { -1.0, -1.0 }, { -0.5, -0.25 }, { 0.5, 0.25 }, { 1.0, 1.0 } }), false);
        auto target = pixelAt (c.toX, c.toY);
        if (c.toY >= 1.0)
            target.y -= 30.0f; // beyond the top of the plot
        drag (anchorPixel (c.index), { target });
        EXPECT_NEAR (tool.getAnchors()[(size_t) c.index].x, c.expectedX, 1e-4);
        EXPECT_NEAR (tool.getAnchors()[(size_t) c.index].y, c.expectedY, 1e-4);
    }
}

TEST_F (SplineToolFixture, AltIsFineModeAndInvertsSnapping)
{
    // Anchor 1 starts at (-0.5, -0.25) and the pointer goes to (0.3, 0.6) in one update.
    struct Case
    {
        bool snap;
        bool alt;
        double x, y, tolerance;
    };

    // Alt does two things: it scales the movement to a tenth and flips the snap setting. From
    // (-0.5, -0.25) the pointer moves by (0.8, 0.85), and a tenth of that gives (-0.42, -0.165).
    // With a grid of 0.0625 these are -6.72 and -2.64 steps, which round to -7 and -3, hence
    // (-0.4375, -0.1875). Snapped results are tested to 1e-9, while the others carry the error of
    // converting through pixels.
    const Case cases[] = {
        { false, false, 0.3, 0.6, 1e-4 },          // follows the pointer
        { true, false, 0.3125, 0.625, 1e-9 },      // snapped to 0.0625
        { false, true, -0.4375, -0.1875, 1e-9 },   // a tenth of the way (-0.42, -0.165), then snapped
        { true, true, -0.42, -0.165, 1e-4 },       // a tenth of the way, not snapped
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("snap ") + (c.snap ? "on" : "off") + (c.alt ? ", Alt" : ""));
        useLane (anchorsAt ({ { -1.0, -1.0 }, { -0.5, -0.25 }, { 0.5, 0.25 }, { 1.0, 1.0 } }), false);
        controller.getGridSnap().snapEnabled = c.snap;
        controller.getGridSnap().gridSize = 0.0625;

        // The whole distance is covered in one update, so the tenth in fine mode is taken once
        // from the anchor's starting position.
        drag (anchorPixel (1), { pixelAt (0.3, 0.6) }, c.alt ? alt : juce::ModifierKeys());
        EXPECT_NEAR (tool.getAnchors()[1].x, c.x, c.tolerance);
        EXPECT_NEAR (tool.getAnchors()[1].y, c.y, c.tolerance);
    }
}

TEST_F (SplineToolFixture, StatusTextShowsTheDraggedAnchorOnlyDuringTheDrag)
{
    EXPECT_EQ (tool.getStatusText(), "");
    controller.getGridSnap().snapEnabled = true;
    controller.getGridSnap().gridSize = 0.25;

    visualizer.mouseDown (eventAt (anchorPixel (1)));
    // Moves the clock past the 8.3 ms update interval, otherwise the drag event could be held back
    // and the text would show the old position.
    now += 10.0;
    visualizer.mouseDrag (eventAt (pixelAt (0.26, -0.49)));
    // The text shows the snapped position, not the pointer's: with a grid of 0.25, (0.26, -0.49)
    // becomes (0.25, -0.50). Both values have two decimals.
    EXPECT_EQ (tool.getStatusText(), "X: 0.25  Y: -0.50");

    visualizer.mouseUp (eventAt (pixelAt (0.26, -0.49)));
    EXPECT_EQ (tool.getStatusText(), "");
}

TEST_F (SplineToolFixture, DragUpdatesAreThrottledToOneRenderEach)
{
    visualizer.mouseDown (eventAt (anchorPixel (1)));
    // Cleared after the press, so that only renders caused by drag events are counted.
    renders = 0;

    // 100 events a millisecond apart: updates are applied at most every 8.3 ms.
    for (int i = 1; i <= 100; ++i)
    {
        now += 1.0;
        visualizer.mouseDrag (eventAt (anchorPixel (1) + juce::Point<float> (0.0f, (float) -i * 0.5f)));
    }
    const int applied = renders;
    // Events come on whole milliseconds, so the first one past 8.3 ms is the ninth. 100 / 9 gives
    // about 11 updates, and the range leaves room for one more or less at the ends.
    EXPECT_GE (applied, 10);
    EXPECT_LE (applied, 12); // 100 ms at 120 per second

    // Events further apart than the interval each render exactly once.
    renders = 0;
    for (int i = 1; i <= 5; ++i)
    {
        // 9 ms is longer than the interval, so no event is held back and five events must give
        // five renders.
        now += 9.0;
        visualizer.mouseDrag (eventAt (anchorPixel (1) + juce::Point<float> (3.0f, 0.0f)));
    }
    EXPECT_EQ (renders, 5);

    visualizer.mouseUp (eventAt (anchorPixel (1)));
    // However many updates were applied or skipped, one press and release is one undo step.
    EXPECT_EQ (undoNames (controller), (Names { "Drag Anchor" }));
}

//==============================================================================
// Adding and removing

TEST_F (SplineToolFixture, DoubleClickAddsOnEmptySpaceAndRemovesOnAnAnchor)
{
    // x = 0 lies between anchors 1 and 2, so the new anchor is inserted at index 2 and the later
    // ones move up. The id list has to grow at the same place, as ids and anchors are matched by
    // index.
    doubleClick (pixelAt (0.0, 0.6));
    ASSERT_EQ (tool.getAnchors().size(), 5u);
    EXPECT_NEAR (tool.getAnchors()[2].x, 0.0, 1e-4);
    EXPECT_NEAR (tool.getAnchors()[2].y, 0.6, 1e-4);
    EXPECT_EQ (tool.getSelectedIndices(), std::set<int> ({ 2 }));
    EXPECT_EQ (tool.getAnchorIds().size(), 5u);
    EXPECT_EQ (lanePositions(), positions());

    doubleClick (anchorPixel (1));
    EXPECT_EQ (tool.getAnchors().size(), 4u);
    // Removal clears the selection, since the old indices would now point at other anchors.
    EXPECT_TRUE (tool.getSelectedIndices().empty());
    EXPECT_EQ (undoNames (controller), (Names { "Add Anchor", "Remove Anchor" }));
    EXPECT_FALSE (controller.isTransactionOpen());
}

TEST_F (SplineToolFixture, AnchorCountLimits)
{
    struct Case
    {
        const char* what;
        int count;
        bool odd;
        bool add; // else remove anchor 0
        juce::String message;
        size_t expectedCount;
    };

    // On an odd lane both operations count in pairs: 63 + 2 = 65 is over the maximum of 64, and 3
    // - 2 = 1 is under the minimum of 2. A refused edit changes no anchor, reports one message and
    // leaves no transaction open. An empty message means that none is expected.
    const Case cases[] = {
        { "64 anchors take no more", 64, false, true, "Maximum 64 control points", 64 },
        { "63 on an odd lane would become 65", 63, true, true, "Maximum 64 control points", 63 },
        { "63 take one more", 63, false, true, {}, 64 },
        { "2 anchors keep both", 2, false, false, "Minimum 2 control points required", 2 },
        { "a pair of 3 would leave 1", 3, true, false, "Minimum 2 control points required", 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<dsp_core::AnchorPoint> anchors ((size_t) c.count);
        for (int i = 0; i < c.count; ++i)
        {
            // Spreads the anchors evenly along y = x from -1 to 1. The set is symmetric about the
            // origin, so it also suits an odd lane. With 63 anchors, index 31 falls on -1 + 62 /
            // 62 = 0. The count must be at least 2, or this divides by zero.
            anchors[(size_t) i].x = -1.0 + 2.0 * i / (c.count - 1);
            anchors[(size_t) i].y = anchors[(size_t) i].x;
        }
        useLane (anchors, c.odd);
        // Each row compares the full list of messages, so those of earlier rows have to go.
        messages.clear();

        if (c.add)
            tool.addAnchorAt (pixelAt (0.001, 0.9));
        else
            tool.removeAnchor (0);

        EXPECT_EQ (tool.getAnchors().size(), c.expectedCount);
        EXPECT_EQ (messages, c.message.isEmpty() ? std::vector<juce::String>() : std::vector<juce::String> { c.message });
        EXPECT_FALSE (controller.isTransactionOpen());
    }
}

TEST_F (SplineToolFixture, DeleteAndBackspaceRemoveTheSelection)
{
    // Six anchors shrink to four and then to three, which leaves the last deletion in this test
    // one short of the minimum.
    useLane (anchorsAt ({ { -1, -1 }, { -0.6, 0.1 }, { -0.2, 0.3 }, { 0.2, -0.3 }, { 0.6, 0.2 }, { 1, 1 } }), false);

    tool.setSelection ({ 1, 2 }, 1);
    EXPECT_FALSE (press (juce::KeyPress::deleteKey, shift)); // only without modifiers
    EXPECT_TRUE (press (juce::KeyPress::deleteKey));
    EXPECT_EQ (positions(), (std::vector<std::pair<double, double>> { { -1, -1 }, { 0.2, -0.3 }, { 0.6, 0.2 }, { 1, 1 } }));
    EXPECT_TRUE (tool.getSelectedIndices().empty());

    tool.setSelection ({ 2 }, 2);
    EXPECT_TRUE (press (juce::KeyPress::backspaceKey));
    EXPECT_EQ (tool.getAnchors().size(), 3u);

    // Two of three would leave one.
    tool.setSelection ({ 0, 1 }, 0);
    // The key counts as handled even though the deletion is refused. Nothing is removed, not even
    // the one anchor that could have gone, and the history below holds only the two deletions that
    // succeeded.
    EXPECT_TRUE (press (juce::KeyPress::deleteKey));
    EXPECT_EQ (tool.getAnchors().size(), 3u);
    EXPECT_EQ (messages, std::vector<juce::String> { "Cannot delete: minimum 2 control points required" });

    EXPECT_EQ (undoNames (controller), (Names { "Delete Anchors", "Delete Anchors" }));
}

//==============================================================================
// Nudging

TEST_F (SplineToolFixture, ArrowNudgesMergeIntoOneStepWhenTheTimerFires)
{
    // An arrow key moves the selection by 0.01, or by 0.001 with Shift. Four presses to the right
    // give -0.5 + 0.04 = -0.46, and one fine press up gives -0.25 + 0.001 = -0.249.
    click (anchorPixel (1));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (press (juce::KeyPress::rightKey));
    EXPECT_TRUE (press (juce::KeyPress::upKey, shift));

    EXPECT_TRUE (tool.isNudgePending());
    EXPECT_FALSE (controller.canUndo()); // nothing recorded before the pause
    EXPECT_NEAR (tool.getAnchors()[1].x, -0.46, 1e-12);
    EXPECT_NEAR (tool.getAnchors()[1].y, -0.249, 1e-12);
    // The lane follows every press at once; only the undo entry waits for the pause.
    EXPECT_EQ (lanePositions(), positions());

    // Called directly so that the test need not wait for the timer. The five key presses become
    // one undo step.
    tool.commitPendingNudge(); // what the 500 ms timer does
    EXPECT_FALSE (tool.isNudgePending());
    EXPECT_EQ (undoNames (controller), (Names { "Nudge Anchors" }));

    // Without a selection the arrows are not the tool's.
    tool.setSelection ({}, -1);
    EXPECT_FALSE (press (juce::KeyPress::leftKey));
}

TEST_F (SplineToolFixture, NudgesKeepNeighbourSpacing)
{
    click (anchorPixel (1));
    // Sixty steps of 0.01 would cover 0.6, but the left neighbour is only 0.5 away. The anchor
    // stops at the minimum gap, at -0.999.
    for (int i = 0; i < 60; ++i)
        press (juce::KeyPress::leftKey);
    EXPECT_NEAR (tool.getAnchors()[1].x, -1.0 + 0.001, 1e-12);
    tool.commitPendingNudge();
}

TEST_F (SplineToolFixture, OpeningAnotherGestureCommitsAPendingNudgeRunFirst)
{
    click (anchorPixel (1));
    press (juce::KeyPress::downKey);
    // The nudge is still pending when this press arrives. It has to be recorded before the drag
    // starts, or both changes would end up in one step or in the wrong order.
    drag (anchorPixel (2), { pixelAt (0.4, 0.5) });
    EXPECT_EQ (undoNames (controller), (Names { "Nudge Anchors", "Drag Anchor" }));
}

//==============================================================================
// Odd symmetry

struct OddSplineTool : SplineToolFixture
{
    // Anchors 0 and 4 and anchors 1 and 3 are exact negatives of each other, and anchor 2 sits on
    // the origin without a partner.
    OddSplineTool() { useLane (anchorsAt ({ { -1, -1 }, { -0.5, -0.3 }, { 0, 0 }, { 0.5, 0.3 }, { 1, 1 } }), true); }
};

TEST_F (OddSplineTool, PairsAreFoundOnActivation)
{
    // Each pair is entered in both directions, so a partner can be looked up from either side. The
    // origin anchor has no entry.
    EXPECT_EQ (tool.getMirrorPairs(), (std::map<int, int> { { 0, 4 }, { 1, 3 }, { 3, 1 }, { 4, 0 } }));
}

TEST_F (OddSplineTool, DraggingOneOfAPairMovesThePartnerExactlyNegated)
{
    // Both sides are dragged in turn, because the partner must follow no matter which of the two
    // is held.
    for (const int index : { 1, 3 })
    {
        SCOPED_TRACE (index);
        drag (anchorPixel (index), { anchorPixel (index) + juce::Point<float> (7.0f, -11.0f), anchorPixel (index) + juce::Point<float> (13.0f, -23.0f) });
        const auto& a = tool.getAnchors();
        // Compared exactly, not within a tolerance: the partner has to be the negated value
        // itself. Converting both from pixels separately could leave tiny differences that break
        // the symmetry.
        EXPECT_EQ (a[1].x, -a[3].x);
        EXPECT_EQ (a[1].y, -a[3].y);
        EXPECT_NE (a[1].y, -0.3);
        EXPECT_EQ (a[2].x, 0.0);
        EXPECT_EQ (a[2].y, 0.0);
    }
    EXPECT_EQ (undoNames (controller), (Names { "Drag Anchors", "Drag Anchors" }));
}

TEST_F (OddSplineTool, TheOriginAnchorCannotBeDraggedOrNudgedAway)
{
    // The origin is its own mirror, so any other position would break odd symmetry. The drag and
    // the nudges both run to their end here, and since neither moves the anchor, neither leaves an
    // undo step.
    drag (anchorPixel (2), { anchorPixel (2) + juce::Point<float> (20.0f, -20.0f) });
    EXPECT_EQ (tool.getAnchors()[2].x, 0.0);
    EXPECT_EQ (tool.getAnchors()[2].y, 0.0);

    tool.setSelection ({ 2 }, 2);
    press (juce::KeyPress::upKey);
    press (juce::KeyPress::rightKey);
    tool.commitPendingNudge();
    EXPECT_EQ (tool.getAnchors()[2].x, 0.0);
    EXPECT_EQ (tool.getAnchors()[2].y, 0.0);
    EXPECT_FALSE (controller.canUndo());
}

TEST_F (OddSplineTool, NudgingOneOfAPairMovesThePartnerTheOtherWay)
{
    // Only anchor 1 is named, yet anchor 3 takes the negated move: up and right by 0.01 for one is
    // down and left by 0.01 for the other.
    tool.setSelection ({ 1 }, 1);
    press (juce::KeyPress::upKey);
    press (juce::KeyPress::rightKey);
    tool.commitPendingNudge();
    EXPECT_NEAR (tool.getAnchors()[1].x, -0.49, 1e-12);
    EXPECT_NEAR (tool.getAnchors()[1].y, -0.29, 1e-12);
    EXPECT_NEAR (tool.getAnchors()[3].x, 0.49, 1e-12);
    EXPECT_NEAR (tool.getAnchors()[3].y, 0.29, 1e-12);
    EXPECT_EQ (undoNames (controller), (Names { "Nudge Anchors" }));
}

TEST_F (OddSplineTool, AddingOffTheOriginAddsTheMirrorToo)
{
    doubleClick (pixelAt (-0.25, 0.5));
    ASSERT_EQ (tool.getAnchors().size(), 7u);
    const auto pairs = tool.getMirrorPairs();
    // Seven anchors make three pairs and one origin anchor, and each pair counts twice in the map.
    EXPECT_EQ (pairs.size(), 6u);
    EXPECT_EQ (tool.getSelectedIndices().size(), 2u); // the new anchor and its mirror

    // Index 1 is still the anchor at x = -0.5, as the new one was inserted after it. Removing it
    // takes its partner along, so 7 becomes 5 in one step.
    doubleClick (anchorPixel (1));
    EXPECT_EQ (tool.getAnchors().size(), 5u);
    EXPECT_EQ (undoNames (controller), (Names { "Add Anchors", "Remove Anchors" }));
}

TEST_F (SplineToolFixture, AddingAtTheOriginOfAnOddLaneWithSnapAddsOneAnchor)
{
    useLane (anchorsAt ({ { -1, -1 }, { -0.5, -0.3 }, { 0.5, 0.3 }, { 1, 1 } }), true);
    controller.getGridSnap().snapEnabled = true;
    controller.getGridSnap().gridSize = 0.25;

    // With a grid of 0.25 the point (0.02, -0.03) snaps to (0, 0). Snapping has to come before the
    // choice between one anchor and a pair, or two mirrored anchors would land almost on top of
    // each other.
    doubleClick (pixelAt (0.02, -0.03));
    ASSERT_EQ (tool.getAnchors().size(), 5u);
    EXPECT_EQ (tool.getAnchors()[2].x, 0.0);
    EXPECT_EQ (tool.getAnchors()[2].y, 0.0);
    EXPECT_EQ (undoNames (controller), (Names { "Add Anchor" }));
}

TEST_F (SplineToolFixture, SymmetryTurnedOnEnforcesItAsOneStep)
{
    // The left half decides: (-0.4, 0.3) gives (0.4, -0.3) and (-1, -0.8) gives (1, 0.8),
    // replacing what stood on the right.
    useLane (anchorsAt ({ { -1, -0.8 }, { -0.4, 0.3 }, { 0.2, 0.9 }, { 1, 0.5 } }), false);
    const int keptId = tool.idOf (1);
    mixer.lanes[0].oddSymmetryEnabled = true;
    // Setting the flag in the mixer does not change the anchors by itself; the tool acts on it in
    // this call.
    tool.symmetrySettingsChanged();

    EXPECT_EQ (positions(), (std::vector<std::pair<double, double>> { { -1, -0.8 }, { -0.4, 0.3 }, { 0.4, -0.3 }, { 1, 0.8 } }));
    EXPECT_EQ (tool.idOf (1), keptId);
    EXPECT_EQ (tool.getMirrorPairs().size(), 4u);
    EXPECT_EQ (lanePositions(), positions());
    EXPECT_EQ (undoNames (controller), (Names { "Enforce Anchor Symmetry" }));

    // Turning it off only drops the pairs.
    mixer.lanes[0].oddSymmetryEnabled = false;
    tool.symmetrySettingsChanged();
    EXPECT_TRUE (tool.getMirrorPairs().empty());
    // The anchors are already symmetric and stay where they are, so there is nothing to record.
    EXPECT_EQ (undoNames (controller).size(), 1u);
}

//==============================================================================
// Ending gestures on deactivation, and events that come twice

TEST_F (SplineToolFixture, DeactivationEndsTheOpenGestureUnderItsOwnName)
{
    struct Case
    {
        const char* what;
        // Takes the fixture as an argument, so the lambdas in the table need no captures. Each one
        // leaves its gesture unfinished for deactivate() to end.
        std::function<void (SplineToolFixture&)> begin;
        Names expected;
    };

    const Case cases[] = {
        { "moved drag",
          [] (SplineToolFixture& f)
          {
              f.visualizer.mouseDown (f.eventAt (f.anchorPixel (1)));
              f.now += 10.0;
              f.visualizer.mouseDrag (f.eventAt (f.pixelAt (-0.3, 0.4)));
          },
          { "Drag Anchor" } },
        { "pressed, never moved", [] (SplineToolFixture& f) { f.visualizer.mouseDown (f.eventAt (f.anchorPixel (1))); }, {} },
        { "nudge run",
          [] (SplineToolFixture& f)
          {
              f.click (f.anchorPixel (2));
              f.press (juce::KeyPress::upKey);
          },
          { "Nudge Anchors" } },
        { "marquee", [] (SplineToolFixture& f) { f.visualizer.mouseDown (f.eventAt (f.pixelAt (0.0, 0.8))); }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row needs an active tool and an empty history, because the previous row deactivated
        // the tool and the names are compared as a complete list.
        useLane (anchorsAt ({ { -1.0, -1.0 }, { -0.5, -0.25 }, { 0.5, 0.25 }, { 1.0, 1.0 } }), false);
        const auto before = lanePositions();
        c.begin (*this);
        tool.deactivate();

        EXPECT_FALSE (controller.isTransactionOpen());
        EXPECT_FALSE (tool.isDragging());
        EXPECT_FALSE (tool.isNudgePending());
        EXPECT_EQ (undoNames (controller), c.expected);
        // Gestures without a result must leave the lane exactly as it was, besides adding no undo
        // step.
        if (c.expected.empty())
            EXPECT_EQ (lanePositions(), before);

        // A release arriving after the switch changes nothing more.
        visualizer.mouseUp (eventAt (pixelAt (-0.3, 0.4)));
        EXPECT_EQ (undoNames (controller), c.expected);
    }
}

TEST_F (SplineToolFixture, EventsArrivingDirectlyAndForwardedAreHandledOnce)
{
    // Each event reaches the tool directly and again through the visualizer's forwarding.
    const auto both = [this] (const juce::MouseEvent& e, void (juce::Component::*handler) (const juce::MouseEvent&))
    {
        (tool.*handler) (e);
        (visualizer.*handler) (e.getEventRelativeTo (&visualizer));
    };
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto at = [&] (juce::Point<float> p, int clicks = 1) { return halvo_test::mouseEventAt (tool, p, left, clicks); };

    const auto p = pixelAt (0.0, 0.6);
    // The full double-click sequence, with each event delivered twice. If the second delivery were
    // acted on, the double-click would hit the anchor just added and remove it again.
    both (at (p), &juce::Component::mouseDown);
    both (at (p), &juce::Component::mouseUp);
    both (at (p, 2), &juce::Component::mouseDown);
    both (at (p, 2), &juce::Component::mouseDoubleClick);
    both (at (p, 2), &juce::Component::mouseUp);
    EXPECT_EQ (tool.getAnchors().size(), 5u);
    EXPECT_EQ (undoNames (controller), (Names { "Add Anchor" }));

    both (at (anchorPixel (1)), &juce::Component::mouseDown);
    renders = 0;
    now += 10.0;
    both (at (anchorPixel (1) + juce::Point<float> (0.0f, -10.0f)), &juce::Component::mouseDrag);
    // The clock stands still between the two deliveries, and the pair must cost one render, not
    // two.
    EXPECT_EQ (renders, 1);
    both (at (anchorPixel (1)), &juce::Component::mouseUp);
    EXPECT_EQ (undoNames (controller), (Names { "Add Anchor", "Drag Anchor" }));
}

TEST_F (SplineToolFixture, RightPressOnlyReportsTheClick)
{
    int rightClicks = 0;
    tool.onRightClick = [&] (const juce::MouseEvent&) { ++rightClicks; };
    // Pressed right on an anchor, where a left press would select it and begin a drag.
    tool.mouseDown (halvo_test::mouseEventAt (tool, anchorPixel (1), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (rightClicks, 1);
    EXPECT_FALSE (tool.isDragging());
    EXPECT_TRUE (tool.getSelectedIndices().empty());
}

TEST_F (SplineToolFixture, ReactivationKeepsIdsAlignedWithAnchors)
{
    const auto ids = tool.getAnchorIds();
    // Activating twice with unchanged anchors must not hand out new ids, since listeners identify
    // anchors by id.
    tool.activate (controller.captureSnapshot());
    tool.activate (controller.captureSnapshot());
    EXPECT_EQ (tool.getAnchorIds(), ids);

    doubleClick (pixelAt (0.0, 0.6));
    // Undo changes the lane from outside the tool, which then has to shorten its id list along
    // with its anchors.
    controller.undo();
    EXPECT_EQ (tool.getAnchors().size(), 4u);
    EXPECT_EQ (tool.getAnchorIds().size(), 4u);
}

// Undo and redo wait while an anchor drag is held; the drag becomes one step after the release.
TEST_F (SplineToolFixture, UndoAndRedoMidDragWaitForTheRelease)
{
    // Puts an entry into the history, so that undo() below returns false because of the held drag
    // and not because there is nothing to undo.
    controller.performUndoableEdit ("Before", [this] { mixer.setLaneAmplitude (3, 0.5); });
    const auto before = lanePositions();

    visualizer.mouseDown (eventAt (anchorPixel (1), juce::ModifierKeys::leftButtonModifier));
    now += 10.0;
    visualizer.mouseDrag (eventAt (pixelAt (-0.45, 0.0), juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (controller.undo());
    EXPECT_FALSE (controller.redo());
    EXPECT_TRUE (controller.isTransactionOpen());
    // The drag goes on after the refused calls, and time has to pass for this second update to be
    // applied.
    now += 10.0;
    visualizer.mouseDrag (eventAt (pixelAt (-0.4, 0.2), juce::ModifierKeys::leftButtonModifier));
    visualizer.mouseUp (eventAt (pixelAt (-0.4, 0.2), juce::ModifierKeys::leftButtonModifier));

    EXPECT_EQ (controller.getUndoDescription(), "Drag Anchor");
    // One undo takes back both moves, and "Before" is then on top again, untouched by the refused
    // calls.
    ASSERT_TRUE (controller.undo());
    EXPECT_EQ (lanePositions(), before) << "the whole drag in one step";
    EXPECT_EQ (controller.getUndoDescription(), "Before");
}

} // namespace
