/*
 * Checks that the editor's panels, the processor's state and the undo history follow each other in
 * both directions. A test acts on one side, by a mouse gesture, a control's callback, a parameter
 * or an undo, and reads the result on the other. The fixture opens an editor before the test body
 * runs, and some tests close it and open the next one to see what the processor kept. Where a
 * control follows its value through the message loop, the test delivers the waiting messages
 * before it looks.
 */
#include "dsp_core/RealtimeAsyncDelivery.h"
#include "plugin/editor/EditorTestSupport.h"
#include "support/ComponentRendering.h"
#include "support/SyntheticMouse.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "transfer_function_editor/tools/PresetTool.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace editor_panel_wiring_test_cases {

using namespace editor_test;
using editor_test::pump; // a batched neighbour may bring another pump() into the global namespace
using transfer_function_editor::EditingTool;

namespace
{
// Counts the host gestures of one parameter.
struct GestureCounter : juce::AudioProcessorListener
{
    // Registers itself for exactly its own lifetime, so the processor it refers to has to outlive
    // it; as a local in a test body it does.
    GestureCounter (juce::AudioProcessor& p, int index) : processor (p), parameterIndex (index) { processor.addListener (this); }
    ~GestureCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins += index == parameterIndex; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends += index == parameterIndex; }

    juce::AudioProcessor& processor;
    int parameterIndex;
    int begins = 0, ends = 0;
};
} // namespace

struct EditorPanelWiringTest : EditorFixture
{
    void SetUp() override { open(); }

    juce::RangedAudioParameter& morph() { return *processor->parameters.getParameter ("morph"); }
    // Looks the panel up through the current editor at each call; a reference to it should not be
    // kept across close() and open().
    LaneMixerPanel& mixerPanel() { return *editor->getTransferFunctionPanel()->getLaneMixerPanel(); }
    ui_core::WaveformVisualizer& visualizer() { return *editor->getTransferFunctionPanel()->getVisualizer(); }
};

TEST_F (EditorPanelWiringTest, TheEditingToolIsSavedOnEveryChangeAndRestoredByTheNextEditor)
{
    controller().setSelectedLane (0);
    // From the second round on, the tool asked for differs from the one just restored, so the
    // request is a real change.
    for (auto tool : { EditingTool::Equation, EditingTool::Spline, EditingTool::Preset, EditingTool::Paint })
    {
        SCOPED_TRACE ((int) tool);
        coordinator().requestTool (tool);
        EXPECT_EQ (processor->editingMode, (int) tool);

        close();
        open();
        EXPECT_EQ (coordinator().getCurrentTool(), tool);
        EXPECT_EQ (processor->editingMode, (int) tool);
        if (tool == EditingTool::Preset)
            EXPECT_TRUE (coordinator().getPresetTool()->onSave) << "a restored Preset tool works at once";
        controller().setSelectedLane (0);
    }

    // A stored value no tool has opens a valid tool and leaves the stored value alone.
    close();
    // Written between close() and open(), so the value can reach the editor only by being read at
    // opening.
    processor->editingMode = 17;
    open();
    EXPECT_EQ (coordinator().getCurrentTool(), EditingTool::Preset);
    EXPECT_EQ (processor->editingMode, 17);
}

TEST_F (EditorPanelWiringTest, TheVisualizerIsFedAtOpeningAndAfterEveryRender)
{
    auto& shown = visualizer();
    const auto fed = halvo_test::renderComponent (shown);
    // An empty curve gives the picture to compare with: both the opening and the later render have
    // to differ from it.
    editor->getTransferFunctionPanel()->setMixCurve ({});
    const auto cleared = halvo_test::renderComponent (shown);
    EXPECT_TRUE (halvo_test::imagesDiffer (fed, cleared)) << "the opening fed a mix curve";

    processor->transferFunction->renderSynchronously();
    EXPECT_TRUE (halvo_test::imagesDiffer (halvo_test::renderComponent (shown), cleared)) << "the render fed it again";

    // The lane trace follows the selected lane, and goes with the selection.
    controller().setSelectedLane (1);
    EXPECT_EQ (processor->transferFunction->selectedLaneIndex, 1);
    controller().setSelectedLane (-1);
    EXPECT_EQ (processor->transferFunction->selectedLaneIndex, -1);
}

