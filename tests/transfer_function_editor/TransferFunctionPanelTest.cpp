/*
 * Works the whole panel through its buttons, handle and callbacks, and checks the active tool, the
 * undo names and the resulting layout. Clicks go from the panel to the coordinator and the
 * controller, while lane selection in the controller comes back as button states and changed
 * heights. Layout changes are animated, so tests call settle(), step the animation themselves or
 * snap to the default before they read heights. The last test builds its own processor and panel
 * so that it can destroy the panel in the middle of a stroke.
 */
#include "PanelTestSupport.h"

#include "support/SyntheticMouse.h"
#include "transfer_function_editor/tools/SplineTool.h"
#include "transfer_function_editor/tools/MorphEditTool.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_panels/EditorPanel.h"

namespace
{

using namespace panel_test;

TEST_F (PanelFixture, ModeButtonsSwitchToolsAsOneNamedStepEach)
{
    // A click without a selected lane just selects lane 0 and records nothing, so the named steps
    // need a lane first.
    selectLane (0);
    ASSERT_TRUE (controller().hasValidSelectedLane());

    struct Case { EditingTool tool; const char* undoName; };
    const Case cases[] = { { EditingTool::Equation, "Switch to Equation Mode" }, { EditingTool::Preset, "Switch to Preset Mode" },
                           { EditingTool::Paint, "Switch to Paint Mode" }, { EditingTool::Harmonic, "Switch to Harmonic Mode" },
                           { EditingTool::Spline, "Enter Spline Mode" } };

    for (const auto& c : cases)
    {
        const auto before = coordinator().getCurrentTool();
        // Clicking the active mode records no step, so such a case has no undo name to compare.
        if (before == c.tool)
            continue;
        // Leaves the history empty, so the exact comparison below also catches a second step from
        // the same click.
        clearHistory();

        clickMode (c.tool);
        EXPECT_EQ (coordinator().getCurrentTool(), c.tool) << c.undoName;
        EXPECT_EQ (undoNames(), std::vector<juce::String> { c.undoName });
        EXPECT_TRUE (panel->getModeButton (c.tool)->getToggleState()) << c.undoName;

        undo();
        EXPECT_EQ (coordinator().getCurrentTool(), before) << "undo restores the tool before " << c.undoName;
        // Leaves the clicked tool active again, so the next case starts from a known mode.
        redo();
        EXPECT_EQ (coordinator().getCurrentTool(), c.tool);
    }
}

// Log/Linear reaches the morph-edit overlay at once, so it maps the mouse with the warp the
// display shows.
TEST_F (PanelFixture, LogLinearReachesTheMorphEditOverlay)
{
    auto* morph = panel->getMorphEditTool();
    ASSERT_NE (morph, nullptr);
    // Switches in both directions, so a scale that was already right at the start cannot hide a
    // missing update.
    for (bool logarithmic : { true, false, true })
    {
        panel->setDisplayScale (logarithmic);
        EXPECT_EQ (morph->usesLogScaleX(), logarithmic);
        EXPECT_EQ (morph->usesLogScaleY(), logarithmic);
    }
}

TEST_F (PanelFixture, ModeClicksWhileTheControllerRestoresAreIgnored)
{
    selectLane (0);
    clickMode (EditingTool::Equation);
    clickMode (EditingTool::Preset);
    // The undo takes back the Preset click and leaves Equation active. It is called on the
    // controller directly so that the restoring state still stands when the next click arrives.
    controller().undo(); // restoring until the next message
    ASSERT_TRUE (controller().isRestoring());
    // Removes the two steps recorded above, so anything found later would come from the ignored
    // click.
    clearHistory();

    clickMode (EditingTool::Harmonic);
    EXPECT_EQ (coordinator().getCurrentTool(), EditingTool::Equation);
    EXPECT_TRUE (undoNames().empty());
    EXPECT_TRUE (panel->getModeButton (EditingTool::Equation)->getToggleState()) << "the toggles are put back in step";
    EXPECT_FALSE (panel->getModeButton (EditingTool::Harmonic)->getToggleState());
}

TEST_F (PanelFixture, ClickingTheActiveModeRecordsNothing)
{
    selectLane (0);
    const auto tool = coordinator().getCurrentTool();
    clearHistory();

    clickMode (tool);
    EXPECT_TRUE (undoNames().empty());
    // The button must stay lit, although a click on a toggle would normally switch it off.
    EXPECT_TRUE (panel->getModeButton (tool)->getToggleState());
}

TEST_F (PanelFixture, AModeClickWithoutALaneSelectsLaneZeroAndRecordsNothing)
{
    selectLane (-1);
    ASSERT_FALSE (controller().hasValidSelectedLane());
    for (auto tool : { EditingTool::Paint, EditingTool::Spline, EditingTool::Equation })
    {
        EXPECT_FALSE (panel->getModeButton (tool)->getToggleState());
        // No lane means no lit mode, but disabling the buttons as well would take away this way of
        // selecting a lane.
        EXPECT_TRUE (panel->getModeButton (tool)->isEnabled()) << "a click must still reach the panel";
    }
    clearHistory();

    clickMode (EditingTool::Equation);
    // Selecting the lane opens the tool area, so the animation is run to its end before the
    // checks.
    settle();

    EXPECT_EQ (controller().getSelectedLane(), 0);
    EXPECT_TRUE (undoNames().empty());
    // The expected tool comes from lane 0's content, so the test does not depend on what that lane
    // holds at the start.
    const auto expected = transfer_function_editor::toolForContentType (mixer().lanes[0].contentType);
    EXPECT_EQ (coordinator().getCurrentTool(), expected) << "the lane's own tool, not the clicked one";
    EXPECT_TRUE (panel->getModeButton (expected)->getToggleState());
    // Equation may be lit only if lane 0 really holds an equation; the click itself must not leave
    // it on.
    EXPECT_EQ (panel->getModeButton (EditingTool::Equation)->getToggleState(), expected == EditingTool::Equation);
}

TEST_F (PanelFixture, SnapTogglesAreNamedStepsAndOnlyWorkWithTheSplineTool)
{
    selectLane (0);
    clickMode (EditingTool::Paint);
    EXPECT_FALSE (panel->getSnapButton().isEnabled());

    clickMode (EditingTool::Spline);
    ASSERT_EQ (coordinator().getCurrentTool(), EditingTool::Spline);
    EXPECT_TRUE (panel->getSnapButton().isEnabled());
    clearHistory();

    // The starting state is read, not assumed, and decides which of the two names has to come
    // first.
    const bool wasOn = controller().getGridSnap().snapEnabled;
    click (panel->getSnapButton());
    click (panel->getSnapButton());

    EXPECT_EQ (controller().getGridSnap().snapEnabled, wasOn);
    const auto first = wasOn ? "Disable Grid Snap" : "Enable Grid Snap";
    const auto second = wasOn ? "Enable Grid Snap" : "Disable Grid Snap";
    // Two clicks cancel out in the setting but remain two separate steps, listed from the oldest
    // to the newest.
    EXPECT_EQ (undoNames(), (std::vector<juce::String> { first, second }));
}

TEST_F (PanelFixture, OptionButtonsShowByActiveTool)
{
    // One row for each tool, with the expected visibility of its option buttons. Odd symmetry is
    // shared by Paint and Spline, while the brush controls belong to Paint and snap and morph edit
    // to Spline.
    struct Row { EditingTool tool; bool brush, size, magic, snap, odd, morph; };
    const Row table[] = {
        { EditingTool::Paint, true, true, true, false, true, false },
        { EditingTool::Spline, false, false, false, true, true, true },
        { EditingTool::Harmonic, false, false, false, false, false, false },
        { EditingTool::Equation, false, false, false, false, false, false },
        { EditingTool::Preset, false, false, false, false, false, false },
    };

    selectLane (0);
    for (const auto& row : table)
    {
        clickMode (row.tool);
        // Stops the test if the switch failed, since the row would otherwise be compared with
        // another tool's buttons.
        ASSERT_EQ (coordinator().getCurrentTool(), row.tool);
        const auto name = juce::String ((int) row.tool);
        EXPECT_EQ (panel->getBrushButton().isVisible(), row.brush) << name;
        EXPECT_EQ (panel->getBrushSizeButton().isVisible(), row.size) << name;
        EXPECT_EQ (panel->getMagicButton().isVisible(), row.magic) << name;
        EXPECT_EQ (panel->getSnapButton().isVisible(), row.snap) << name;
        EXPECT_EQ (panel->getOddSymmetryButton().isVisible(), row.odd) << name;
        EXPECT_EQ (panel->getMorphEditButton().isVisible(), row.morph) << name;
        EXPECT_EQ (panel->getMorphEditButton().isEnabled(), row.morph) << name;
        // These three tools show none of the option buttons and place their own component in the
        // toolbar area.
        if (row.tool == EditingTool::Harmonic || row.tool == EditingTool::Equation || row.tool == EditingTool::Preset)
        {
            EXPECT_FALSE (panel->getSnapButton().isEnabled()) << name;
            EXPECT_EQ (panel->getEditorPanel()->getToolbarComponent(), coordinator().getTool (row.tool)) << name << ": the tool's controls sit in the tool area";
        }
    }

    // Without a lane the option buttons disappear whatever tool was active before, and snap and
    // morph edit are disabled as well.
    selectLane (-1);
    for (auto* button : { &panel->getBrushButton(), &panel->getBrushSizeButton(), &panel->getMagicButton(), &panel->getSnapButton(),
                          &panel->getOddSymmetryButton(), &panel->getMorphEditButton() })
        EXPECT_FALSE (button->isVisible()) << button->getName();
    EXPECT_FALSE (panel->getSnapButton().isEnabled());
    EXPECT_FALSE (panel->getMorphEditButton().isEnabled());
}

TEST_F (PanelFixture, SplineToolAndMorphOverlayTakeExactlyTheVisualizersBounds)
{
    selectLane (0);
    clickMode (EditingTool::Spline);
    ASSERT_EQ (coordinator().getCurrentTool(), EditingTool::Spline);

    auto* spline = coordinator().getSplineTool();
    // Bounds are relative to the parent, so the parent is checked before the rectangles are
    // compared.
    EXPECT_EQ (spline->getParentComponent(), panel.get());
    EXPECT_EQ (spline->getBounds(), visualizer().getBounds());

    click (panel->getMorphEditButton());
    ASSERT_TRUE (panel->isMorphEditActive());
    auto* overlay = panel->getMorphEditTool();
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getBounds(), visualizer().getBounds());

