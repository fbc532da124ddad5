#pragma once

#include "transfer_function_editor/EditingTool.h"
#include "transfer_function_editor/Snapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace transfer_function_editor
{

namespace Controllers
{
class CurveEditorController;
}

// Common base of the editing tools, the morph-edit overlay and the lane mixer panel. The tool
// coordinator makes exactly one tool current through activate / deactivate; activate may come
// again on the current tool (a refresh after undo, redo, a lane change or a load), so each tool's
// activate must leave it in the same state whether or not it was current before.
class EditingToolBase : public juce::Component
{
public:
    explicit EditingToolBase (Controllers::CurveEditorController& controllerToUse);
    ~EditingToolBase() override;

    // `before` is the controller's editing state captured just before the call.
    virtual void activate (const Snapshot& before);
    // Ends whatever gesture is still open (each tool decides whether to commit it under its own
    // name or to cancel it), so no transaction survives the switch.
    virtual void deactivate();
    virtual juce::String getStatusText() const;
    virtual void refreshTheme();

protected:
    Controllers::CurveEditorController& controller;
    int tableSize = 16384;
    double xMin = -1.0;
    double xMax = 1.0;

    JUCE_DECLARE_NON_COPYABLE (EditingToolBase)
};

} // namespace transfer_function_editor
