#pragma once

#include "transfer_function_editor/CallbackOverride.h"
#include "transfer_function_editor/EditingTool.h"
#include "ui_core/visualizer/SplineAnchorMarker.h"
#include "transfer_function_editor/SplineStateUpdate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace ui_core
{
class WaveformVisualizer;
}

namespace transfer_function_editor
{

namespace Controllers
{
class CurveEditorController;
}

struct Snapshot;
class EditingToolBase;
class EquationTool;
class HarmonicTool;
class PaintTool;
class PresetTool;
class SplineTool;

/**
    Owns the five editing tools, keeps exactly one of them active, and routes the visualizer's
    mouse: to the paint tool, to the spline tool, or into a drag of the Morph parameter. While the
    spline tool is active it also wires the spline tool's state into the visualizer's anchor
    display, and gives every hook back what it held when the spline tool is left.

    The controller holds a pointer to it and switches tools through it when a lane is selected,
    on a user's switch and after undo, redo and loads. Message thread only.
*/
class ToolCoordinator
{
public:
    ToolCoordinator (Controllers::CurveEditorController& controllerToUse, ui_core::WaveformVisualizer* visualizerToUse);
    virtual ~ToolCoordinator();

    ToolCoordinator (const ToolCoordinator&) = delete;
    ToolCoordinator& operator= (const ToolCoordinator&) = delete;

    // Set by the editor.
    std::function<void (EditingTool)> onToolChanged;
    std::function<void()> onMorphDragBegin;
    std::function<void (float)> onMorphDragDelta; // total change since the drag began
    std::function<void()> onMorphDragEnd;

    // Null for a value without a tool.
    EditingToolBase* getTool (EditingTool tool) const noexcept;
    EditingToolBase* getActiveTool() const noexcept { return getTool (activeTool); }
    EditingTool getCurrentTool() const noexcept { return activeTool; }

    PaintTool* getPaintTool() const noexcept { return paintTool.get(); }
    SplineTool* getSplineTool() const noexcept { return splineTool.get(); }
    EquationTool* getEquationTool() const noexcept { return equationTool.get(); }
    PresetTool* getPresetTool() const noexcept { return presetTool.get(); }
    HarmonicTool* getHarmonicTool() const noexcept { return harmonicTool.get(); }

    // Switches unconditionally (nothing when the tool is already active).
    virtual void setActiveTool (EditingTool tool);
    // The user's switch: leaving the spline tool finishes spline editing first. Ignored while a
    // switch is running.
    virtual void requestTool (EditingTool tool);
    // Activates the current tool again with the current editing state; ignored during a switch.
    virtual void refreshActiveTool();

    // The guard of requestTool and refreshActiveTool; the controller sets it around its own
    // switch to the spline tool.
    bool isSwitchingTool() const noexcept { return switching; }
    void setSwitchingTool (bool isSwitching) noexcept { switching = isSwitching; }

    // The spline tool's anchors for the visualizer; empty unless the spline tool is active.
    std::vector<SplineAnchorMarker> getSplineAnchorMarkers() const;

    // Every visualizer event except a right-button press, with its type name.
    void handleVisualizerMouseEvent (const juce::MouseEvent& e, const juce::String& type);

    // On behalf of the morph-edit overlay.
    void setMorphEditHighlight (int lane, int anchor, int partner);
    void setHoveredAnchorIndex (int anchorIndex);
    void setDraggedAnchorIndex (int anchorIndex);

    bool isMorphDragActive() const noexcept { return morphDragActive; }

    // The table sample the paint cursor reads at x01: the integer part of x01 x 16383, clamped.
    static int paintCursorSampleIndex (double x01) noexcept;

private:
    void deactivateCurrentTool();
    void showTool (EditingTool tool, const Snapshot& snapshot);
    void connectSplineTool();
    void disconnectSplineTool();
    void turnAnchorsOff();
    void applySplineState (const SplineStateUpdate& update);
    void updatePaintCursor (double x01, const juce::String& type);
    void routeMorphDrag (const juce::MouseEvent& e, const juce::String& type);
    int anchorIdAt (int anchorIndex) const;

    Controllers::CurveEditorController& controller;
    ui_core::WaveformVisualizer* visualizer = nullptr;

    std::unique_ptr<PaintTool> paintTool;
    std::unique_ptr<SplineTool> splineTool;
    std::unique_ptr<EquationTool> equationTool;
    std::unique_ptr<PresetTool> presetTool;
    std::unique_ptr<HarmonicTool> harmonicTool;

    EditingTool activeTool = EditingTool::Paint;
    bool switching = false;
    int hoveredAnchorId = -1;
    int draggedAnchorId = -1;
    bool morphDragActive = false;
    juce::Point<int> morphDragStart;
    int morphHighlightLane = -1;
    int morphHighlightAnchor = -1;
    int morphHighlightPartner = -1;

    using AnchorHook = void (int, juce::Point<double>);
    CallbackOverride<AnchorHook> anchorPressedOverride;
    CallbackOverride<AnchorHook> anchorDraggedOverride;
    CallbackOverride<AnchorHook> anchorReleasedOverride;
    CallbackOverride<void (const SplineStateUpdate&)> stateUpdateOverride;
};

} // namespace transfer_function_editor