    // Resizing keeps them aligned.
    panel->setBounds (0, 0, 610, 700);
    // Both overlays have to follow the resize, or a mouse position over them would no longer match
    // the curve drawn below.
    EXPECT_EQ (spline->getBounds(), visualizer().getBounds());
    EXPECT_EQ (overlay->getBounds(), visualizer().getBounds());

    // Paint has no morph-edit button: leaving Spline turns morph edit off and hides the overlay.
    clickMode (EditingTool::Paint);
    // The mode, the button's toggle and the overlay are three separate states, and leaving Spline
    // has to clear them together.
    EXPECT_FALSE (panel->isMorphEditActive());
    EXPECT_FALSE (panel->getMorphEditButton().getToggleState());
    EXPECT_FALSE (overlay->isVisible());
}

TEST_F (PanelFixture, HoverReadOutFormatsTheCurvePositionInsideTheVisualizerOnly)
{
    const auto plot = visualizer().getPlotBounds();
    EXPECT_EQ (panel->hoverReadoutAt (plot.getCentre()), "X: 0.00  Y: 0.00");

    // Pixel y grows downwards but curve y grows upwards, so the top edge of the plot reads 1.00.
    const auto topRight = juce::Point<float> (plot.getRight(), plot.getY());
    EXPECT_EQ (panel->hoverReadoutAt (topRight), "X: 1.00  Y: 1.00");

    const auto w = (float) visualizer().getWidth(), h = (float) visualizer().getHeight();
    // The area is half open: x equal to the width or y equal to the height is already outside, as
    // is any negative coordinate, even -0.5.
    for (const auto& outside : { juce::Point<float> (-1.0f, 5.0f), juce::Point<float> (w, 5.0f), juce::Point<float> (5.0f, h),
                                 juce::Point<float> (5.0f, -0.5f) })
        EXPECT_TRUE (panel->hoverReadoutAt (outside).isEmpty()) << outside.toString();
}

