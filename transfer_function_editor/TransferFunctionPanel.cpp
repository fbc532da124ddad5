/*
 * Builds the editor's panel and keeps its parts in step: the curve view, the tool coordinator over
 * it, the lane mixer strip, the tool area with its buttons, and the overlays for spline and Morph
 * editing. Clicks go out to the controller, and its events come back to set button states, switch
 * tools and change the layout. Button states are set without notification on the way back, so an
 * event does not start another edit. Construction and destruction both follow a fixed order,
 * because the coordinator and several callbacks hold plain pointers into the panel.
 */
#include "transfer_function_editor/TransferFunctionPanel.h"

#include "transfer_function_editor/PanelResizeHandle.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/controllers/MagicCommands.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "transfer_function_editor/tools/MorphEditTool.h"
#include "transfer_function_editor/tools/SplineTool.h"
#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/visualizer/WaveformVisualizer.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/PanelStyleBuilders.h"
#include "ui_core/theme/ThemeTokens.h"
#include "ui_panels/EditorPanel.h"

namespace transfer_function_editor
{

namespace
{
// Sets up only the drawing and the tooltip; style, click handling and parent are left to the
// caller, which also takes ownership.
std::unique_ptr<ui_core::IconButton> makeIconButton (const juce::String& name, const char* iconFile, const juce::String& tooltip)
{
    auto button = std::make_unique<ui_core::IconButton> (name);
    button->setIconSvg (ui_core::embeddedSvg (iconFile).toRawUTF8());
    button->setTooltip (tooltip);
    return button;
}

// The scale of the primary display, or 1 when the system reports none. It enlarges the anchors'
// hit radius.
float displayScale()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return static_cast<float> (display->scale);
    return 1.0f;
}
} // namespace

TransferFunctionPanel::TransferFunctionPanel (CurveEditorController& controllerToUse)
    : controller (controllerToUse)
{
    // 1. Layout state: the tool area is open only while a lane is selected.
    mixerHeight = style.laneMixerHeight;
    progress = 1.0;
    // A height of 0 keeps the tool area closed until a lane is selected.
    toolAreaHeight = controller.hasValidSelectedLane() ? getDefaultToolAreaHeight() : 0;

    // 2-3. The curve view and the coordinator over it, reachable through the controller.
    visualizer = std::make_unique<ui_core::WaveformVisualizer>();
    visualizer->setStyle (ui_core::theme::makeWaveformVisualizerStyle());
    addAndMakeVisible (*visualizer);

    // The coordinator keeps the raw visualizer pointer, so the visualizer is created before it and
    // must outlive it.
    toolCoordinator = std::make_unique<ToolCoordinator> (controller, visualizer.get());
    controller.setToolCoordinator (toolCoordinator.get());

    // 4. The lane mixer strip.
    laneMixerPanel = std::make_unique<LaneMixerPanel> (controller);
    addAndMakeVisible (*laneMixerPanel);
    laneMixerPanel->activate (controller.captureSnapshot());
    // Scan mode changes only the mixer strip's target height. The tool area's target depends on
    // the lane selection alone, in either mode.
    laneMixerPanel->onScanModeChanged = [this] (bool scan)
    {
        animateLayoutTo (scan ? style.compactLaneMixerHeight : style.laneMixerHeight,
                         controller.hasValidSelectedLane() ? getDefaultToolAreaHeight() : 0);
    };

    // 5-6.
    magicCommands = std::make_unique<Services::MagicCommands> (controller);
    // The buttons do not exist yet at this point, which is one reason onSplineChanged tests
    // snapButton for null.
    splineChangedToken = controller.subscribeSplineChanged ([this] (const tfe::events::SplineChanged& e) { onSplineChanged (e.splineToolActive); });

    // 7.
    createModeButtons();
    createOptionButtons();

    // 8. The tool area: mode buttons in its header, option buttons in its toolbar row.
    editorPanel = std::make_unique<ui_panels::EditorPanel>();
    editorPanel->setStyle (ui_core::theme::makeEditorPanelStyle());
    addAndMakeVisible (*editorPanel);
    // Both lists hold borrowed pointers; the buttons themselves stay owned by the panel.
    editorPanel->setHeaderItems (modeButtons);
    editorPanel->setToolbarItems (optionButtons);

    // 9.
    resizeHandle = std::make_unique<PanelResizeHandle>();
    resizeHandle->onDragStart = [this] { beginHandleDrag(); };
    resizeHandle->onDrag = [this] (int dy) { dragHandle (dy); };
    addAndMakeVisible (*resizeHandle);

    // 10. Paint, the first active tool, has no controls but is a component like the others.
    if (auto* active = toolCoordinator->getActiveTool())
        addAndMakeVisible (*active);

    // 11-12.
    visualizer->onMouseEvent = [this] (const juce::MouseEvent& e, const juce::String& type)
    {
        // Only the press is kept back. A later right-button drag or release still reaches the
        // coordinator, where the Morph drag ignores it unless a press had started one.
        if (type == "mouseDown" && e.mods.isRightButtonDown())
        {
            showVisualizerContextMenu (e);
            return;
        }
        if (toolCoordinator != nullptr)
            toolCoordinator->handleVisualizerMouseEvent (e, type);
    };
    // Shows the straight line y = x, which leaves the signal unchanged, until setMixCurve brings
    // the first real curve.
    visualizer->setMixCurve ({ { -1.0, -1.0 }, { 1.0, 1.0 } });

    // 13-14.
    updateOptionButtonVisibility();
    // Subscribed last, so the handler finds every component it touches already built.
    laneSelectionToken = controller.laneSelectionChanged.subscribe ([this] (const tfe::events::LaneSelectionChanged&) { onLaneSelectionChanged(); });
}

