/*
 * Drives the real editor's undo and redo buttons through two kinds of change, a paint stroke and a
 * preset load. Each test opens the editor, makes the change, then steps back and forward by
 * calling the buttons' onClick handlers. After each step it compares enabled states, tooltips or
 * the preset label, so the processor's undo history and what the editor shows must stay in step.
 */
#include "plugin/editor/EditorTestSupport.h"
#include "support/SyntheticMouse.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace editor_undo_state_test_cases {

using namespace editor_test;
using editor_test::pump; // a batched neighbour may bring another pump() into the global namespace
using transfer_function_editor::EditingTool;

TEST_F (EditorFixture, PaintStrokeEnablesUndoWithItsNameAndTheButtonsFollowUndoAndRedo)
{
    open();
    EXPECT_FALSE (editor->getUndoButton()->isEnabled());
    EXPECT_EQ (editor->getUndoButton()->getTooltip(), "Undo");
    EXPECT_EQ (editor->getRedoButton()->getTooltip(), "Redo");

    // The lane and the tool are chosen before the gesture, so that the drag over the plot is taken
    // as a paint stroke.
    controller().setSelectedLane (0);
    coordinator().requestTool (EditingTool::Paint);
    auto& visualizer = *editor->getTransferFunctionPanel()->getVisualizer();
    const auto plot = visualizer.getPlotBounds();
    // The gesture's points are fractions of the plot's width, so an empty plot would make the
    // stroke meaningless.
    ASSERT_FALSE (plot.isEmpty());
    {
        halvo_test::MouseGesture stroke (visualizer, { plot.getX() + plot.getWidth() * 0.3f, plot.getY() + 10.0f });
        // Starts at 30 % of the width and moves right in steps of 5 %, at a constant height 10
        // pixels below the plot's top. The many moves must still end up as one named undo step.
        for (float f = 0.35f; f < 0.7f; f += 0.05f)
            stroke.dragTo ({ plot.getX() + plot.getWidth() * f, plot.getY() + 10.0f });
        stroke.release();
    }
    ASSERT_EQ (undoNames (*processor).strings.getLast(), "Paint Stroke");
    EXPECT_TRUE (editor->getUndoButton()->isEnabled());
    EXPECT_EQ (editor->getUndoButton()->getTooltip(), "Undo: Paint Stroke");
    EXPECT_FALSE (editor->getRedoButton()->isEnabled());

    // The handler is called directly and no message loop runs before the checks, so the buttons
    // must be up to date by the time it returns.
    editor->getUndoButton()->onClick();
    EXPECT_EQ (editor->getRedoButton()->getTooltip(), "Redo: Paint Stroke");
    EXPECT_TRUE (editor->getRedoButton()->isEnabled());

    editor->getRedoButton()->onClick();
    EXPECT_EQ (editor->getUndoButton()->getTooltip(), "Undo: Paint Stroke");
    EXPECT_FALSE (editor->getRedoButton()->isEnabled());
    EXPECT_EQ (editor->getRedoButton()->getTooltip(), "Redo");
}

TEST_F (EditorFixture, UndoingAPresetLoadBringsThePresetStripBack)
{
    const auto file = preset_load_test::writeFile (processor->pluginPresets->userDirectory.getChildFile ("Warm Drive.plvpreset"),
                                                   preset_load_test::PresetLoadFixture::savePreset (*processor));
    open();
    ASSERT_EQ (presetLabel (*editor), "Init");

    ASSERT_TRUE (processor->pluginPresets->loadPreset (file));
    // Unlike the undo and redo below, the load is followed by a turn of the message loop before
    // the label is read.
    pump();
    EXPECT_EQ (presetLabel (*editor), "Warm Drive");
    EXPECT_EQ (editor->getUndoButton()->getTooltip(), "Undo: Load Plugin Preset: Warm Drive");

    editor->getUndoButton()->onClick();
    EXPECT_EQ (presetLabel (*editor), "Init");
    editor->getRedoButton()->onClick();
    EXPECT_EQ (presetLabel (*editor), "Warm Drive");
}

} // namespace editor_undo_state_test_cases