TEST_F (PanelFixture, SelectingTheFirstLaneOpensTheToolAreaAndClearingGivesTheHeightBack)
{
    selectLane (-1);
    // With no lane selected the default layout has a closed tool area, which makes mixerBefore the
    // height to return to.
    panel->snapToDefaultLayout();
    const int mixerBefore = panel->mixerHeight;
    EXPECT_EQ (panel->toolAreaHeight, 0);
    EXPECT_FALSE (panel->getEditorPanel()->isVisible());

    // Set through the controller so that the animation is still pending and settle() can report
    // how many steps it took.
    controller().setSelectedLane (0);
    EXPECT_EQ (settle(), transfer_function_editor::panel_layout::animationSteps);
    const int tool = panel->getDefaultToolAreaHeight();
    EXPECT_EQ (panel->toolAreaHeight, tool);
    // The tool area takes its height from the mixer, but the mixer never goes below its compact
    // height, even if the difference would be smaller.
    EXPECT_EQ (panel->mixerHeight, std::max (panel->getStyle().compactLaneMixerHeight, mixerBefore - tool));
    EXPECT_TRUE (panel->getEditorPanel()->isVisible());

    // Another lane: no height changes.
    if (mixer().numLanes > 1)
    {
        // The tool area is already open, so a move from one lane to another must not start an
        // animation.
        controller().setSelectedLane (1);
        EXPECT_FALSE (panel->isAnimating());
    }

    selectLane (-1);
    // The mixer gets back the height it had before the lane was selected, even if the compact
    // limit had cut the exchange short.
    EXPECT_EQ (panel->mixerHeight, mixerBefore);
    EXPECT_EQ (panel->toolAreaHeight, 0);
    EXPECT_TRUE (panel->isShowingSumCurve());
}

