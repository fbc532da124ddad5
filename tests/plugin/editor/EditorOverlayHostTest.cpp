// Overlays raised from inside the editor cover the editor only: in the Standalone app the editor
// sits in a window with a title bar and buttons, which must stay visible and usable.

#include "plugin/editor/EditorTestSupport.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/tools/EquationTool.h"
#include "ui_core/visualizer/WaveformVisualizer.h"
#include "ui_core/ErrorOverlayPanel.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace editor_overlay_host_test_cases {

namespace
{
using editor_test::pump;
using Tool = transfer_function_editor::EditingTool;

struct EditorOverlayHostTest : editor_test::EditorFixture
{
    // The window around the editor: a title bar of 30 px above it, as the Standalone app has.
    juce::Component window;

    void openInWindow()
    {
        open();
        window.setBounds (0, 0, editor->getWidth(), editor->getHeight() + 30);
        window.setVisible (true);
        window.addAndMakeVisible (*editor);
        editor->setTopLeftPosition (0, 30);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            window.removeChildComponent (editor.get());
        EditorFixture::TearDown();
    }
};
} // namespace

TEST_F (EditorOverlayHostTest, AnInvalidEquationsErrorCardCoversTheCurveDisplayOnly)
{
    openInWindow();
    controller().setSelectedLane (0);
    controller().setEditingToolForUser ((int) Tool::Equation, "Equation");
    pump (5);
    auto* tool = dynamic_cast<transfer_function_editor::EquationTool*> (coordinator().getActiveTool());
    ASSERT_NE (tool, nullptr);

    tool->getExpressionEditor().setText ("x*(", juce::dontSendNotification);
    tool->getExpressionEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    auto* overlay = tool->getErrorOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), editor.get());
    auto* display = editor->getTransferFunctionPanel()->getVisualizer();
    ASSERT_NE (display, nullptr);
    EXPECT_EQ (overlay->getBounds(), editor->getLocalArea (display, display->getLocalBounds()));
    EXPECT_EQ (window.getComponentAt (10, 10), &window) << "the title bar stays uncovered";
    const auto field = editor->getLocalArea (&tool->getExpressionEditor(), tool->getExpressionEditor().getLocalBounds());
    EXPECT_FALSE (overlay->getBounds().intersects (field)) << "the field with the refused text stays in sight";

    // The editor grows: the card follows the display.
    editor->setSize (editor->getWidth() + 60, editor->getHeight() + 40);
    EXPECT_EQ (overlay->getBounds(), editor->getLocalArea (display, display->getLocalBounds()));
}

} // namespace editor_overlay_host_test_cases
