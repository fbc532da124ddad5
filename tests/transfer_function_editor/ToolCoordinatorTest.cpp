/*
 * Checks which tool a ToolCoordinator makes active, where it sends mouse events and what it puts
 * back when a tool is left. The fixture attaches the coordinator to a controller and records its
 * callbacks. Tests then switch tools directly, by request or by selecting a lane, and pass in
 * mouse events by name. With a lane selected, Paint draws strokes, while tools without their own
 * mouse route turn the same events into morph drags. The first two tests cover the callback
 * override and the cursor index on their own.
 */
#include "tools/ToolTestSupport.h"

#include "support/ComponentRendering.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/tools/PaintTool.h"
#include "transfer_function_editor/tools/SplineTool.h"

namespace
{
using namespace tool_test;
using transfer_function_editor::CallbackOverride;
using transfer_function_editor::EditingTool;
using transfer_function_editor::ToolCoordinator;

// An override swaps the callable in a slot and gives the earlier one back on reset or destruction.
// The slot has to outlive it, so it is declared outside the block here.
TEST (CallbackOverride, RestoresTheSlotExactlyAndMovesOwnership)
{
    std::function<int()> slot = [] { return 1; };
    {
        CallbackOverride<int()> first;
        first.install (slot, [] { return 2; });
        // Saving again at this point would store the callable that returns 2, and the slot would
        // never get back to 1.
        first.install (slot, [] { return 3; }); // a second install keeps the first saved callable
        EXPECT_EQ (slot(), 3);

        // The saved callable now belongs to moved. When the block closes, moved restores the slot,
        // and first, destroyed after it, must leave the slot alone.
        CallbackOverride<int()> moved (std::move (first));
        EXPECT_FALSE (first.isInstalled());
        first.reset(); // the emptied source gives nothing back
        EXPECT_EQ (slot(), 3);
    }
    EXPECT_EQ (slot(), 1) << "destruction restores";

    // The saved callable may itself be empty, so an override cannot tell from its emptiness
    // whether it is installed.
    std::function<int()> empty;
    {
        CallbackOverride<int()> o;
        o.install (empty, [] { return 4; });
    }
    EXPECT_FALSE (empty) << "an unset slot comes back unset";
}

TEST (PaintCursor, ReadsTheTruncatedSampleUnderX)
{
    // The index is x01 times 16383 with the fraction cut off: 0.5 gives 8191.5 and so 8191, and
    // 1e-5 gives 0.16 and so 0. Positions outside 0..1 clamp to the ends, and NaN reads sample 0.
    const std::pair<double, int> cases[] = { { 1.0, 16383 }, { 0.5, 8191 }, { 0.0, 0 }, { 1e-5, 0 }, { -0.2, 0 }, { 1.5, 16383 },
                                             { std::nan (""), 0 } };
    for (const auto& [x01, index] : cases)
        EXPECT_EQ (ToolCoordinator::paintCursorSampleIndex (x01), index) << x01;
}

// A coordinator over the fixture's controller and visualizer, attached to the controller.
struct ToolCoordinatorTest : ToolFixture
{
    ToolCoordinatorTest()
    {
        // Lane selection reaches the coordinator through the controller, so without this call
        // selecting a lane would not switch tools.
        controller.setToolCoordinator (coordinator.get());
        coordinator->onToolChanged = [this] (EditingTool t) { changes.push_back (t); };
        coordinator->onMorphDragBegin = [this] { ++morphBegins; };
        coordinator->onMorphDragDelta = [this] (float d) { deltas.push_back (d); };
        coordinator->onMorphDragEnd = [this] { ++morphEnds; };
    }

    juce::MouseEvent at (int x, int y, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        return eventAt ({ (float) x, (float) y }, mods);
    }

    // Hands the event straight to the coordinator, which tells presses, drags and releases apart
    // by the type string.
    void send (const char* type, int x, int y) { coordinator->handleVisualizerMouseEvent (at (x, y), type); }

