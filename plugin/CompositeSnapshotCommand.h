#pragma once

#include "plugin/StateSnapshot.h"

#include <juce_data_structures/juce_data_structures.h>

namespace plugin_undo
{

class UndoCoordinator;

/** A whole-state undo step: undo applies `before`, redo `after`. Created for a change that is
    already applied, so the first perform (the undo manager's own, at once) does nothing. */
class CompositeSnapshotCommand final : public juce::UndoableAction
{
public:
    CompositeSnapshotCommand (UndoCoordinator& coordinator, StateSnapshot before, StateSnapshot after, juce::String name);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override;

    const juce::String& getName() const noexcept { return name; }

    bool alreadyApplied = false;

private:
    UndoCoordinator* coordinator;
    StateSnapshot before;
    StateSnapshot after;
    juce::String name;
};

} // namespace plugin_undo