// Takes the panel apart in an order that lets no callback reach a part already destroyed: the
// timer first, then the coordinator with its tools, then the listeners and subscriptions, and the
// remaining tools last.
TransferFunctionPanel::~TransferFunctionPanel()
{
    stopTimer();

    // The editor panel only places the active tool's toolbar and content; it lets go of them
    // before the coordinator destroys the tools (it reads the old one when replaced).
    if (editorPanel != nullptr)
    {
        editorPanel->setToolbarComponent (nullptr);
        editorPanel->setContentComponent (nullptr);
    }

    // The controller must never reach a coordinator that is being destroyed; the coordinator
    // deactivates its tool (closing any gesture) while the visualizer still exists.
    controller.setToolCoordinator (nullptr);
    // The controller's pointer is already cleared, so the coordinator's destructor sees that it is
    // no longer the registered one and leaves the controller alone.
    toolCoordinator.reset();

    // The flag is set in createOptionButtons, where the panel is added as a listener, so removal
    // matches a registration that did take place.
    if (symmetryListenerRegistered)
        controller.removeSymmetrySettingsListener (this);
    // The handler captures this panel, so it is dropped before the members go.
    if (visualizer != nullptr)
        visualizer->onMouseEvent = nullptr;

    // Giving up the tokens explicitly ends the event subscriptions here, rather than somewhere in
    // the middle of member destruction.
    laneSelectionToken.reset();
    splineChangedToken.reset();
    settingsChangedToken.reset();

    // Callbacks that the overlay makes while closing are harmless to the coordinator: they test
    // toolCoordinator, which is null by now.
    if (morphEditTool != nullptr)
        morphEditTool->deactivate();
    if (laneMixerPanel != nullptr)
        laneMixerPanel->deactivate();
}

int TransferFunctionPanel::getDefaultToolAreaHeight() const noexcept
{
    return panel_layout::defaultToolAreaHeight (metrics());
}

// Copies the style's sizes into the plain record that panel_layout works on, so the default tool
// area height and the placement in resized use the same numbers.
panel_layout::Metrics TransferFunctionPanel::metrics() const noexcept
{
    panel_layout::Metrics m;
    m.margin = style.margin;
    m.visualizerHeaderHeight = style.visualizerHeaderHeight;
    m.laneMixerHeight = style.laneMixerHeight;
    m.compactLaneMixerHeight = style.compactLaneMixerHeight;
    m.spacing = ui_core::theme::spacing()[6];
    return m;
}

