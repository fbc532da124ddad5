#pragma once

#include "transfer_function_editor/EditingTool.h"

namespace transfer_function_editor
{

// What the curve-editor controller needs of the editor's tool coordinator: read and switch the
// active editing tool, and ask the active tool to rebuild its view of the selected lane. The
// editor's coordinator implements it; without one attached the controller runs headless.
class EditingToolCoordinator
{
public:
    virtual ~EditingToolCoordinator() = default;

    virtual EditingTool getCurrentTool() const = 0;

    // Guard that is set while a tool switch or refresh runs; switching and refreshing do nothing
    // while it is set. The controller sets it around its own switch to the Spline tool.
    virtual bool isSwitchingTool() const = 0;
    virtual void setSwitchingTool (bool switching) = 0;

    // Makes the tool active (nothing when it already is).
    virtual void setActiveTool (EditingTool tool) = 0;

    // The user's request for a tool: leaves the Spline tool properly, then switches.
    virtual void requestTool (EditingTool tool) = 0;

    // Re-activates the active tool with the current editing state.
    virtual void refreshActiveTool() = 0;
};

} // namespace transfer_function_editor
