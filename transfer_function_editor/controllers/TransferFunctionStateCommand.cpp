/*
 * Moves the editor between two stored snapshots on behalf of the undo manager, reaching the
 * controller through a weak reference that is checked on each restore.
 */
#include "transfer_function_editor/controllers/TransferFunctionStateCommand.h"

#include "transfer_function_editor/controllers/CurveEditorController.h"

namespace transfer_function_editor::Controllers
{

TransferFunctionStateCommand::TransferFunctionStateCommand (CurveEditorController& owner, Snapshot beforeState, Snapshot afterState, juce::String actionName)
    : controller (&owner), before (std::move (beforeState)), after (std::move (afterState)), name (std::move (actionName))
{
}

bool TransferFunctionStateCommand::perform()
{
    if (skipNextPerform)
    {
        // The flag works once: the next perform() is a real redo and restores `after`. A skipped
        // call succeeds without looking at the controller.
        skipNextPerform = false;
        return true;
    }

    auto* target = controller.get();
    if (target == nullptr)
        return false;

    target->restoreSnapshot (after, plugin_core::ApplyReason::UndoRedo);
    return true;
}

bool TransferFunctionStateCommand::undo()
{
    auto* target = controller.get();
    if (target == nullptr)
        return false;

    target->restoreSnapshot (before, plugin_core::ApplyReason::UndoRedo);
    return true;
}

} // namespace transfer_function_editor::Controllers