// Falls back to Paint without a coordinator, so layout code can ask at any time.
EditingTool TransferFunctionPanel::activeTool() const
{
    return toolCoordinator != nullptr ? toolCoordinator->getCurrentTool() : EditingTool::Paint;
}

// Without a valid lane the answer is false, and the symmetry button then shows as off.
bool TransferFunctionPanel::selectedLaneOddSymmetry() const
{
    const auto& mixer = controller.getLaneMixer();
    const int lane = controller.getSelectedLane();
    return mixer.isValidLaneIndex (lane) && mixer.lanes[static_cast<size_t> (lane)].oddSymmetryEnabled;
}

//==============================================================================
// Buttons

void TransferFunctionPanel::createModeButtons()
{
    // Each row refers to the panel's owning pointer, so the loop below can create the button
    // straight into its member.
    struct ModeButton
    {
        std::unique_ptr<ui_core::IconButton>& button;
        const char* name;
        const char* icon;
        const char* tooltip;
        EditingTool tool;
    };

    // The order of the rows is the order of modeButtons, the list handed to the tool area's
    // header.
    const ModeButton table[] = {
        { paintButton, "drawEditor", "paintbrush.svg", "Draw Mode - Draw transfer function with precise line segments", EditingTool::Paint },
        { splineButton, "splineEditor", "spline.svg", "Spline Mode - Edit transfer function using control points and curves", EditingTool::Spline },
        { equationButton, "equationEditor", "function.svg", "Equation Mode - Define transfer function using mathematical expressions", EditingTool::Equation },
        { presetButton, "presetEditor", "folder-open.svg", "Preset Mode - Load a curve preset into this lane", EditingTool::Preset },
        { harmonicButton, "harmonicEditor", "sine-wave.svg", "Harmonic Mode - Choose a harmonic exciter.", EditingTool::Harmonic },
    };

    const auto accent = ui_core::theme::makeAccentIconButtonStyle();
    for (const auto& entry : table)
    {
        entry.button = makeIconButton (entry.name, entry.icon, entry.tooltip);
        entry.button->setStyle (accent);
        entry.button->setClickingTogglesState (true);
        // The shared radio group makes JUCE switch the other mode buttons off when one is switched
        // on.
        entry.button->setRadioGroupId (1, juce::dontSendNotification);
        // Copied so that the click handler captures a plain value; the table is gone once this
        // function returns.
        const auto tool = entry.tool;
        entry.button->onClick = [this, tool] { modeButtonClicked (tool); };
        addAndMakeVisible (*entry.button);
        modeButtons.push_back (entry.button.get());
    }

    // Matches the coordinator, which starts with Paint active.
    paintButton->setToggleState (true, juce::dontSendNotification);
}

// Returns a borrowed pointer, null for a value without a button and also before createModeButtons
// has run.
ui_core::IconButton* TransferFunctionPanel::getModeButton (EditingTool tool) const noexcept
{
    switch (tool)
    {
        case EditingTool::Paint: return paintButton.get();
        case EditingTool::Spline: return splineButton.get();
        case EditingTool::Equation: return equationButton.get();
        case EditingTool::Preset: return presetButton.get();
        case EditingTool::Harmonic: return harmonicButton.get();
        default: return nullptr;
    }
}