    std::vector<EditingTool> changes;
    int morphBegins = 0, morphEnds = 0;
    std::vector<float> deltas;
    // Declared last so that it is destroyed first, while the counters its callbacks write to and
    // the fixture's controller and visualizer still exist. Its initialiser can use those two
    // because the base class is built before the members.
    std::unique_ptr<ToolCoordinator> coordinator = std::make_unique<ToolCoordinator> (controller, &visualizer);
};

TEST_F (ToolCoordinatorTest, StartsOnPaintAndShowsExactlyTheActiveTool)
{
    EXPECT_EQ (coordinator->getCurrentTool(), EditingTool::Paint);
    EXPECT_TRUE (changes.empty()) << "construction reports no change";

    // Starts away from Paint and ends on it, so each of the five calls is a real change and the
    // count below comes to 5.
    for (auto t : { EditingTool::Harmonic, EditingTool::Spline, EditingTool::Equation, EditingTool::Preset, EditingTool::Paint })
    {
        coordinator->setActiveTool (t);
        for (int v = 0; v <= 4; ++v)
            EXPECT_EQ (coordinator->getTool ((EditingTool) v)->isVisible(), (EditingTool) v == t);
        EXPECT_EQ (coordinator->getActiveTool(), coordinator->getTool (t));
    }
    EXPECT_EQ (changes.size(), 5u);

    // The same tool again: nothing at all.
    coordinator->setActiveTool (EditingTool::Paint);
    EXPECT_EQ (changes.size(), 5u);
}

TEST_F (ToolCoordinatorTest, SelectingALaneSwitchesToTheToolOfItsContent)
{
    const std::pair<int, EditingTool> cases[] = { { 0, EditingTool::Harmonic }, { 1, EditingTool::Paint }, { 2, EditingTool::Spline },
                                                   { 3, EditingTool::Equation }, { 4, EditingTool::Preset }, { 9, EditingTool::Paint } };
    for (const auto& [type, tool] : cases)
    {
        mixer.lanes[3].contentType = type;
        // Going through lane 0 makes the selection of lane 3 a change of lane on each pass. The
        // content type has to be set before that, since selecting the lane is what picks the tool.
        // The unknown type 9 falls back to Paint.
        controller.setSelectedLane (0);
        controller.setSelectedLane (3);
        EXPECT_EQ (coordinator->getCurrentTool(), tool) << "content type " << type;
    }
}

TEST_F (ToolCoordinatorTest, RequestingAwayFromSplineFinishesSplineEditingFirst)
{
    coordinator->setActiveTool (EditingTool::Spline);
    std::vector<std::string> order;
    auto token = controller.splineChanged.subscribe ([&] (const auto& e)
    {
        // Finishing the spline has to be reported while Spline is still the current tool, so
        // listeners see the old tool together with the "off" state.
        order.push_back (e.splineToolActive ? "spline on" : "spline off");
        EXPECT_EQ (coordinator->getCurrentTool(), EditingTool::Spline) << "before the switch";
    });
    coordinator->onToolChanged = [&] (EditingTool) { order.push_back ("switched"); };

    coordinator->requestTool (EditingTool::Equation);
    ASSERT_FALSE (order.empty());
    // Only the two ends of the list are checked, which leaves room for further spline events
    // between them.
    EXPECT_EQ (order.front(), "spline off");
    EXPECT_EQ (order.back(), "switched");
    EXPECT_EQ (mixer.lanes[0].contentType, dsp_core::LaneMixer::Spline);

    // Leaving through setActiveTool does not finish anything.
    coordinator->setActiveTool (EditingTool::Spline);
    // Marks the lane as painted by hand. If setActiveTool finished the spline as requestTool does,
    // the type would turn back to Spline and an extra event would appear in the list.
    mixer.lanes[0].contentType = dsp_core::LaneMixer::Painted;
    order.clear();
    coordinator->setActiveTool (EditingTool::Paint);
    EXPECT_EQ (mixer.lanes[0].contentType, dsp_core::LaneMixer::Painted);
    EXPECT_EQ (order, (std::vector<std::string> { "switched" }));
}

TEST_F (ToolCoordinatorTest, SwitchesDuringASwitchAreIgnored)
{
    int nestedChanges = 0;
    coordinator->onToolChanged = [&] (EditingTool)
    {
        ++nestedChanges;
        // If this were carried out, the callback would run again from inside itself and the final
        // tool would be Preset.
        coordinator->requestTool (EditingTool::Preset); // ignored: the outer request is running
        coordinator->refreshActiveTool();
    };
    coordinator->requestTool (EditingTool::Harmonic);
    EXPECT_EQ (coordinator->getCurrentTool(), EditingTool::Harmonic);
    EXPECT_EQ (nestedChanges, 1);
    // The guard has to be lifted once the outer request is done, or later requests would be
    // ignored as well.
    EXPECT_FALSE (coordinator->isSwitchingTool());
}

TEST_F (ToolCoordinatorTest, SplineWiringLastsExactlyWhileSplineIsActive)
{
    int pressed = 0, states = 0;
    // The test's own handlers are in place before the tool is activated, so the coordinator has
    // something to save and later give back.
    visualizer.onAnchorPressed = [&] (int, juce::Point<double>) { ++pressed; };
    coordinator->getSplineTool()->onStateUpdate = [&] (const transfer_function_editor::SplineStateUpdate&) { ++states; };

    coordinator->setActiveTool (EditingTool::Spline);
    EXPECT_EQ (visualizer.getAnchorMode(), 1);
    visualizer.onAnchorPressed (0, {});
    EXPECT_EQ (pressed, 0) << "the spline tool alone edits anchors";
    EXPECT_FALSE (visualizer.onAnchorDragged == nullptr);

    // A refresh and a repeated activation keep the saved callables.
    coordinator->refreshActiveTool();
    coordinator->refreshActiveTool();

    // Leaving restores what was saved on entry. Had a refresh saved again, it would have kept the
    // spline tool's own handlers as the originals, and the press below would not be counted.
    coordinator->requestTool (EditingTool::Paint);
    EXPECT_EQ (visualizer.getAnchorMode(), 0);
    visualizer.onAnchorPressed (0, {});
    EXPECT_EQ (pressed, 1);
    EXPECT_TRUE (visualizer.onAnchorDragged == nullptr) << "an unset hook comes back unset";
    coordinator->getSplineTool()->onStateUpdate ({});
    EXPECT_EQ (states, 1);
}

TEST_F (ToolCoordinatorTest, SplineStateReachesTheVisualizer)
{
    coordinator->setActiveTool (EditingTool::Spline);
    transfer_function_editor::SplineStateUpdate u;
    // The flags tell which fields of an update are valid, so one struct can carry a partial
    // change.
    u.flags = transfer_function_editor::SplineStateUpdate::marqueeFlag;
    u.marquee = { 10.0f, 10.0f, 50.0f, 0.0f };
    // A zero-height marquee clears; flags 0 change nothing whatever the fields hold.
    coordinator->getSplineTool()->onStateUpdate (u);
    u.flags = 0;
    u.marquee = { 10.0f, 10.0f, 50.0f, 40.0f };
    coordinator->getSplineTool()->onStateUpdate (u);
    // Taken after both updates that must not draw. If either had left a marquee behind, the pixel
    // compared below would be the same in both images.
    const auto clean = visualizer.createComponentSnapshot (visualizer.getLocalBounds());
    u.flags = transfer_function_editor::SplineStateUpdate::marqueeFlag;
    coordinator->getSplineTool()->onStateUpdate (u);
    const auto withMarquee = visualizer.createComponentSnapshot (visualizer.getLocalBounds());
    // The marquee spans x 10 to 60 and y 10 to 50, so the point (30, 30) lies inside it.
    EXPECT_NE (clean.getPixelAt (30, 30), withMarquee.getPixelAt (30, 30));
}

TEST_F (ToolCoordinatorTest, MarkersFollowTheSplineToolOnly)
{
    mixer.lanes[0].contentType = dsp_core::LaneMixer::Spline;
    mixer.lanes[0].oddSymmetryEnabled = false;
    std::vector<dsp_core::AnchorPoint> anchors (3);
    // Not quite -1, yet close enough to count as an endpoint.
    anchors[0].x = -0.9995;
    anchors[1].x = 0.2;
    anchors[1].gesture = { { 0.0, 0.0 }, { 0.1, 0.1 } };
    anchors[2].x = 1.0;
    controller.setSelectedLaneSplineAnchors (anchors, {});
    EXPECT_TRUE (coordinator->getSplineAnchorMarkers().empty());

    coordinator->setActiveTool (EditingTool::Spline);
    // The highlight names a lane and an anchor. With 0 as the first argument marker 1 lights up;
    // with -1 there, as further down, it does not, although the anchor index is still 1.
    coordinator->setMorphEditHighlight (0, 1, -1);
    const auto markers = coordinator->getSplineAnchorMarkers();
    ASSERT_EQ (markers.size(), 3u);
    EXPECT_TRUE (markers[0].isEndpoint);
    EXPECT_FALSE (markers[1].isEndpoint);
    EXPECT_TRUE (markers[2].isEndpoint);
    EXPECT_TRUE (markers[1].hasGesture);
    EXPECT_TRUE (markers[1].morphHighlighted);
    EXPECT_FALSE (markers[0].morphHighlighted);
    // Markers use 0..1 positions, so the anchor at 0.2 appears at (0.2 + 1) / 2 = 0.6.
    EXPECT_DOUBLE_EQ (markers[1].x01, 0.6);
    EXPECT_GE (markers[1].anchorId, 0);

    coordinator->setMorphEditHighlight (-1, 1, 2);
    EXPECT_FALSE (coordinator->getSplineAnchorMarkers()[1].morphHighlighted);
}

TEST_F (ToolCoordinatorTest, MorphDragDeltaIsRightPlusUpOverTheHeight)
{
    coordinator->setActiveTool (EditingTool::Equation);
    const int h = visualizer.getHeight();
    // Moves, double clicks and drags without a press before them must not start a morph drag.
    send ("mouseMove", 100, 100);
    send ("mouseDoubleClick", 100, 100);
    send ("mouseDrag", 120, 90); // no drag yet
    EXPECT_TRUE (deltas.empty());

    send ("mouseDown", 100, 150);
    send ("mouseDrag", 130, 180); // 30 right, 30 down
    send ("mouseDrag", 100, 150 - h); // the full height up
    send ("mouseUp", 100, 0);
    send ("mouseUp", 100, 0); // no drag: nothing
    EXPECT_EQ (morphBegins, 1);
    EXPECT_EQ (morphEnds, 1);
    // 30 right and 30 down cancel out to 0. Going up by the full height with no net sideways
    // movement gives h / h = 1.
    EXPECT_EQ (deltas, (std::vector<float> { 0.0f, 1.0f }));

    // A visualizer of height 0 divides by 1.
    visualizer.setBounds (0, 0, 400, 0);
    deltas.clear();
    send ("mouseDown", 10, 10);
    send ("mouseDrag", 12, 9);
    send ("mouseUp", 12, 9);
    // 2 right plus 1 up, divided by 1.
    EXPECT_EQ (deltas, (std::vector<float> { 3.0f }));
}

TEST_F (ToolCoordinatorTest, MorphRouteTakesEverythingThatIsNotPaintOrSplineOnALane)
{
    // The tool is given as a number so that the last row can use 7, which is not one of the tools.
    const struct { const char* name; int lane; int tool; } cases[] = {
        { "no lane", -1, 0 }, { "harmonic", 0, 1 }, { "preset", 0, 4 }, { "out of range", 0, 7 },
    };
    for (const auto& c : cases)
    {
        // The lane comes first because selecting one switches the tool by itself; the tool under
        // test has to be set afterwards.
        controller.setSelectedLane (c.lane);
        coordinator->setActiveTool ((EditingTool) c.tool);
        // A copy of the samples, to show that a press and a release on this route paint nothing.
        const auto table = mixer.lanes[0].table;
        morphBegins = 0;
        send ("mouseDown", 50, 50);
        send ("mouseUp", 50, 50);
        EXPECT_EQ (morphBegins, 1) << c.name;
        EXPECT_EQ (mixer.lanes[0].table, table) << c.name;
        controller.setSelectedLane (0);
    }
    // The out-of-range value leaves no tool, and still reports the value.
    coordinator->setActiveTool ((EditingTool) 7);
    EXPECT_EQ (coordinator->getActiveTool(), nullptr);
    EXPECT_EQ ((int) changes.back(), 7);
}

TEST_F (ToolCoordinatorTest, PaintRouteDrawsOneStrokeAndTheCursorReadsTheLane)
{
    auto style = visualizer.getStyle();
    style.showCrosshair = 1; // the crosshair marks the cursor's height
    visualizer.setStyle (style);

    // A reference to the lane's own samples, so writing here changes what the cursor reads on the
    // next move.
    auto& table = mixer.lanes[0].table;
    table[16383] = 0.5;
    table[8191] = -0.5;

    const auto plot = visualizer.getPlotBounds();
    // Five pixels past the right edge of the plot, so the cursor reads the last sample, index
    // 16383.
    const int right = (int) std::ceil (plot.getRight()) + 5; // clamped to x01 = 1
    send ("mouseMove", right, 100);
    EXPECT_TRUE (undoNames (controller).empty()) << "a move only moves the cursor";
    const auto cursorAtEnd = visualizer.createComponentSnapshot (visualizer.getLocalBounds());

    // Just this sample changes between the two pictures, and the mouse stays where it was. A
    // difference can therefore come only from the cursor reading the lane again.
    table[16383] = -0.5;
    send ("mouseMove", right, 100);
    const auto cursorMoved = visualizer.createComponentSnapshot (visualizer.getLocalBounds());
    EXPECT_TRUE (halvo_test::imagesDiffer (cursorAtEnd, cursorMoved)) << "the dot follows the lane's value at x";

    send ("mouseExit", right, 100);

    // Copied after the manual edits above, so the comparison below sees the stroke alone.
    const auto before = table;
    const int y = (int) pixelAt (0.0, 0.9).y;
    send ("mouseDown", (int) pixelAt (-0.5, 0.9).x, y);
    // The drags keep the same height and move across the curve, and the whole path from press to
    // release has to end up as a single undo step.
    for (double x = -0.4; x < 0.4; x += 0.1)
        send ("mouseDrag", (int) pixelAt (x, 0.9).x, y);
    send ("mouseUp", (int) pixelAt (0.4, 0.9).x, y);
    EXPECT_NE (table, before);
    EXPECT_EQ (undoNames (controller), (std::vector<juce::String> { "Paint Stroke" }));
    EXPECT_EQ (mixer.lanes[0].contentType, dsp_core::LaneMixer::Painted);

    // A release without a stroke ends nothing; a right press never paints.
    send ("mouseUp", 100, 100);
    coordinator->handleVisualizerMouseEvent (at (100, 100, juce::ModifierKeys::rightButtonModifier), "mouseDown");
    EXPECT_EQ (undoNames (controller).size(), 1u);
    // With Paint active on a lane, neither the left nor the right press may fall through to the
    // morph route.
    EXPECT_EQ (morphBegins, 0);
}

TEST_F (ToolCoordinatorTest, WithoutAVisualizerToolsStillSwitch)
{
    // Destroying the fixture's coordinator also detaches it, so the headless one is the only one
    // attached afterwards.
    coordinator.reset();
    ToolCoordinator headless (controller, nullptr);
    controller.setToolCoordinator (&headless);
    headless.setActiveTool (EditingTool::Spline);
    // Hovering and mouse moves normally concern the visualizer, so with a null one they have to
    // pass without touching it.
    headless.setHoveredAnchorIndex (0);
    headless.handleVisualizerMouseEvent (at (10, 10), "mouseMove");
    headless.requestTool (EditingTool::Harmonic);
    EXPECT_EQ (headless.getCurrentTool(), EditingTool::Harmonic);
}

TEST_F (ToolCoordinatorTest, DestructionDetachesFromTheController)
{
    // The controller outlives the coordinator here, so the coordinator has to withdraw its own
    // pointer while it is being destroyed.
    coordinator.reset();
    EXPECT_EQ (controller.getToolCoordinator(), nullptr);
    controller.setSelectedLane (2); // must not reach the destroyed coordinator
}

} // namespace
