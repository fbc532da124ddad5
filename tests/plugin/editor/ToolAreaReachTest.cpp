// The tool area (mode buttons and the active tool's controls) stays on screen whatever the resize
// handle, the editor's size and the mixer mode do.

#include "plugin/editor/EditorLayout.h"
#include "plugin/editor/EditorTestSupport.h"
#include "support/SyntheticMouse.h"
#include "transfer_function_editor/PanelResizeHandle.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_core/visualizer/WaveformVisualizer.h"
#include "ui_panels/EditorPanel.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace tool_area_reach_test_cases {

namespace
{
using editor_test::pump;
using Tool = transfer_function_editor::EditingTool;
using Mode = dsp_core::LaneMixer::MixerMode;

struct ToolAreaReachTest : editor_test::EditorFixture
{
    transfer_function_editor::TransferFunctionPanel& panel() { return *editor->getTransferFunctionPanel(); }

    void settle()
    {
        pump (5);
        for (int i = 0; i < 20 && panel().isAnimating(); ++i)
            panel().stepAnimation();
    }

    transfer_function_editor::PanelResizeHandle& handle()
    {
        for (auto* child : panel().getChildren())
            if (auto* h = dynamic_cast<transfer_function_editor::PanelResizeHandle*> (child))
                return *h;
        throw std::runtime_error ("no resize handle");
    }

    // A press on the handle's middle, a drag in steps to dy, a release: as a hand moves it.
    void dragHandle (int dy)
    {
        auto& h = handle();
        const auto start = h.getLocalBounds().getCentre().toFloat();
        halvo_test::MouseGesture gesture (h, start);
        for (int step = 1; step <= 10; ++step)
            gesture.dragTo (start + juce::Point<float> (0.0f, (float) dy * (float) step / 10.0f));
        gesture.release();
        pump (5);
    }

    // Visible itself and every parent up to the editor (the editor has no window here).
    bool shownInEditor (const juce::Component* c) const
    {
        for (; c != nullptr && c != editor.get(); c = c->getParentComponent())
            if (! c->isVisible())
                return false;
        return c == editor.get();
    }

    // The tool area's height in the default layout of a newly opened editor.
    int fullHeight = 0;

    // Every control of the tool area lies fully inside the editor and clear of the handle and
    // the visualizer below it.
    void expectToolControlsOnScreen (const std::string& where)
    {
        SCOPED_TRACE (where);
        auto* tools = panel().getEditorPanel();
        ASSERT_NE (tools, nullptr);
        ASSERT_TRUE (shownInEditor (tools)) << "the tool area vanished";

        const auto inEditor = [this] (const juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); };
        const auto area = inEditor (*tools);
        EXPECT_TRUE (editor->getLocalBounds().contains (area)) << area.toString();
        EXPECT_GE (tools->getHeight(), fullHeight) << "squeezed below its own height";
        const auto handleArea = editor->getLocalArea (&panel(), panel().getResizeHandleBounds());
        EXPECT_LE (area.getBottom(), handleArea.getY());

        int buttons = 0;
        for (auto* child : tools->getChildren())
        {
            if (! child->isVisible())
                continue;
            ++buttons;
            const auto bounds = inEditor (*child);
            EXPECT_FALSE (bounds.isEmpty()) << child->getName();
            EXPECT_TRUE (area.contains (bounds)) << child->getName() << " " << bounds.toString();
        }
        EXPECT_GE (buttons, 5) << "the five mode buttons at least";
        if (auto* content = tools->getContentComponent())
            EXPECT_TRUE (shownInEditor (content) && ! content->getBounds().isEmpty()) << "the tool's own controls";
    }
};
} // namespace

TEST_F (ToolAreaReachTest, TheHandleDraggedToEitherEndKeepsTheToolAreaAtTheSmallestAndLargestSizes)
{
    open();
    controller().setSelectedLane (0);
    settle();
    ASSERT_TRUE (shownInEditor (panel().getEditorPanel()));
    fullHeight = panel().getEditorPanel()->getHeight();
    ASSERT_GT (fullHeight, 30);

    for (const auto size : { juce::Point<int> (editor_layout::minimumWidth, editor_layout::minimumHeight),
                             juce::Point<int> (editor_layout::maximumWidth, editor_layout::maximumHeight) })
    {
        editor->setSize (size.x, size.y);
        for (const auto mode : { Mode::Blend, Mode::Scan, Mode::Series })
        {
            processor->setMixerMode (mode);
            settle();
            for (const auto tool : { Tool::Harmonic, Tool::Equation, Tool::Preset, Tool::Paint })
            {
                controller().setSelectedLane (0);
                controller().setEditingToolForUser ((int) tool, "Switch");
                settle();

                const auto where = size.toString().toStdString() + " mode " + std::to_string ((int) mode) + " tool "
                                   + std::to_string ((int) tool);
                expectToolControlsOnScreen (where + " before dragging");
                dragHandle (+3000);
                expectToolControlsOnScreen (where + " handle dragged to the bottom");
                dragHandle (-3000);
                expectToolControlsOnScreen (where + " handle dragged to the top");
                dragHandle (+3000);

                // A resize after the drag (the editor shrinks under a tall mixer) keeps it too.
                editor->setSize (editor_layout::minimumWidth, editor_layout::minimumHeight);
                expectToolControlsOnScreen (where + " shrunk after the drag");
                editor->setSize (size.x, size.y);
            }
        }
    }
}

TEST_F (ToolAreaReachTest, TheVisualizerStartsRightUnderTheHandleWithNoEmptyBand)
{
    open();
    for (const bool laneSelected : { false, true })
    {
        controller().setSelectedLane (laneSelected ? 0 : -1);
        settle();
        for (const auto size : { juce::Point<int> (editor_layout::minimumWidth, editor_layout::minimumHeight),
                                 juce::Point<int> (editor_layout::maximumWidth, editor_layout::maximumHeight) })
        {
            editor->setSize (size.x, size.y);
            auto* visualizer = panel().getVisualizer();
            ASSERT_NE (visualizer, nullptr);
            EXPECT_EQ (visualizer->getY(), panel().getResizeHandleBounds().getBottom()) << size.toString() << " " << laneSelected;
        }
    }
}

} // namespace tool_area_reach_test_cases