// JUCE has already toggled the button when this runs, whether or not the switch then goes ahead.
// Paths that change no tool therefore still call refreshEditingModeUi.
void TransferFunctionPanel::modeButtonClicked (EditingTool tool)
{
    // With no lane selected, a click on any mode button only selects the first lane; the button's
    // own tool is not requested.
    if (! controller.hasValidSelectedLane())
    {
        // Selecting lane 0 switches to the tool of its content; the click itself records nothing.
        controller.setSelectedLane (0);
        refreshEditingModeUi();
        return;
    }

    // Nothing to switch while the controller restores a state or when the tool is already active,
    // so no undo entry is asked for.
    if (controller.isRestoring() || (toolCoordinator != nullptr && toolCoordinator->getCurrentTool() == tool))
    {
        refreshEditingModeUi();
        return;
    }

    // Spline has its own way in through the controller. The refresh is left to onSplineChanged,
    // which does it when it first sees the spline tool active.
    if (tool == EditingTool::Spline)
    {
        auto* coordinator = controller.getToolCoordinator();
        if (coordinator == nullptr || coordinator->getCurrentTool() != EditingTool::Spline)
            controller.enterSplineTool ("Enter Spline Mode");
        return;
    }

    // Spline has returned above, so the last branch stands for Preset.
    const char* undoName = tool == EditingTool::Paint      ? "Switch to Paint Mode"
                         : tool == EditingTool::Harmonic   ? "Switch to Harmonic Mode"
                         : tool == EditingTool::Equation   ? "Switch to Equation Mode"
                                                           : "Switch to Preset Mode";
    if (controller.getToolCoordinator() != nullptr)
        controller.setEditingToolForUser (static_cast<int> (tool), undoName);
    refreshEditingModeUi();
}

// Creates the toolbar buttons and joins them to the controller. Initial states are read from the
// controller and set without notification, so building the panel does not trigger the click
// handlers.
void TransferFunctionPanel::createOptionButtons()
{
    const auto panelStyle = ui_core::theme::makePanelIconButtonStyle();

    snapButton = makeIconButton ("snap", "magnet.svg", "Snap to grid (Cmd+G)");
    snapButton->setStyle (panelStyle);
    snapButton->setClickingTogglesState (true);
    snapButton->onClick = [this] { snapButtonClicked(); };
    addAndMakeVisible (*snapButton);

    brushButton = makeIconButton ("brush_selector", "paintbrush.svg", "Brush: Standard");
    brushButton->setStyle (panelStyle);
    brushButton->onClick = [this] { showBrushMenu(); };
    addAndMakeVisible (*brushButton);

    brushSizeButton = makeIconButton ("brush_size", "stroke-medium.svg", "Size: Medium");
    brushSizeButton->setStyle (panelStyle);
    brushSizeButton->onClick = [this] { showBrushSizeMenu(); };
    addAndMakeVisible (*brushSizeButton);

    const auto popup = ui_core::theme::makeDropdownStyle().popup;
    for (auto* look : { &visualizerMenuLook, &brushMenuLook, &brushSizeMenuLook, &magicMenuLook })
        look->setStyle (popup);

    // Keeps the snap and symmetry buttons in step when the settings change elsewhere. The
    // subscription lasts as long as the token.
    settingsChangedToken = controller.settingsChanged.subscribe ([this] (const tfe::events::SettingsChanged& e)
                                                                 { onSettingsChanged (e.snapEnabled, e.gridSize, e.oddSymmetry); });

    pushBrushChoice (true);

    snapButton->setToggleState (controller.getGridSnap().snapEnabled, juce::dontSendNotification);
    // Snapping applies to anchors only, so the button works only while the spline tool is active.
    snapButton->setEnabled (false);
    synchroniseGridDisplay();

    oddSymmetryButton = makeIconButton ("oddSymmetry", "mirror.svg", "Odd Symmetry: f(-x) = -f(x)");
    oddSymmetryButton->setStyle (panelStyle);
    oddSymmetryButton->setClickingTogglesState (true);
    // The button has already toggled when the handler runs, so its state is the value wanted.
    oddSymmetryButton->onClick = [this] { controller.setOddSymmetry (oddSymmetryButton->getToggleState()); };
    addAndMakeVisible (*oddSymmetryButton);
    controller.addSymmetrySettingsListener (this);
    // Remembered for the destructor, which removes the listener only if this line was reached.
    symmetryListenerRegistered = true;
    oddSymmetryButton->setToggleState (selectedLaneOddSymmetry(), juce::dontSendNotification);

    magicButton = makeIconButton ("magic_commands", "magic-wand.svg", "Magic Commands");
    magicButton->setStyle (panelStyle);
    magicButton->onClick = [this] { showMagicCommandsMenu(); };
    addAndMakeVisible (*magicButton);

    morphEditButton = makeIconButton ("morphEditor", "gauge.svg", "Morph Edit - Record a per-anchor gesture animated by the Morph knob");
    morphEditButton->setStyle (ui_core::theme::makeAccentIconButtonStyle());
    morphEditButton->setClickingTogglesState (true);
    // The button only records the wish. Whether the overlay appears is decided in
    // updateMorphEditOverlay, which also needs the spline tool and a valid lane.
    morphEditButton->onClick = [this]
    {
        morphEditActive = morphEditButton->getToggleState();
        updateMorphEditOverlay();
    };
    addAndMakeVisible (*morphEditButton);
    createMorphEditTool();

    // The order here is the order handed to the toolbar. The constructor passes the list on later,
    // so it must be filled before that.
    optionButtons = { brushButton.get(), brushSizeButton.get(), magicButton.get(), snapButton.get(), oddSymmetryButton.get(), morphEditButton.get() };
}