TEST_F (PanelFixture, ScanModeAnimatesTheStripToItsCompactHeightAndBack)
{
    auto& laneMixer = *panel->getLaneMixerPanel();
    // Calling an empty std::function throws, so the hook is checked before the test calls it as
    // the lane mixer would.
    ASSERT_TRUE (laneMixer.onScanModeChanged);
    selectLane (-1);
    panel->snapToDefaultLayout();

    laneMixer.onScanModeChanged (true);
    settle();
    EXPECT_EQ (panel->mixerHeight, panel->getStyle().compactLaneMixerHeight);
    laneMixer.onScanModeChanged (false);
    settle();
    EXPECT_EQ (panel->mixerHeight, panel->getStyle().laneMixerHeight);
}

TEST_F (PanelFixture, HandleDragsSizeTheMixerWithinItsLimits)
{
    selectLane (-1);
    panel->snapToDefaultLayout();
    const int start = panel->mixerHeight;
    int layoutCalls = 0;
    // Set after the snap, so the count covers the drags alone.
    panel->onLayoutChanged = [&] { ++layoutCalls; };

    panel->beginHandleDrag();
    // The distance counts from the start of the drag, not from the last call. Repeating 40
    // therefore gives start + 40 again and reports no layout change.
    panel->dragHandle (40);
    EXPECT_EQ (panel->mixerHeight, start + 40);
    EXPECT_EQ (layoutCalls, 1);
    EXPECT_EQ (panel->getResizeHandleBounds().getY(), panel->getLaneMixerPanel()->getBottom());

    panel->dragHandle (40); // same distance again: nothing changes
    EXPECT_EQ (layoutCalls, 1);

    // Distances far beyond both ends show the limits: the compact height below, and above it a
    // maximum that leaves the visualizer at least 80 pixels.
    panel->dragHandle (-1000);
    EXPECT_EQ (panel->mixerHeight, panel->getStyle().compactLaneMixerHeight);
    panel->dragHandle (5000);
    const int maximum = panel->mixerHeight;
    EXPECT_LT (maximum, panel->getHeight());
    EXPECT_GE (visualizer().getHeight(), 80) << "the visualizer keeps its share";

    // A drag that starts during an animation first completes it.
    panel->animateLayoutTo (panel->getStyle().laneMixerHeight, 0);
    // A single step leaves the animation halfway, so the drag has something to complete.
    panel->stepAnimation();
    panel->beginHandleDrag();
    EXPECT_FALSE (panel->isAnimating());
    EXPECT_EQ (panel->mixerHeight, panel->getStyle().laneMixerHeight);
}

TEST_F (PanelFixture, WithTheLaneBrowserOpenTheHandleSizesTheToolArea)
{
    selectLane (0);
    // While the lane browser is open the same handle changes the tool area and not the mixer.
    panel->laneBrowserOpen = true;
    panel->beginHandleDrag();
    panel->dragHandle (10);
    const auto& s = panel->getStyle();
    // The minimum is the margin plus 220 pixels, and a drag of 10 still ends exactly on it.
    EXPECT_EQ (panel->toolAreaHeight, s.margin + 216 + 4) << "never below the minimum";
    panel->dragHandle (200);
    EXPECT_GE (panel->toolAreaHeight, s.margin + 216 + 4);
}