TEST_F (EditorPanelWiringTest, AVisualizerMorphDragIsOneClampedHostGestureWithoutUndo)
{
    morph().setValueNotifyingHost (0.5f);
    GestureCounter gestures (*processor, morph().getParameterIndex());
    const auto steps = undoNames (*processor).size();
    const float height = (float) visualizer().getHeight();
    ASSERT_GT (height, 0.0f);

    struct Case
    {
        // Length of the drag in heights of the visualizer; negative is upwards, which raises the
        // morph.
        float dy;
        float expected;
    };
    // From 0.5, a quarter height up gives 0.5 + 0.25 = 0.75; three heights up would give 3.5 and
    // stop at 1, three down -2.5 and stop at 0.
    for (const auto& c : { Case { -0.25f, 0.75f }, Case { -3.0f, 1.0f }, Case { 3.0f, 0.0f } })
    {
        SCOPED_TRACE (c.dy);
        const float y = height / 2.0f;
        // Back to the middle before each drag, outside a gesture, so the three drags alone make up
        // the counts of 3 below.
        morph().setValueNotifyingHost (0.5f);
        halvo_test::MouseGesture drag (visualizer(), { 50.0f, y });
        drag.dragTo ({ 50.0f, y + c.dy * height });
        drag.release();
        EXPECT_NEAR (morph().getValue(), c.expected, 0.01); // the drag's pixels round the delta
    }
    EXPECT_EQ (gestures.begins, 3);
    EXPECT_EQ (gestures.ends, 3);
    EXPECT_EQ (undoNames (*processor).size(), steps);

    // The lane mixer's request is one complete gesture as well.
    mixerPanel().onMorphValueChanged (0.25);
    EXPECT_NEAR (morph().getValue(), 0.25f, 1.0e-4);
    // No mouse press came before this request, so the callback itself has to begin and end the
    // gesture.
    EXPECT_EQ (gestures.begins, 4);
    EXPECT_EQ (gestures.ends, 4);
    EXPECT_EQ (undoNames (*processor).size(), steps);
}

TEST_F (EditorPanelWiringTest, AMorphKnobDragIsOneUndoStep)
{
    morph().setValueNotifyingHost (0.5f);
    dsp_core::deliverRealtimeAsyncRequestsNow(); // the knob follows from the message thread's poll
    auto& knob = mixerPanel().getMorphKnob();
    EXPECT_NEAR (knob.getValue(), 0.5, 1.0e-4) << "the knob is bound to the parameter";
    {
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        halvo_test::MouseGesture drag (knob, centre);
        // Five moves of 10 px, up to 50 px above the start, give the undo history several chances
        // to split the drag.
        for (int step = 1; step <= 5; ++step)
            drag.dragTo (centre.translated (0.0f, -10.0f * (float) step));
        drag.release();
    }
    // Without this the undo check below would pass even if the knob had never moved the parameter.
    ASSERT_GT (morph().getValue(), 0.5f);
    EXPECT_EQ (undoNames (*processor), juce::StringArray { "Adjust Morph" });

    undoManager().undo();
    EXPECT_NEAR (morph().getValue(), 0.5f, 1.0e-4);
}

TEST_F (EditorPanelWiringTest, MixerModeChangesReachTheSelectorBothWays)
{
    auto& combo = mixerPanel().getMixerModeCombo();
    combo.setSelectedId (2); // the user picks Scan
    // Item ids lie one above the stored mode: choosing id 2 stores mode 1, and the undo below
    // brings back id 1.
    combo.onSelectionChanged (2);
    EXPECT_EQ ((int) processor->transferFunction->laneMixer.mixerMode.load(), 1);
    EXPECT_EQ (undoNames (*processor), juce::StringArray { "Change Mixer Mode" });

    undoManager().undo();
    pump();
    EXPECT_FALSE (mixerPanel().isScanMode());
    EXPECT_EQ (combo.getSelectedId(), 1);

    undoManager().redo();
    pump();
    EXPECT_TRUE (mixerPanel().isScanMode());

    // A new editor shows the mode it finds.
    close();
    open();
    EXPECT_TRUE (mixerPanel().isScanMode());
}

} // namespace editor_panel_wiring_test_cases
