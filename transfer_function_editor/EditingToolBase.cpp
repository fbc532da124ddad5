/*
 * Gives the editing tools empty defaults for activation, deactivation, status text and theme
 * refresh, so a tool overrides just what it needs; the controller is held by reference and must
 * outlive the tool.
 */
#include "transfer_function_editor/EditingToolBase.h"

#include "transfer_function_editor/controllers/CurveEditorController.h"

namespace transfer_function_editor
{

EditingToolBase::EditingToolBase (Controllers::CurveEditorController& controllerToUse)
    : controller (controllerToUse)
{
}

EditingToolBase::~EditingToolBase() = default;

void EditingToolBase::activate (const Snapshot&) {}

void EditingToolBase::deactivate() {}

juce::String EditingToolBase::getStatusText() const
{
    return {};
}

void EditingToolBase::refreshTheme() {}

} // namespace transfer_function_editor