// Sets up the overlay for recording anchor gestures. Its reports go to the coordinator, which
// translates anchor indices into the ids the visualizer uses. Each callback tests the coordinator
// because the overlay is still deactivated after the coordinator has been destroyed.
void TransferFunctionPanel::createMorphEditTool()
{
    morphEditTool = std::make_unique<MorphEditTool> (controller);
    morphEditTool->setMouseCursor (juce::MouseCursor::NormalCursor);
    // Added without being shown; updateMorphEditOverlay makes it visible when its conditions hold.
    addChildComponent (*morphEditTool);

    morphEditTool->onContextMenu = [this] (const juce::MouseEvent& e, int anchorIndex) { showMorphEditContextMenu (e, anchorIndex); };
    morphEditTool->onRecordingTargetChanged = [this] (int lane, int anchor, int partner)
    {
        if (toolCoordinator != nullptr)
            toolCoordinator->setMorphEditHighlight (lane, anchor, partner);
    };
    morphEditTool->onHoverChanged = [this] (int anchorIndex)
    {
        if (toolCoordinator != nullptr)
            toolCoordinator->setHoveredAnchorIndex (anchorIndex);
    };
    // The anchor being worked on in the overlay is drawn like one dragged by the spline tool,
    // since both use the coordinator's dragged id.
    morphEditTool->onActiveAnchorChanged = [this] (int anchorIndex)
    {
        if (toolCoordinator != nullptr)
            toolCoordinator->setDraggedAnchorIndex (anchorIndex);
    };
}

// The transaction wraps the setting, so the change is committed under one name that says which way
// the button went.
void TransferFunctionPanel::snapButtonClicked()
{
    const bool on = snapButton->getToggleState();
    controller.beginTransaction();
    controller.setSnapToGrid (on);
    controller.commitTransaction (on ? "Enable Grid Snap" : "Disable Grid Snap");
}

// Reads both values from the controller, so it can be called whenever they may have changed. With
// a grid size of 0.25 the display step is 0.125, eight steps across the view.
void TransferFunctionPanel::synchroniseGridDisplay()
{
    if (snapButton != nullptr)
        snapButton->setToggleState (controller.getGridSnap().snapEnabled, juce::dontSendNotification);
    // The display spans two curve units, so the step in display units is half the grid size.
    if (visualizer != nullptr)
        visualizer->setGridStep (controller.getGridSnap().gridSize * 0.5);
}

// Clears the flag and the button only. The overlay's own visibility follows when
// updateMorphEditOverlay runs next, as it does at the end of resized.
void TransferFunctionPanel::turnMorphEditOff()
{
    morphEditActive = false;
    if (morphEditButton != nullptr)
        morphEditButton->setToggleState (false, juce::dontSendNotification);
}

//==============================================================================
// Controller events

