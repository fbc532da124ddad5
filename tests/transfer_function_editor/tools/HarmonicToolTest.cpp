#include "ToolTestSupport.h"

#include "transfer_function_editor/tools/HarmonicTool.h"

namespace
{
using namespace tool_test;
using transfer_function_editor::HarmonicTool;

// Types text into a number box and presses Return, as a user would.
void typeInto (ui_core::NumberBox& box, const juce::String& text)
{
    box.startTextEditing();
    auto* editor = box.getTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (text, false);
    editor->onReturnKey();
}

struct HarmonicToolTest : ToolFixture
{
    HarmonicToolTest()
    {
        tool.setBounds (0, 0, 300, 32);
        makeHarmonicLane (0, 1, 1.0);
        tool.activate (controller.captureSnapshot());
        controller.getUndoManager().clearUndoHistory();
    }

    void makeHarmonicLane (int lane, int number, double strength)
    {
        mixer.setLaneHarmonic (lane, number, strength);
        mixer.lanes[(size_t) lane].contentType = dsp_core::LaneMixer::Harmonic;
        mixer.lanes[(size_t) lane].harmonicNumber = number;
    }

    const dsp_core::LaneMixer::Lane& lane0() const { return mixer.lanes[0]; }

    HarmonicTool tool { controller };
};

TEST_F (HarmonicToolTest, ArrowsStepByOneAndRecordNothingAtTheLimits)
{
    tool.getNextButton().triggerClick();
    EXPECT_EQ (tool.getHarmonicNumber(), 1) << "down at 1";
    EXPECT_TRUE (undoNames (controller).empty());

    tool.getPreviousButton().triggerClick();
    // triggerClick posts the click; let it run.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (tool.getHarmonicNumber(), 2);
    EXPECT_EQ (lane0().harmonicNumber, 2);
    EXPECT_EQ ((int) tool.getHarmonicBox().getValue(), 2);
    EXPECT_EQ (undoNames (controller), (std::vector<juce::String> { "Set Lane Harmonic" }));

    tool.setHarmonicNumber (200);
    controller.getUndoManager().clearUndoHistory();
    tool.getPreviousButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (tool.getHarmonicNumber(), 200) << "up at 200";
    EXPECT_TRUE (undoNames (controller).empty());
}

TEST_F (HarmonicToolTest, TypedHarmonicNumbersAreClampedToTheRange)
{
    const struct { const char* typed; int applied; } cases[] = { { "350", 200 }, { "0", 1 }, { "-5", 1 }, { "17", 17 }, { "abc", 1 } };
    for (const auto& c : cases)
    {
        tool.setHarmonicNumber (5);
        typeInto (tool.getHarmonicBox(), c.typed);
        EXPECT_EQ (tool.getHarmonicNumber(), c.applied) << c.typed;
        EXPECT_EQ (lane0().harmonicNumber, c.applied) << c.typed;
        EXPECT_EQ ((int) tool.getHarmonicBox().getValue(), c.applied) << c.typed;
    }
}

TEST_F (HarmonicToolTest, StrengthIsClampedPutBackAndRecordedOnHarmonicLanes)
{
    typeInto (tool.getStrengthBox(), "-150");
    EXPECT_DOUBLE_EQ (tool.getStrengthPercent(), -100.0);
    EXPECT_DOUBLE_EQ (tool.getStrengthBox().getValue(), -100.0);
    EXPECT_DOUBLE_EQ (lane0().harmonicStrength, -1.0);
    EXPECT_EQ (undoNames (controller), (std::vector<juce::String> { "Set Harmonic Strength" }));
    EXPECT_EQ (tool.getStrengthBox().getValueText().getLastCharacter(), '%');

    // The same value again is no change.
    typeInto (tool.getStrengthBox(), "-100");
    EXPECT_EQ (undoNames (controller).size(), 1u);
}

TEST_F (HarmonicToolTest, OnAPaintedLaneStrengthChangesNothingButANumberMakesItHarmonic)
{
    mixer.lanes[0].contentType = dsp_core::LaneMixer::Painted;
    const auto table = lane0().table;
    tool.activate (controller.captureSnapshot());
    EXPECT_EQ (tool.getHarmonicNumber(), 1);
    EXPECT_DOUBLE_EQ (tool.getStrengthPercent(), 100.0);

    tool.setStrengthPercent (40.0);
    EXPECT_DOUBLE_EQ (tool.getStrengthPercent(), 40.0) << "the tool keeps the value";
    EXPECT_EQ (lane0().table, table);
    EXPECT_TRUE (undoNames (controller).empty());

    tool.setHarmonicNumber (3);
    EXPECT_EQ (lane0().contentType, dsp_core::LaneMixer::Harmonic);
    EXPECT_EQ (lane0().harmonicNumber, 3);
    EXPECT_EQ (undoNames (controller), (std::vector<juce::String> { "Set Lane Harmonic" }));
}

TEST_F (HarmonicToolTest, ActivationShowsTheLaneWithoutRecording)
{
    makeHarmonicLane (0, 7, 0.5);
    tool.activate (controller.captureSnapshot());
    EXPECT_EQ (tool.getHarmonicNumber(), 7);
    EXPECT_EQ ((int) tool.getHarmonicBox().getValue(), 7);
    EXPECT_DOUBLE_EQ (tool.getStrengthBox().getValue(), 50.0);
    EXPECT_TRUE (undoNames (controller).empty());

    // No valid selection shows the defaults.
    auto snapshot = controller.captureSnapshot();
    snapshot.selectedLane = 99;
    tool.activate (snapshot);
    EXPECT_EQ (tool.getHarmonicNumber(), 1);
    EXPECT_DOUBLE_EQ (tool.getStrengthPercent(), 100.0);
}

TEST_F (HarmonicToolTest, LayoutCentresTheGroupAndShrinksWhenNarrow)
{
    tool.setBounds (0, 0, 393, 40);
    EXPECT_EQ (tool.getPreviousButton().getBounds(), juce::Rectangle<int> (100, 7, 25, 10));
    EXPECT_EQ (tool.getNextButton().getBounds(), juce::Rectangle<int> (100, 22, 25, 10));
    EXPECT_EQ (tool.getHarmonicBox().getBounds(), juce::Rectangle<int> (127, 0, 80, 40));
    EXPECT_EQ (tool.getStrengthBox().getBounds(), juce::Rectangle<int> (213, 0, 80, 40));

    tool.setBounds (0, 0, 150, 40);
    EXPECT_EQ (tool.getHarmonicBox().getBounds(), juce::Rectangle<int> (27, 0, 80, 40));
    EXPECT_EQ (tool.getStrengthBox().getBounds(), juce::Rectangle<int> (113, 0, 37, 40));
}

} // namespace
