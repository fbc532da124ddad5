/*
 * Undo steps for JUCE's undo manager: one kind runs a pair of callbacks, the other puts back whole
 * editor snapshots together with their preset path. A parameter edit is made first and then
 * wrapped in a step, so the manager's first perform repeats it harmlessly; a snapshot step can
 * instead be told to skip restoring on that first perform. Later performs are redos and do the
 * full work.
 */
#include "plugin/PluginSettingsCommands.h"

#include "plugin/UserGesture.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"

namespace Commands
{

PluginSettingsCommand::PluginSettingsCommand (juce::String actionName, Apply performFunction, Apply undoFunction)
    : name (std::move (actionName)),
      performFn (std::move (performFunction)),
      undoFn (std::move (undoFunction))
{
}

bool PluginSettingsCommand::perform()
{
    if (performFn)
        performFn (true);
    // A missing callback still counts as success: on false, JUCE's undo manager would discard the
    // step, or clear its history during an undo or redo.
    return true;
}

bool PluginSettingsCommand::undo()
{
    if (undoFn)
        undoFn (true);
    return true;
}

//==============================================================================
std::unique_ptr<juce::UndoableAction> setParameterAsUserEdit (juce::AudioProcessorParameter& parameter, float normalisedValue,
                                                              const juce::String& stepName)
{
    // Read before the edit, as this is where undo returns. From 0.2, a request for 0.52 that snaps
    // to 0.5 gives a step that undoes to 0.2 and redoes to 0.5.
    const float before = parameter.getValue();
    if (before == normalisedValue)
        return nullptr;

    // The step's callbacks hold the parameter by reference, so it must outlive the undo history.
    plugin_core::setAsUserGesture (parameter, normalisedValue);
    // The value the parameter took (it may snap), so that a redo lands where the edit did.
    const float after = parameter.getValue();
    // The undo manager's first perform finds the value in place and sends the host nothing.
    return std::make_unique<PluginSettingsCommand> (
        stepName,
        [&parameter, after] (bool) { plugin_core::setAsUserGesture (parameter, after); },
        [&parameter, before] (bool) { plugin_core::setAsUserGesture (parameter, before); });
}

//==============================================================================
PresetSnapshotCommand::PresetSnapshotCommand (Controller& owner,
                                              transfer_function_editor::Snapshot beforeState,
                                              transfer_function_editor::Snapshot afterState,
                                              juce::String beforePath,
                                              juce::String afterPath,
                                              std::function<void (const juce::String&)> nameChanged,
                                              bool skipFirst)
    : controller (&owner),
      before (std::move (beforeState)),
      after (std::move (afterState)),
      beforeName (std::move (beforePath)),
      afterName (std::move (afterPath)),
      onNameChanged (std::move (nameChanged)),
      skipFirstPerform (skipFirst)
{
}

bool PresetSnapshotCommand::perform()
{
    if (controller == nullptr)
        return false;

    if (skipFirstPerform)
    {
        // Cleared on first use, so that a redo after an undo restores the after state.
        skipFirstPerform = false;
        controller->setPresetSourcePath (afterName);
        if (onNameChanged)
            onNameChanged (afterName);
        return true;
    }

    apply (after, afterName);
    return true;
}

bool PresetSnapshotCommand::undo()
{
    if (controller == nullptr)
        return false;

    apply (before, beforeName);
    return true;
}

void PresetSnapshotCommand::apply (const transfer_function_editor::Snapshot& snapshot, const juce::String& path)
{
    controller->restoreSnapshot (snapshot, plugin_core::ApplyReason::UndoRedo);
    controller->setPresetSourcePath (path);
    // Called last, when the controller already has the snapshot and path.
    if (onNameChanged)
        onNameChanged (path);
}

} // namespace Commands