void TransferFunctionPanel::symmetrySettingsChanged()
{
    // Reads the selected lane again, since the notification carries no value. Without notification
    // the button does not call setOddSymmetry back.
    if (oddSymmetryButton != nullptr)
        oddSymmetryButton->setToggleState (selectedLaneOddSymmetry(), juce::dontSendNotification);
}

// The grid size argument is unnamed because synchroniseGridDisplay takes it from the controller.
void TransferFunctionPanel::onSettingsChanged (bool snapEnabled, double, bool oddSymmetry)
{
    if (snapButton != nullptr)
        snapButton->setToggleState (snapEnabled, juce::dontSendNotification);
    synchroniseGridDisplay();
    if (oddSymmetryButton != nullptr)
        oddSymmetryButton->setToggleState (oddSymmetry, juce::dontSendNotification);
}

// Reacts to the change from inactive to active, not to each event. For the sequence true, true,
// false, true, only the first and last enter spline mode; the others just update the memory and
// the snap button.
void TransferFunctionPanel::onSplineChanged (bool splineToolActive)
{
    if (splineToolActive && ! splineActiveSeen)
    {
        // Set before the switch below, so a spline event that arrives during the switch takes the
        // other branch and does not enter again.
        splineActiveSeen = true;
        turnMorphEditOff();
        // Uses setActiveTool rather than requestTool, which would do nothing while a switch is
        // marked as running.
        if (auto* coordinator = controller.getToolCoordinator(); coordinator != nullptr && coordinator->getCurrentTool() != EditingTool::Spline)
            coordinator->setActiveTool (EditingTool::Spline);
        refreshEditingModeUi();
    }
    else
    {
        splineActiveSeen = splineToolActive;
    }

    // Runs for every event, whichever branch was taken, so the button is usable exactly while the
    // last event reported the spline tool active.
    if (snapButton != nullptr)
        snapButton->setEnabled (splineToolActive);
}

// Morph editing belongs to the lane it was started on, so a new selection ends it before the
// buttons and layout follow.
void TransferFunctionPanel::onLaneSelectionChanged()
{
    turnMorphEditOff();

    const bool hasLane = controller.hasValidSelectedLane();
    if (oddSymmetryButton != nullptr)
    {
        oddSymmetryButton->setToggleState (selectedLaneOddSymmetry(), juce::dontSendNotification);
        oddSymmetryButton->setEnabled (hasLane);
    }

    // With no lane the mix is the curve to show. The flag stays on afterwards, so the next
    // selected lane also starts with the sum visible.
    if (! hasLane)
        showSumCurve = true;

    layOutForLaneSelection();
    refreshEditingModeUi();
}

//==============================================================================
// Curves and read-out

void TransferFunctionPanel::setMixCurve (const std::vector<juce::Point<double>>& points)
{
    // The points are stored even while the curve is hidden. An empty list is what hides it in the
    // visualizer, and that happens only with a lane selected and the sum switched off.
    mixCurve = points;
    if (visualizer == nullptr)
        return;
    if (! showSumCurve && controller.hasValidSelectedLane())
        visualizer->setMixCurve ({});
    else
        visualizer->setMixCurve (mixCurve);
}

void TransferFunctionPanel::setSelectedLaneCurve (const std::vector<juce::Point<double>>& points)
{
    if (visualizer != nullptr)
        visualizer->setLaneCurve (points);
}

// Takes a point in the visualizer's own coordinates. The right and bottom edges are outside: in a
// view 400 wide, x = 399.5 gives a text and x = 400 an empty string.
juce::String TransferFunctionPanel::hoverReadoutAt (juce::Point<float> p) const
{
    if (visualizer == nullptr)
        return {};
    if (p.x < 0.0f || p.y < 0.0f || p.x >= static_cast<float> (visualizer->getWidth()) || p.y >= static_cast<float> (visualizer->getHeight()))
        return {};
    return juce::String::formatted ("X: %.2f  Y: %.2f", visualizer->xToValue (p.x), visualizer->yToValue (p.y));
}

