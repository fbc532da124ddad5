#include "transfer_function_editor/EditingToolBase.h"

#include <gtest/gtest.h>

namespace
{

using transfer_function_editor::Controllers::CurveEditorController;

struct BareTool : EditingToolBase
{
    using EditingToolBase::EditingToolBase;
};

TEST (EditingToolBase, ToolWithoutOverridesActivatesWithoutEffectAndHasNoStatus)
{
    dsp_core::LaneMixer mixer;
    juce::UndoManager undo;
    CurveEditorController controller (mixer, &undo);
    BareTool tool (controller);

    const auto before = controller.captureSnapshot();
    tool.activate (before);
    tool.refreshTheme();
    tool.deactivate();

    EXPECT_TRUE (tool.getStatusText().isEmpty());
    EXPECT_EQ (controller.captureSnapshot(), before);
    EXPECT_FALSE (undo.canUndo());
}

TEST (EditingToolBase, StepperButtonsCarryNameTooltipAndIcon)
{
    const auto previous = transfer_function_editor::makePreviousPresetButton();
    const auto next = transfer_function_editor::makeNextPresetButton();

    EXPECT_EQ (previous->getName(), "previous preset");
    EXPECT_EQ (previous->getTooltip(), "Previous preset");
    EXPECT_TRUE (previous->hasIcon());
    EXPECT_EQ (next->getName(), "next preset");
    EXPECT_EQ (next->getTooltip(), "Next preset");
    EXPECT_TRUE (next->hasIcon());
}

} // namespace
