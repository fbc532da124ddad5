/*
 * Checks two kinds of undoable command, mostly through a juce::UndoManager. One runs a callback to
 * apply a setting and another to revert it. The other moves the curve editor between two snapshots
 * captured around an edit and passes the matching preset path to a callback.
 */
#include <gtest/gtest.h>

#include "dsp_core/LaneMixer.h"
#include "plugin/PluginSettingsCommands.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"

TEST (PluginSettingsCommand, PerformAppliesTheNewValueAndUndoTheOld)
{
    int value = 1;
    juce::UndoManager undoManager;
    undoManager.beginNewTransaction ("Change Oversampling");
    // The undo manager takes ownership of the command and performs it at once, so value goes from
    // 1 to 3 here.
    undoManager.perform (new Commands::PluginSettingsCommand ("Change Oversampling", [&] (bool) { value = 3; }, [&] (bool) { value = 1; }));
    EXPECT_EQ (value, 3);
    EXPECT_EQ (undoManager.getUndoDescription(), "Change Oversampling");

    undoManager.undo();
    EXPECT_EQ (value, 1);
    undoManager.redo();
    EXPECT_EQ (value, 3);

    // Missing callbacks count as nothing to do, not as a failure.
    Commands::PluginSettingsCommand empty ("Nothing", {}, {});
    EXPECT_TRUE (empty.perform());
    EXPECT_TRUE (empty.undo());
    EXPECT_EQ (empty.getName(), "Nothing");
}

TEST (PresetSnapshotCommand, SwitchesEditingStateAndShownPresetPath)
{
    dsp_core::LaneMixer mixer;
    juce::UndoManager undoManager;
    transfer_function_editor::Controllers::CurveEditorController controller (mixer, &undoManager);
    controller.setPresetSourcePath ("/before.tfunc");
    const auto before = controller.captureSnapshot();

    // The edit is live before the command exists: ten lanes become nine between the two captures.
    mixer.removeLane (9);
    controller.setPresetSourcePath ("/after.tfunc");
    const auto after = controller.captureSnapshot();

    juce::StringArray shown;
    undoManager.beginNewTransaction ("Load Transfer Function: X");
    undoManager.perform (new Commands::PresetSnapshotCommand (controller, before, after, "/before.tfunc", "/after.tfunc",
                                                              [&] (const juce::String& path) { shown.add (path); }, true));
    EXPECT_EQ (mixer.numLanes, 9); // the first perform only reports the path
    EXPECT_EQ (shown, juce::StringArray ("/after.tfunc"));

    // Each perform, undo or redo adds one path, so shown[1] comes from this undo and shown[2] from
    // the redo.
    undoManager.undo();
    EXPECT_EQ (mixer.numLanes, 10);
    EXPECT_EQ (controller.getPresetSourcePath(), "/before.tfunc");
    EXPECT_EQ (shown[1], "/before.tfunc");

    undoManager.redo();
    EXPECT_EQ (mixer.numLanes, 9);
    EXPECT_EQ (controller.getPresetSourcePath(), "/after.tfunc");
    EXPECT_EQ (shown[2], "/after.tfunc");
}

TEST (PresetSnapshotCommand, FailsOnceItsControllerIsGone)
{
    dsp_core::LaneMixer mixer;
    auto controller = std::make_unique<transfer_function_editor::Controllers::CurveEditorController> (mixer, nullptr);
    const auto state = controller->captureSnapshot();
    Commands::PresetSnapshotCommand command (*controller, state, state, "a", "b", {}, false);
    // The command outlives its controller here, so both directions must report failure instead of
    // using it.
    controller.reset();
    EXPECT_FALSE (command.perform());
    EXPECT_FALSE (command.undo());
}
