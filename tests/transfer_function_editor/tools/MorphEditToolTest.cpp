/*
 * Presses, drags and releases anchors of a spline lane with made-up mouse events and checks the
 * gesture that the tool records from them. A press on an anchor opens a transaction and starts the
 * samples, drags move the anchor live and add samples, and the release either stores a gesture as
 * one undo step or, without movement, cancels. Time comes from a counter the tests advance
 * themselves, so the limits on length do not depend on real time. Callbacks collect the recording
 * targets and menu requests for comparison.
 */
#include "ToolTestSupport.h"

#include "transfer_function_editor/tools/MorphEditTool.h"

#include <cmath>

namespace
{
using namespace tool_test;
using transfer_function_editor::MorphEditTool;

// A spline lane 0 with five anchors on the diagonal, the tool over a 400 x 200 plot, and a clock
// the test moves by hand.
struct MorphEditToolTest : ToolFixture
{
    MorphEditToolTest()
    {
        std::vector<dsp_core::AnchorPoint> anchors (5);
        // Anchor i gets -1 + 0.5 * i on both axes, so anchor 3 sits at (0.5, 0.5) and its
        // neighbours at 0 and 1.
        for (int i = 0; i < 5; ++i)
            anchors[(size_t) i].x = anchors[(size_t) i].y = -1.0 + 0.5 * i;
        controller.setSelectedLaneSplineAnchors (anchors, {});
        mixer.lanes[0].contentType = dsp_core::LaneMixer::Spline;
        // With symmetry off an anchor has no partner and moves alone; the test for odd lanes turns
        // it on itself.
        mixer.lanes[0].oddSymmetryEnabled = false;
        controller.getUndoManager().clearUndoHistory();

        tool.setBounds (0, 0, 400, 200);
        tool.setPlotArea ({ 0.0f, 0.0f, 400.0f, 200.0f });
        // The tool asks this function for the time, so a recording ages only when a test changes
        // now.
        tool.millisecondCounter = [this] { return now; };
        tool.onRecordingTargetChanged = [this] (int lane, int anchor, int partner) { targets.push_back ({ lane, anchor, partner }); };
        tool.onContextMenu = [this] (const juce::MouseEvent&, int anchor) { menuAnchors.push_back (anchor); };
    }

    // Maps lane coordinates from -1 to 1 onto the 400 x 200 plot, with y pointing up: (0.5, 0.5)
    // becomes pixel (300, 50). One pixel is 0.005 in x and 0.01 in y, which the drag distances in
    // the tests build on.
    static juce::Point<float> pixel (double x, double y)
    {
        return { (float) ((x + 1.0) / 2.0 * 400.0), (float) ((1.0 - (y + 1.0) / 2.0) * 200.0) };
    }

    juce::MouseEvent at (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        return halvo_test::mouseEventAt (tool, p, mods);
    }

    const dsp_core::AnchorPoint& anchor (int i) const { return mixer.lanes[0].anchors[(size_t) i]; }