TEST_F (PanelFixture, AnimationsLandOnTheirTargetsAndSnapJumps)
{
    selectLane (-1);
    panel->snapToDefaultLayout();
    // Takes the floor away so that the heights below follow the animation curve alone.
    panel->minimumMixerHeight = 0;
    panel->mixerHeight = 120;
    panel->animateLayoutTo (66, 0);
    std::vector<int> heights;
    while (panel->isAnimating())
    {
        panel->stepAnimation();
        heights.push_back (panel->mixerHeight);
    }
    // The twelve heights fit the smoothstep 3t² - 2t³ of the 54 pixel change, with the fraction of
    // the change cut off. At step 7, t is 7/12 and the change 33.7, so the height is 120 - 33 =
    // 87. The last step lands exactly on 66.
    EXPECT_EQ (heights, (std::vector<int> { 119, 116, 112, 106, 100, 93, 87, 80, 75, 70, 68, 66 }));

    // An animated target below this floor is raised to it, so asking for 100 ends at 320.
    panel->minimumMixerHeight = 320;
    panel->animateLayoutTo (100, 0);
    settle();
    EXPECT_EQ (panel->mixerHeight, 320) << "the browser's floor";

    panel->snapToDefaultLayout();
    EXPECT_FALSE (panel->isAnimating());
    EXPECT_EQ (panel->mixerHeight, panel->getStyle().laneMixerHeight) << "the floor does not apply to a snap";
}

TEST_F (PanelFixture, EqualStyleAndAnimationStepsDoNotRebuildStyles)
{
    // Children keep their style records across layout steps: an applied style is what stays.
    auto style = panel->getStyle();
    // Without a header the visualizer starts directly under the handle, which makes the applied
    // style visible in the layout.
    style.visualizerHeaderHeight = 0;
    style.margin = 2;
    panel->applyStyle (style);
    EXPECT_EQ (visualizer().getY(), panel->getResizeHandleBounds().getBottom());
    // A copy from before the animation; if the layout steps set the child's style again from other
    // values, the comparison below would fail.
    const auto visualizerStyle = visualizer().getStyle();
    panel->animateLayoutTo (70, 0);
    settle();
    EXPECT_TRUE (visualizer().getStyle() == visualizerStyle);
}

TEST_F (PanelFixture, EditorAreaOverlayCoversTheToolAreaUnderTheModeButtons)
{
    selectLane (0);
    juce::Component overlay;
    // The panel takes the overlay in as a child but does not own it: the component is a local of
    // this test, and passing null takes it out again.
    panel->setEditorAreaOverlay (&overlay);
    EXPECT_EQ (overlay.getParentComponent(), panel->getEditorPanel());
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.getRight(), panel->getEditorPanel()->getWidth());

    panel->setEditorAreaOverlay (nullptr);
    EXPECT_EQ (overlay.getParentComponent(), nullptr);
}

TEST (TransferFunctionPanelLifetime, DestructionClearsTheCoordinatorFirstAndLeavesNoTransactionOpen)
{
    // Declared before the panel so that it is destroyed after it, because the panel works on the
    // processor's controller.
    PluginAudioProcessor processor;
    auto& controller = *processor.controller;
    auto panel = std::make_unique<TransferFunctionPanel> (controller);
    panel->setBounds (0, 0, 530, 525);
    controller.setSelectedLane (0);
    // The layout has to be final before points on the plot are picked, or the press could miss the
    // curve.
    while (panel->isAnimating())
        panel->stepAnimation();

    PanelFixture::click (*panel->getModeButton (EditingTool::Paint));
    ASSERT_EQ (controller.getToolCoordinator(), panel->getToolCoordinator());
    ASSERT_EQ (panel->getToolCoordinator()->getCurrentTool(), EditingTool::Paint);

    // Press on the curve and move: a paint stroke is open.
    auto& visualizer = *panel->getVisualizer();
    const auto plot = visualizer.getPlotBounds();
    const auto down = halvo_test::mouseEventAt (visualizer, plot.getCentre(), juce::ModifierKeys::leftButtonModifier);
    // Calls the visualizer's mouse hook directly, which brings the event to the paint tool through
    // the coordinator.
    visualizer.onMouseEvent (down, "mouseDown");
    visualizer.onMouseEvent (halvo_test::dragEventAt (visualizer, plot.getCentre().translated (10.0f, -20.0f), plot.getCentre(),
                                                      juce::ModifierKeys::leftButtonModifier),
                             "mouseDrag");
    // Without an open transaction here, finding none after the panel is gone would prove nothing.
    ASSERT_TRUE (controller.isTransactionOpen());

    // No mouse release was sent, so the destruction itself has to close the stroke's transaction
    // and detach the coordinator.
    panel.reset();
    EXPECT_EQ (controller.getToolCoordinator(), nullptr);
    EXPECT_FALSE (controller.isTransactionOpen());

    // The controller goes on working without a coordinator.
    controller.setSelectedLane (-1);
    controller.setSelectedLane (0);
}

} // namespace
