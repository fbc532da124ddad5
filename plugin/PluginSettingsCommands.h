#pragma once

#include "transfer_function_editor/Snapshot.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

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
