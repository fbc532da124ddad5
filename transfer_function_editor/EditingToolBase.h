#pragma once

#include "transfer_function_editor/Snapshot.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "ui_core/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <set>

namespace transfer_function_editor
{

// What the spline tool reports of its interaction state; a receiver applies only the parts whose
// flag is set.
struct SplineStateUpdate
{
    enum Flags
    {
        primaryAnchor = 1,
        selection = 2,
        hoveredAnchor = 4,
        draggedAnchor = 8,
        marqueeRect = 16
    };

    int flags = 0;
    std::set<int> selectedIds;
    int primaryId = -1;
    int hoveredId = -1;
    int draggedId = -1;
    juce::Rectangle<float> marquee;
};

// The up and down arrows that step through presets in the preset and harmonic tools.
std::unique_ptr<ui_core::IconButton> makePreviousPresetButton();
std::unique_ptr<ui_core::IconButton> makeNextPresetButton();

} // namespace transfer_function_editor

// The base of every editing tool, the morph-edit overlay and the lane mixer panel: a component over
// the curve-editor controller that the tool coordinator (or the owning panel) activates and
// deactivates. activate may be called again on a tool that is already current, so an activation
// replaces whatever an earlier one set up.
class EditingToolBase : public juce::Component
{
public:
    using CurveEditorController = transfer_function_editor::Controllers::CurveEditorController;

    explicit EditingToolBase (CurveEditorController& controllerToUse) : controller (controllerToUse) {}
    ~EditingToolBase() override = default;

    // The snapshot is the controller's editing state captured just before.
    virtual void activate (const transfer_function_editor::Snapshot&) {}
    virtual void deactivate() {}
    virtual juce::String getStatusText() { return {}; }
    virtual void refreshTheme() {}

protected:
    CurveEditorController& controller;
    int tableSize = 16384;
    double xMin = -1.0;
    double xMax = 1.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditingToolBase)
};
