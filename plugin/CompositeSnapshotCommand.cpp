/*
 * Swaps whole states by handing one of two stored snapshots to the coordinator, which is held by
 * raw pointer and so must outlive the command.
 */
#include "plugin/CompositeSnapshotCommand.h"

#include "plugin/UndoCoordinator.h"

#include <algorithm>

namespace plugin_undo
{

CompositeSnapshotCommand::CompositeSnapshotCommand (UndoCoordinator& owner, StateSnapshot beforeState,
                                                    StateSnapshot afterState, juce::String actionName)
    : coordinator (&owner),
      before (std::move (beforeState)),
      after (std::move (afterState)),
      name (std::move (actionName))
{
}

bool CompositeSnapshotCommand::perform()
{
    if (alreadyApplied)
    {
        // Cleared on use, so the next perform, a redo, does apply the snapshot.
        alreadyApplied = false;
        return true;
    }

    coordinator->applySnapshot (after);
    return true;
}

bool CompositeSnapshotCommand::undo()
{
    coordinator->applySnapshot (before);
    return true;
}

int CompositeSnapshotCommand::getSizeInUnits()
{
    // Three controllers in the after snapshot cost 3 units, none still costs 1; the before
    // snapshot is not counted.
    return std::max (1, static_cast<int> (after.controllers.size()));
}

} // namespace plugin_undo
