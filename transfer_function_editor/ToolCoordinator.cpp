/*
 * Owns the editing tools and moves control between them. A switch captures the editing state,
 * closes the old tool, records the new one and activates it with that captured state; callers
 * guard against nested switches with the shared switching flag. While the spline tool is active,
 * its state reports are turned into highlights on the visualizer, and the ids last highlighted are
 * remembered so that they can be switched off again. Mouse events go to the paint or spline tool
 * when a lane is selected, and otherwise feed the Morph drag.
 */
#include "transfer_function_editor/ToolCoordinator.h"

#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "transfer_function_editor/tools/EquationTool.h"
#include "transfer_function_editor/tools/HarmonicTool.h"
#include "transfer_function_editor/tools/PaintTool.h"
#include "transfer_function_editor/tools/PresetTool.h"
#include "transfer_function_editor/tools/SplineTool.h"
#include "ui_core/visualizer/SplineAnchor.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor
{

namespace
{
    // The last index of a table of 16384 samples, the default size in TableConfig.
    constexpr int lastTableIndex = 16383;

    // Restores a flag on every way out of a scope, exceptions included.
    struct ScopedFlag
    {
        // The old value is saved before the flag is raised. The guard holds a reference, so the
        // bool must outlive it.
        explicit ScopedFlag (bool& f) : flag (f), previous (f) { flag = true; }
        // Puts back the earlier value rather than false, so a guard inside an already guarded
        // scope does not end the outer guard early.
        ~ScopedFlag() { flag = previous; }
        bool& flag;
        bool previous;
    };
} // namespace

// Paint is activated by hand because activeTool already starts as Paint, and setActiveTool would
// return at once. onToolChanged does not fire for this first activation.
ToolCoordinator::ToolCoordinator (Controllers::CurveEditorController& controllerToUse, ui_core::WaveformVisualizer* visualizerToUse)
    : controller (controllerToUse),
      visualizer (visualizerToUse)
{
    paintTool = std::make_unique<PaintTool> (controller);
    splineTool = std::make_unique<SplineTool> (controller);
    equationTool = std::make_unique<EquationTool> (controller);
    equationTool->setErrorArea (visualizer); // an invalid expression's card covers the curves only
    presetTool = std::make_unique<PresetTool> (controller);
    harmonicTool = std::make_unique<HarmonicTool> (controller);

    const auto snapshot = controller.captureSnapshot();
    turnAnchorsOff();
    paintTool->activate (snapshot);
    paintTool->setVisible (true);
}

ToolCoordinator::~ToolCoordinator()
{
    // The active tool is closed first, while its hooks, the visualizer and the other tools still
    // exist.
    if (getActiveTool() != nullptr)
        deactivateCurrentTool();

    // The hooks are given back before the tools go: stateUpdateOverride was installed on a
    // callback that belongs to splineTool.
    anchorPressedOverride.reset();
    anchorDraggedOverride.reset();
    anchorReleasedOverride.reset();
    stateUpdateOverride.reset();

    harmonicTool.reset();
    presetTool.reset();
    equationTool.reset();
    splineTool.reset();
    paintTool.reset();

    // A controller that outlives its coordinator must not call into a destroyed one.
    if (controller.getToolCoordinator() == this)
        controller.setToolCoordinator (nullptr);
}

// The pointer is borrowed; the coordinator keeps ownership, so it must not be used after the
// coordinator is gone.
EditingToolBase* ToolCoordinator::getTool (EditingTool tool) const noexcept
{
    switch (tool)
    {
        case EditingTool::Paint: return paintTool.get();
        case EditingTool::Harmonic: return harmonicTool.get();
        case EditingTool::Spline: return splineTool.get();
        case EditingTool::Equation: return equationTool.get();
        case EditingTool::Preset: return presetTool.get();
        default: return nullptr;
    }
}

//==============================================================================
void ToolCoordinator::turnAnchorsOff()
{
    if (visualizer != nullptr && visualizer->getAnchorMode() != 0)
        visualizer->setAnchorMode (0);
}

// Needs a non-null active tool, which callers check, and must run before activeTool changes, since
// it finds the tool to close through that field.
void ToolCoordinator::deactivateCurrentTool()
{
    auto* tool = getActiveTool();
    tool->deactivate();
    tool->setVisible (false);

    // Disconnecting comes after deactivate, so a state update sent while the tool closes still
    // reaches the visualizer.
    if (activeTool == EditingTool::Spline)
        disconnectSplineTool();
}

// The tool must exist. The spline hooks are connected before activate, so updates sent during
// activation are already drawn. Without a visualizer the spline tool still runs, just unconnected.
void ToolCoordinator::showTool (EditingTool tool, const Snapshot& snapshot)
{
    if (tool == EditingTool::Spline && visualizer != nullptr)
        connectSplineTool();
    else
        turnAnchorsOff();

    auto* toolObject = getTool (tool);
    toolObject->activate (snapshot);
    toolObject->setVisible (true);
}

void ToolCoordinator::setActiveTool (EditingTool tool)
{
    if (tool == activeTool)
        return;

    // Captured before the old tool is closed, so the new tool starts from the state as it was at
    // the moment of the switch.
    const auto snapshot = controller.captureSnapshot();

    if (getActiveTool() != nullptr)
        deactivateCurrentTool();

    // Changed between closing and showing: the old tool is closed under its own value, and code
    // called from the new tool's activate already sees the new one.
    activeTool = tool;

    if (getTool (tool) != nullptr)
        showTool (tool, snapshot);

    // Reported last, when the new tool is active. Under requestTool the switching flag is still
    // set here, so a further requestTool from the listener is ignored.
    if (onToolChanged)
        onToolChanged (tool);
}

void ToolCoordinator::requestTool (EditingTool tool)
{
    if (switching)
        return;
    // Blocks requests that arrive during the switch. setActiveTool does not test the flag, so a
    // direct call to it still goes through.
    ScopedFlag guard (switching);

    // Spline editing is finished while the spline tool is still the active one, before
    // setActiveTool captures its snapshot.
    if (activeTool == EditingTool::Spline && tool != EditingTool::Spline)
        controller.finishSplineEditing();

    setActiveTool (tool);
}

void ToolCoordinator::refreshActiveTool()
{
    if (switching)
        return;
    ScopedFlag guard (switching);

    // Activates without deactivating first, so a tool's activate has to cope with being called
    // again while active. For the spline tool this also installs the hooks again.
    if (getActiveTool() != nullptr)
        showTool (activeTool, controller.captureSnapshot());
}

//==============================================================================
void ToolCoordinator::connectSplineTool()
{
    if (visualizer->getAnchorMode() != 1)
        visualizer->setAnchorMode (1);

    // While the spline tool is active only it edits anchors; the handles just show them.
    const auto ignore = [] (int, juce::Point<double>) {};
    anchorPressedOverride.install (visualizer->onAnchorPressed, ignore);
    anchorDraggedOverride.install (visualizer->onAnchorDragged, ignore);
    anchorReleasedOverride.install (visualizer->onAnchorReleased, ignore);

    if (splineTool != nullptr)
        stateUpdateOverride.install (splineTool->onStateUpdate, [this] (const SplineStateUpdate& u) { applySplineState (u); });
}

void ToolCoordinator::disconnectSplineTool()
{
    if (visualizer == nullptr)
        return;

    turnAnchorsOff();
    anchorPressedOverride.reset();
    anchorDraggedOverride.reset();
    anchorReleasedOverride.reset();
    stateUpdateOverride.reset();
    visualizer->clearSelectionRect();
    // Forgotten here so that the next spline session does not try to clear a highlight on an id
    // from this one.
    hoveredAnchorId = draggedAnchorId = -1;
}

// For hover and drag the old id is switched off before the new one is switched on: going from 3 to
// 5 clears 3, then marks 5, and -1 only clears.
void ToolCoordinator::applySplineState (const SplineStateUpdate& u)
{
    if (visualizer == nullptr)
        return;

    if (u.has (SplineStateUpdate::hoveredFlag))
    {
        if (hoveredAnchorId >= 0)
            visualizer->setAnchorHovered (hoveredAnchorId, false);
        if (u.hoveredId >= 0)
            visualizer->setAnchorHovered (u.hoveredId, true);
        hoveredAnchorId = u.hoveredId;
    }

    if (u.has (SplineStateUpdate::draggedFlag))
    {
        if (draggedAnchorId >= 0)
            visualizer->setAnchorDragged (draggedAnchorId, false);
        if (u.draggedId >= 0)
            visualizer->setAnchorDragged (u.draggedId, true);
        draggedAnchorId = u.draggedId;
    }

    if (u.has (SplineStateUpdate::selectionFlag))
        if (auto* overlay = visualizer->getAnchorCollection())
            overlay->setSelectedAnchors (u.selectedIds);

    if (u.has (SplineStateUpdate::marqueeFlag))
    {
        // A rectangle with no width or no height counts as no marquee and removes the one on
        // display.
        if (u.marquee.getWidth() > 0.0f && u.marquee.getHeight() > 0.0f)
            visualizer->setSelectionRect (u.marquee);
        else
            visualizer->clearSelectionRect();
    }
}

std::vector<SplineAnchorMarker> ToolCoordinator::getSplineAnchorMarkers() const
{
    std::vector<SplineAnchorMarker> markers;
    if (activeTool != EditingTool::Spline || splineTool == nullptr)
        return markers;

    const auto& anchors = splineTool->getAnchors();
    const auto& ids = splineTool->getAnchorIds();
    // The highlight is matched by lane and then by anchor index, not by anchor id.
    const bool highlightThisLane = morphHighlightLane >= 0 && morphHighlightLane == controller.getSelectedLane();

    markers.reserve (anchors.size());
    for (size_t i = 0; i < anchors.size(); ++i)
    {
        const auto& a = anchors[i];
        SplineAnchorMarker m;
        m.anchorId = i < ids.size() ? ids[i] : -1;
        // Maps the curve range -1 to 1 onto 0 to 1, so x = 0.5 becomes 0.75.
        m.x01 = (a.x + 1.0) / 2.0;
        m.y01 = (a.y + 1.0) / 2.0;
        // Within 0.001 of either end counts as an endpoint: 0.9995 does, 0.998 does not.
        m.isEndpoint = std::abs (a.x + 1.0) < 0.001 || std::abs (a.x - 1.0) < 0.001;
        m.hasGesture = a.gesture.size() >= 2;
        m.morphHighlighted = highlightThisLane && ((int) i == morphHighlightAnchor || (int) i == morphHighlightPartner);
        markers.push_back (m);
    }
    return markers;
}

//==============================================================================
void ToolCoordinator::handleVisualizerMouseEvent (const juce::MouseEvent& e, const juce::String& type)
{
    const bool laneSelected = controller.hasValidSelectedLane();

    if (laneSelected && activeTool == EditingTool::Paint && paintTool != nullptr)
    {
        // The paint position needs the visualizer's mapping; without one there is nothing to map.
        if (visualizer == nullptr)
            return;
        paintTool->handleVisualizerMouse (e, type, *visualizer);
        // The cursor follows after the tool has handled the event, so a change already made to the
        // table shows in the dot.
        updatePaintCursor (paintPositionOf (e, *visualizer).x, type);
        return;
    }

    if (laneSelected && activeTool == EditingTool::Spline && splineTool != nullptr)
    {
        if (type == "mouseDown")
            splineTool->mouseDown (e);
        else if (type == "mouseDrag")
            splineTool->mouseDrag (e);
        else if (type == "mouseUp")
            splineTool->mouseUp (e);
        else if (type == "mouseDoubleClick")
            splineTool->mouseDoubleClick (e);
        // Other event types, such as moves, end here too and never start a Morph drag.
        return;
    }

    routeMorphDrag (e, type);
}

void ToolCoordinator::routeMorphDrag (const juce::MouseEvent& e, const juce::String& type)
{
    if (type == "mouseDown")
    {
        morphDragStart = { e.x, e.y };
        morphDragActive = true;
        if (onMorphDragBegin)
            onMorphDragBegin();
    }
    else if (type == "mouseDrag")
    {
        if (morphDragActive && onMorphDragDelta)
        {
            // The distance is measured from the press, not from the last event. With a height of
            // 400, 30 pixels right and 50 up give 80 / 400 = 0.2. The minimum of 1 avoids a
            // division by zero.
            const int height = visualizer != nullptr ? visualizer->getHeight() : 0;
            // Right and up both raise Morph; the visualizer's full height is a change of 1.
            const float delta = ((float) (e.x - morphDragStart.x) + (float) (morphDragStart.y - e.y)) / (float) std::max (height, 1);
            onMorphDragDelta (delta);
        }
    }
    else if (type == "mouseUp")
    {
        if (morphDragActive)
        {
            // Cleared before the callback, so isMorphDragActive already answers false inside it.
            morphDragActive = false;
            if (onMorphDragEnd)
                onMorphDragEnd();
        }
    }
}

int ToolCoordinator::paintCursorSampleIndex (double x01) noexcept
{
    if (! (x01 > 0.0))
        return 0; // NaN too
    // Clamped before the cast, so a huge x01 cannot overflow the int. For example 0.5 gives 8191.5
    // and so sample 8191, and 1.2 gives 16383.
    return (int) std::min (x01 * lastTableIndex, (double) lastTableIndex);
}

void ToolCoordinator::updatePaintCursor (double x01, const juce::String& type)
{
    if (visualizer == nullptr)
        return;

    const bool nonStandardBrush = controller.getBrushSettings().brushType != Services::BrushType::Standard;

    if (type == "mouseExit")
    {
        visualizer->hidePaintCursor();
        if (nonStandardBrush)
            visualizer->setBrushOutlineVisible (false);
        return;
    }

    // The dot follows the lane's curve at the pointer's x: one table read.
    const int index = paintCursorSampleIndex (x01);
    // Stays 0 without a valid lane or when the table is too short, which puts the dot at half
    // height.
    double value = 0.0;
    const auto& mixer = controller.getLaneMixer();
    if (const int lane = controller.getSelectedLane(); mixer.isValidLaneIndex (lane))
    {
        const auto& table = mixer.lanes[(size_t) lane].table;
        if (index < (int) table.size())
            value = table[(size_t) index];
    }

    visualizer->showPaintCursor (x01, (value + 1.0) / 2.0);
    visualizer->setBrushOutlineVisible (nonStandardBrush);
}

//==============================================================================
void ToolCoordinator::setMorphEditHighlight (int lane, int anchor, int partner)
{
    // A negative lane or anchor clears the whole highlight; a negative partner is allowed and
    // simply matches no anchor.
    if (lane >= 0 && anchor >= 0)
    {
        morphHighlightLane = lane;
        morphHighlightAnchor = anchor;
        morphHighlightPartner = partner;
    }
    else
    {
        morphHighlightLane = morphHighlightAnchor = morphHighlightPartner = -1;
    }
}

// Turns an index into the id the visualizer works with. An index past the end gives -1, which
// callers treat as no anchor.
int ToolCoordinator::anchorIdAt (int anchorIndex) const
{
    if (splineTool == nullptr || anchorIndex < 0)
        return -1;
    const auto& ids = splineTool->getAnchorIds();
    return anchorIndex < (int) ids.size() ? ids[(size_t) anchorIndex] : -1;
}

// Shares hoveredAnchorId with applySplineState, so whichever reports next switches off the
// highlight the other left. An unknown index just clears it.
void ToolCoordinator::setHoveredAnchorIndex (int anchorIndex)
{
    if (visualizer == nullptr)
        return;
    const int id = anchorIdAt (anchorIndex);
    if (id == hoveredAnchorId)
        return;
    if (hoveredAnchorId >= 0)
        visualizer->setAnchorHovered (hoveredAnchorId, false);
    if (id >= 0)
        visualizer->setAnchorHovered (id, true);
    hoveredAnchorId = id;
}

// Works as setHoveredAnchorIndex does, with the dragged id that applySplineState also keeps.
void ToolCoordinator::setDraggedAnchorIndex (int anchorIndex)
{
    if (visualizer == nullptr)
        return;
    const int id = anchorIdAt (anchorIndex);
    if (id == draggedAnchorId)
        return;
    if (draggedAnchorId >= 0)
        visualizer->setAnchorDragged (draggedAnchorId, false);
    if (id >= 0)
        visualizer->setAnchorDragged (id, true);
    draggedAnchorId = id;
}

} // namespace transfer_function_editor