juce::String TransferFunctionPanel::getHoverReadoutText() const
{
    if (visualizer == nullptr)
        return {};
    // Asks for the pointer's current position instead of waiting for a mouse event. The null
    // source below means screen coordinates.
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    return hoverReadoutAt (visualizer->getLocalPoint (nullptr, mouse));
}

//==============================================================================
// Layout

juce::Rectangle<int> TransferFunctionPanel::getResizeHandleBounds() const
{
    return resizeHandle != nullptr ? resizeHandle->getBounds() : juce::Rectangle<int>();
}

// Places the children from the panel's size and the two current heights. The stacking comes from
// the order of the toFront calls: handle, visualizer, spline tool, then the Morph overlay on top,
// so the overlay gets the mouse before the tool beneath it.
void TransferFunctionPanel::resized()
{
    // The shadow is rebuilt only when the panel's size differs from the image's, so a layout that
    // merely moves the inner borders reuses it.
    if (shadowImage.getWidth() != getWidth() || shadowImage.getHeight() != getHeight())
        rebuildShadow();

    const auto placement = panel_layout::place (metrics(), getWidth(), getHeight(), mixerHeight, toolAreaHeight);

    if (laneMixerPanel != nullptr)
        laneMixerPanel->setBounds (placement.laneMixer);

    if (editorPanel != nullptr)
    {
        editorPanel->setVisible (placement.editorPanelVisible);
        // A hidden tool area keeps its last bounds instead of receiving a placement that does not
        // apply.
        if (placement.editorPanelVisible)
            editorPanel->setBounds (placement.editorPanel);
        placeEditorAreaOverlay();
    }

    if (resizeHandle != nullptr)
    {
        resizeHandle->setBounds (placement.handle);
        resizeHandle->setVisible (true);
        resizeHandle->toFront (false);
    }

    if (visualizer != nullptr)
    {
        visualizer->setBounds (placement.visualizer);
        visualizer->toFront (false);
    }

    // The spline tool is laid exactly over the visualizer, so both share one coordinate system.
    // This must follow the visualizer's setBounds, because the plot area is read from it.
    if (controller.hasValidSelectedLane() && activeTool() == EditingTool::Spline && toolCoordinator != nullptr && visualizer != nullptr)
    {
        if (auto* spline = toolCoordinator->getSplineTool())
        {
            spline->setBounds (visualizer->getBounds());
            // Passing true also asks for keyboard focus, unlike the calls for the handle and the
            // visualizer.
            spline->toFront (true);
            spline->setPlotArea (visualizer->getPlotBounds());
            const auto& vs = visualizer->getStyle();
            spline->setLogScale (vs.logScaleX != 0, vs.logScaleY != 0);
            // The radius grows with the display scale: 8 at scale 1, 16 at scale 2.
            spline->setHitRadius (8.0f * displayScale());
        }
    }

    // Last, so that the overlay takes the new visualizer bounds and ends up above the spline tool.
    updateMorphEditOverlay();
}

// Shows the overlay only when the spline tool is active, Morph editing is switched on and a lane
// is selected; if one of these is missing, it is hidden. It can be called at any time, since it
// works out the answer afresh.
void TransferFunctionPanel::updateMorphEditOverlay()
{
    if (morphEditTool == nullptr)
        return;

    if (activeTool() == EditingTool::Spline && morphEditActive && controller.hasValidSelectedLane())
    {
        if (visualizer != nullptr)
        {
            // Bounds, plot area, hit radius and log scales come from the same sources as the
            // spline tool's in resized, so a position means the same anchor in both.
            morphEditTool->setBounds (visualizer->getBounds());
            morphEditTool->setPlotArea (visualizer->getPlotBounds());
            morphEditTool->setHitRadius (8.0f * displayScale());
            const auto& vs = visualizer->getStyle();
            morphEditTool->setLogScale (vs.logScaleX != 0, vs.logScaleY != 0);
        }
        morphEditTool->setVisible (true);
        morphEditTool->toFront (true);
    }
    else
    {
        morphEditTool->setVisible (false);
    }
}

} // namespace transfer_function_editor
