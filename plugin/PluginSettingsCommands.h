#pragma once

#include "transfer_function_editor/Snapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

namespace transfer_function_editor::Controllers
{
class CurveEditorController;
}

namespace Commands
{

/** One named settings change: perform applies the new value, undo the old one. */
class PluginSettingsCommand final : public juce::UndoableAction
{
public:
    using Apply = std::function<void (bool)>;

    PluginSettingsCommand (juce::String name, Apply performFn, Apply undoFn);

    bool perform() override;
    bool undo() override;

    const juce::String& getName() const noexcept { return name; }

private:
    juce::String name;
    Apply performFn;
    Apply undoFn;
};

/**
    Sets a host parameter to a normalised value as one user gesture, for an edit whose undo step
    is recorded elsewhere, and returns the step's share for the parameter: already applied, it
    moves the parameter back and forth, each time as a user gesture. It holds the parameter, no
    view, so it works in a history that outlives every editor. Null when nothing changed.
*/
std::unique_ptr<juce::UndoableAction> setParameterAsUserEdit (juce::AudioProcessorParameter& parameter, float normalisedValue,
                                                              const juce::String& stepName);

/**
    A transfer-function preset load as one undo step: the controller switches between its
    editing states before and after the load, and the preset path shown follows.
*/
class PresetSnapshotCommand final : public juce::UndoableAction
{
public:
    using Controller = transfer_function_editor::Controllers::CurveEditorController;

    PresetSnapshotCommand (Controller& controller,
                           transfer_function_editor::Snapshot before,
                           transfer_function_editor::Snapshot after,
                           juce::String beforeName,
                           juce::String afterName,
                           std::function<void (const juce::String&)> onNameChanged,
                           bool skipFirstPerform);

    bool perform() override;
    bool undo() override;

private:
    void apply (const transfer_function_editor::Snapshot& snapshot, const juce::String& path);

    // Weak: a history that outlives its controller fails its steps instead of touching it.
    juce::WeakReference<Controller> controller;
    transfer_function_editor::Snapshot before;
    transfer_function_editor::Snapshot after;
    juce::String beforeName;
    juce::String afterName;
    std::function<void (const juce::String&)> onNameChanged;
    bool skipFirstPerform;
};

} // namespace Commands