    // These members stand before the tool because its callbacks use them: they are built earlier
    // and destroyed later than the tool.
    juce::uint32 now = 1000;
    std::vector<std::array<int, 3>> targets;
    std::vector<int> menuAnchors;
    MorphEditTool tool { controller };
};

TEST_F (MorphEditToolTest, PressAndReleaseWithoutMovementCancels)
{
    const auto before = mixer.lanes[0].anchors.size();
    tool.mouseDown (at (pixel (0.5, 0.5)));
    EXPECT_TRUE (tool.isRecording());
    tool.mouseUp (at (pixel (0.5, 0.5)));

    EXPECT_FALSE (tool.isRecording());
    EXPECT_TRUE (undoNames (controller).empty());
    EXPECT_FALSE (controller.isTransactionOpen());
    EXPECT_TRUE (anchor (3).gesture.empty());
    EXPECT_EQ (mixer.lanes[0].anchors.size(), before);
    ASSERT_EQ (targets.size(), 2u);
    // The press reports lane 0, anchor 3 and no partner, the last written as -1. The cancelled
    // release then reports -1 for all three, which clears the target.
    EXPECT_EQ (targets[0], (std::array<int, 3> { 0, 3, -1 }));
    EXPECT_EQ (targets[1], (std::array<int, 3> { -1, -1, -1 }));
}

TEST_F (MorphEditToolTest, ADragIsOneStepWithA64PointGestureHomedAtThePress)
{
    tool.mouseDown (at (pixel (0.5, 0.5)));
    for (int k = 1; k <= 40; ++k)
    {
        now += 10;
        // Each step goes one pixel right and two down, about 2.2 pixels, which is far enough to
        // count as a sample. With the press itself that makes 41 samples.
        tool.mouseDrag (at (pixel (0.5 + 0.005 * k, 0.5 - 0.02 * k)));
    }
    // The anchor moved live with the pointer.
    EXPECT_NEAR (anchor (3).x, 0.7, 1e-6);
    EXPECT_NEAR (anchor (3).y, -0.3, 1e-6);
    EXPECT_EQ (tool.getRecordedSamples().size(), 41u);
    tool.mouseUp (at (pixel (0.7, -0.3)));

    EXPECT_EQ (undoNames (controller), (std::vector<juce::String> { "Record Morph Gesture" }));
    // The stored gesture has 64 points although 41 samples were taken, so its length does not
    // follow the number of mouse events.
    ASSERT_EQ (anchor (3).gesture.size(), 64u);
    EXPECT_DOUBLE_EQ (anchor (3).homeX, 0.5);
    EXPECT_DOUBLE_EQ (anchor (3).homeY, 0.5);
    // Gesture points are offsets from the home position, not places on the plot: the drag ends at
    // (0.7, -0.3), which is (0.2, -0.8) away from (0.5, 0.5).
    EXPECT_NEAR (anchor (3).gesture.back().x, 0.2, 1e-6);
    EXPECT_NEAR (anchor (3).gesture.back().y, -0.8, 1e-6);
    EXPECT_TRUE (anchor (2).gesture.empty()) << "no partner without odd symmetry";
}

TEST_F (MorphEditToolTest, SamplingStopsAt256SamplesOr5000MsAcrossACounterWrap)
{
    struct Case { const char* name; juce::uint32 start; juce::uint32 step; size_t expected; };
    const Case cases[] = {
        { "many quick moves", 1000, 1, 256 },
        { "slow drag of 6 s", 1000, 100, 50 },
        { "slow drag over the wrap", 0xFFFFFF00u, 100, 50 },
    };
    for (const auto& c : cases)
    {
        now = c.start;
        tool.mouseDown (at (pixel (-0.5, -0.5)));
        // 600 one-pixel steps right and back: the anchor may not cross its neighbours.
        for (int k = 1; k <= 60 * 10; ++k)
        {
            // In the last case the counter starts 256 below its wrap, so the third step takes it
            // to 44. Unsigned subtraction still gives 300 ms since the start.
            now += c.step;
            // Runs from 0 up to 40 pixels and back, one pixel at a time. The farthest point is 0.2
            // to the right, at -0.3, well short of the neighbour at 0.
            const float offset = (float) (k % 80 < 40 ? k % 40 : 40 - k % 40);
            tool.mouseDrag (at (pixel (-0.5, -0.5) + juce::Point<float> (offset, 0.0f)));
            if (now - c.start > 6000)
                break;
        }
        // At 100 ms a step, the press and the moves at 100 to 4900 ms make 50 samples; the move at
        // exactly 5000 ms is already too late. Quick moves reach 256 samples long before that.
        EXPECT_EQ (tool.getRecordedSamples().size(), c.expected) << c.name;
        tool.mouseUp (at ({}));
    }
}

TEST_F (MorphEditToolTest, SamplesNeedAPixelOfTravel)
{
    tool.mouseDown (at (pixel (0.5, 0.5)));
    const auto start = pixel (0.5, 0.5);
    tool.mouseDrag (at (start + juce::Point<float> (0.5f, 0.0f)));
    EXPECT_EQ (tool.getRecordedSamples().size(), 1u);
    // Only half a pixel from the previous event but a full pixel from the last kept sample, so the
    // distance counts from the kept sample, and exactly one pixel is enough.
    tool.mouseDrag (at (start + juce::Point<float> (1.0f, 0.0f)));
    EXPECT_EQ (tool.getRecordedSamples().size(), 2u);
    tool.mouseUp (at (start));
}

TEST_F (MorphEditToolTest, TheAnchorStopsShortOfItsNeighbours)
{
    tool.mouseDown (at (pixel (0.0, 0.0)));
    tool.mouseDrag (at (pixel (0.9, 0.0)));
    // The gap to a neighbour is 0.001, so with the next anchor at 0.5 the drag to 0.9 ends at
    // 0.499. This keeps the anchors in order of x.
    EXPECT_NEAR (anchor (2).x, 0.5 - 0.001, 1e-12);
    tool.mouseDrag (at (pixel (-0.9, 0.0)));
    EXPECT_NEAR (anchor (2).x, -0.5 + 0.001, 1e-12);
    tool.mouseUp (at (pixel (-0.9, 0.0)));
}

TEST_F (MorphEditToolTest, OnAnOddLaneThePartnerMirrorsLiveAndAfterRelease)
{
    mixer.lanes[0].oddSymmetryEnabled = true;
    tool.mouseDown (at (pixel (0.5, 0.5)));
    // The partner of anchor 3 is anchor 1, its mirror image through the origin at (-0.5, -0.5).
    EXPECT_EQ (targets.back(), (std::array<int, 3> { 0, 3, 1 }));
    for (int k = 1; k <= 20; ++k)
        tool.mouseDrag (at (pixel (0.5 + 0.01 * k, 0.5 - 0.01 * k)));
    EXPECT_NEAR (anchor (1).x, -0.7, 1e-6);
    EXPECT_NEAR (anchor (1).y, -0.3, 1e-6);
    tool.mouseUp (at (pixel (0.7, 0.3)));

    ASSERT_EQ (anchor (1).gesture.size(), 64u);
    EXPECT_DOUBLE_EQ (anchor (1).homeX, -0.5);
    EXPECT_DOUBLE_EQ (anchor (1).homeY, -0.5);
    for (size_t k = 0; k < 64; ++k)
    {
        // Offsets are mirrored as well as positions, so each pair of points differs in sign alone.
        // Both gestures belong to the same undo step.
        EXPECT_DOUBLE_EQ (anchor (1).gesture[k].x, -anchor (3).gesture[k].x);
        EXPECT_DOUBLE_EQ (anchor (1).gesture[k].y, -anchor (3).gesture[k].y);
    }
    EXPECT_EQ (undoNames (controller).size(), 1u);
}

TEST_F (MorphEditToolTest, PressesThatStartNothing)
{
    tool.mouseDown (at (pixel (0.25, -0.6))); // empty space
    EXPECT_FALSE (tool.isRecording());

    // The anchors are still in the lane, so it is the content type that keeps the press from
    // starting a recording.
    mixer.lanes[0].contentType = dsp_core::LaneMixer::Painted;
    tool.mouseDown (at (pixel (0.5, 0.5)));
    EXPECT_FALSE (tool.isRecording());

    controller.setSelectedLane (-1);
    EXPECT_EQ (tool.findAnchorAt (pixel (0.5, 0.5)), -1);
    EXPECT_TRUE (targets.empty());
    EXPECT_FALSE (controller.isTransactionOpen());
}

TEST_F (MorphEditToolTest, RightClickOpensTheMenuForTheAnchorUnderThePointer)
{
    tool.mouseDown (at (pixel (0.5, 0.5), juce::ModifierKeys::rightButtonModifier));
    tool.mouseDown (at (pixel (0.25, -0.6), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (menuAnchors, (std::vector<int> { 3, -1 }));
    EXPECT_FALSE (tool.isRecording());
}

TEST_F (MorphEditToolTest, HoverReportsChangesOnly)
{
    std::vector<int> hovers;
    tool.onHoverChanged = [&] (int i) { hovers.push_back (i); };
    // Three pixels beside the anchor still counts as being over it. The second move stays on the
    // same anchor and the exit comes when nothing is hovered any more, so neither is reported.
    tool.mouseMove (at (pixel (0.5, 0.5) + juce::Point<float> (3.0f, 0.0f)));
    tool.mouseMove (at (pixel (0.5, 0.5)));
    tool.mouseMove (at (pixel (0.25, -0.6)));
    tool.mouseExit (at ({}));
    EXPECT_EQ (hovers, (std::vector<int> { 3, -1 }));
}

// Undo and redo wait while a gesture is being recorded; the recording becomes one step after the
// release.
TEST_F (MorphEditToolTest, UndoAndRedoMidRecordingWaitForTheRelease)
{
    // Gives undo a step it could take, so a refusal during the recording is not due to an empty
    // history.
    controller.performUndoableEdit ("Before", [this] { mixer.setLaneAmplitude (3, 0.5); });
    const auto start = pixel (0.5, 0.5);
    tool.mouseDown (at (start));
    ASSERT_TRUE (tool.isRecording());
    for (int i = 1; i <= 5; ++i)
    {
        now += 20;
        tool.mouseDrag (at (start + juce::Point<float> (4.0f * (float) i, 2.0f * (float) i)));
    }
    EXPECT_FALSE (controller.undo());
    EXPECT_FALSE (controller.redo());
    EXPECT_TRUE (tool.isRecording());
    EXPECT_TRUE (controller.isTransactionOpen());
    for (int i = 6; i <= 10; ++i)
    {
        now += 20;
        tool.mouseDrag (at (start + juce::Point<float> (4.0f * (float) i, 2.0f * (float) i)));
    }
    tool.mouseUp (at (start + juce::Point<float> (40.0f, 20.0f)));

    EXPECT_FALSE (anchor (3).gesture.empty());
    EXPECT_NE (controller.getUndoDescription(), "Before") << "the recording is a step of its own";
    // Takes back the samples from before and after the refused calls together, and leaves the
    // earlier step next in line.
    ASSERT_TRUE (controller.undo());
    EXPECT_TRUE (anchor (3).gesture.empty()) << "the whole recording in one step";
    EXPECT_EQ (controller.getUndoDescription(), "Before");
}

} // namespace
