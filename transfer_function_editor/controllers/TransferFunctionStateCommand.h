#pragma once

#include "transfer_function_editor/Snapshot.h"

#include <juce_data_structures/juce_data_structures.h>

namespace transfer_function_editor::Controllers
{

class CurveEditorController;

// One undo step of the curve editor: the whole editing state before and after an edit. Undo
// restores the one, redo the other, through the controller. The recorder sets skipNextPerform,
// because the edit is already applied when the command enters the undo manager.
class TransferFunctionStateCommand : public juce::UndoableAction
{
public:
    TransferFunctionStateCommand (CurveEditorController& controller, Snapshot before, Snapshot after, juce::String name);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return 1; }

    bool skipNextPerform = false;

private:
    // Weak, so a history that outlives its controller fails its steps instead of touching a
    // destroyed object (a failed undo makes the undo manager drop its history).
    juce::WeakReference<CurveEditorController> controller;
    Snapshot before;
    Snapshot after;
    juce::String name;
};

} // namespace transfer_function_editor::Controllers
