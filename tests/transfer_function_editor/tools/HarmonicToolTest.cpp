/*
 * Drives the harmonic tool through its arrows, number boxes and setters, and checks what the tool
 * reports, what its boxes show and what reaches lane 0 in the mixer. The fixture makes lane 0
 * harmonic, activates the tool on a snapshot of it and empties the undo history, so the step names
 * a test reads are its own. A lane changed directly in the mixer needs a new activation before the
 * tool shows it. Arrow clicks are posted as messages and take effect once the message loop has
 * run.
 */
#include "ToolTestSupport.h"

#include "support/HeadlessWindow.h"
#include "transfer_function_editor/tools/HarmonicTool.h"
#include "transfer_function_editor/tools/PresetTool.h"
#include "ui_core/TooltipDisplayPanel.h"

namespace
{
using namespace tool_test;
using transfer_function_editor::HarmonicTool;

// Types text into a number box and presses Return, as a user would.
void typeInto (ui_core::NumberBox& box, const juce::String& text)
{
    box.startTextEditing();
    auto* editor = box.getTextEditor();
    // A failed assertion leaves this helper only; the calling test carries on with its own
    // expectations.
    ASSERT_NE (editor, nullptr);
    // No change message is sent for the text, so the value is taken over by the return key
    // callback, which is called directly and needs no key event.
    editor->setText (text, false);
    editor->onReturnKey();
}

struct HarmonicToolTest : ToolFixture
{
    // The lane has to be harmonic before the snapshot is taken, since the tool shows what the
    // snapshot holds. The history is cleared last, so each test starts without undo steps.
    HarmonicToolTest()
    {
        tool.setBounds (0, 0, 300, 32);
        makeHarmonicLane (0, 1, 1.0);
        tool.activate (controller.captureSnapshot());
        controller.getUndoManager().clearUndoHistory();
    }

    // Writes to the mixer directly, past the controller, so no undo step is recorded. Strength is
    // a fraction here and a percentage in the tool: 0.5 shows as 50.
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

    // Going to 200 records a step of its own, which is cleared so that the empty list below speaks
    // for the click alone.
    tool.setHarmonicNumber (200);
    controller.getUndoManager().clearUndoHistory();
    tool.getPreviousButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (tool.getHarmonicNumber(), 200) << "up at 200";
    EXPECT_TRUE (undoNames (controller).empty());
}

// Hovered in a window, each arrow names in the status line what it steps, in its direction: the
// harmonic tool's upper arrow raises the harmonic number, the preset tool's goes back a preset.
TEST_F (HarmonicToolTest, HoveredArrowsNameWhatTheyStepInTheStatusLine)
{
    transfer_function_editor::PresetTool presetTool { controller };
    juce::Component content;
    content.setSize (300, 80);
    content.addAndMakeVisible (tool);
    presetTool.setBounds (0, 40, 300, 32);
    content.addAndMakeVisible (presetTool);
    halvo_test::HeadlessWindow window (content);

    ui_core::TooltipDisplayPanel statusLine;
    statusLine.rootComponent = &content;

    struct Case
    {
        const char* what;
        juce::Component& arrow;
        const char* text;
    };
    const Case cases[] = {
        { "harmonic, upper arrow", tool.getPreviousButton(), "Next harmonic" },
        { "harmonic, lower arrow", tool.getNextButton(), "Previous harmonic" },
        { "preset, upper arrow", presetTool.getPreviousButton(), "Previous preset" },
        { "preset, lower arrow", presetTool.getNextButton(), "Next preset" },
    };
    // The status line looks where the desktop's pointer is: the window is moved so that the arrow
    // lies under it, and the mouse moves onto the arrow through the window's dispatch.
    const auto pointer = juce::Desktop::getMousePosition();
    // Event times run on across the cases, 40 ms apart, so no event is older than the one before
    // it.
    auto time = juce::Time::currentTimeMillis();
    for (const auto& c : cases)
    {
        const auto centre = c.arrow.getLocalBounds().getCentre();
        // Taking the arrow's centre off the pointer position gives the window's corner: with the
        // pointer at (500, 300) and the centre at (12, 8), the window goes to (488, 292).
        window.setTopLeftPosition (pointer - content.getLocalPoint (&c.arrow, centre));
        const auto at = window.getLocalPoint (&c.arrow, centre).toFloat();
        // The first point lies four pixels to the left, so the second event is a real movement
        // that ends on the arrow's centre.
        window.mouse (at + juce::Point<float> (-4.0f, 0.0f), {}, time += 40);
        window.mouse (at, {}, time += 40);
        // Called directly, so the text is refreshed at once without waiting for the timer.
        statusLine.timerCallback();
        EXPECT_EQ (statusLine.getCurrentText(), juce::String (c.text)) << c.what;
    }

    // The upper arrow, clicked through the window, does raise the harmonic number.
    const auto up = window.getLocalPoint (&tool.getPreviousButton(), tool.getPreviousButton().getLocalBounds().getCentre()).toFloat();
    window.click (up, 80);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_EQ (tool.getHarmonicNumber(), 2);
}

TEST_F (HarmonicToolTest, TypedHarmonicNumbersAreClampedToTheRange)
{
    const struct { const char* typed; int applied; } cases[] = { { "350", 200 }, { "0", 1 }, { "-5", 1 }, { "17", 17 }, { "abc", 1 } };
    for (const auto& c : cases)
    {
        // Starting from 5, which no case expects, means that a passing value comes from the typed
        // text. 350 is cut to 200, while abc holds no number and ends at the lower limit 1 instead
        // of putting 5 back.
        tool.setHarmonicNumber (5);
        typeInto (tool.getHarmonicBox(), c.typed);
        EXPECT_EQ (tool.getHarmonicNumber(), c.applied) << c.typed;
        EXPECT_EQ (lane0().harmonicNumber, c.applied) << c.typed;
        EXPECT_EQ ((int) tool.getHarmonicBox().getValue(), c.applied) << c.typed;
    }
}

TEST_F (HarmonicToolTest, StrengthIsClampedPutBackAndRecordedOnHarmonicLanes)
{
    // The limit applies to the percentage and the lane holds a hundredth of it: -150 becomes -100
    // in the tool and its box, and -1.0 in the lane.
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

    // The strength stays in the tool: the lane's curve is untouched and there is nothing to undo.
    // Choosing a number below is what turns the lane harmonic.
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
    // The snapshot is a copy, so the controller keeps its own selection. The tool still shows 7
    // and 50 percent here, which tells the defaults 1 and 100 apart from leftovers.
    snapshot.selectedLane = 99;
    tool.activate (snapshot);
    EXPECT_EQ (tool.getHarmonicNumber(), 1);
    EXPECT_DOUBLE_EQ (tool.getStrengthPercent(), 100.0);
}

TEST_F (HarmonicToolTest, LayoutCentresTheGroupAndShrinksWhenNarrow)
{
    // The group is 193 wide: arrows 25, gap 2, box 80, gap 6, box 80. A width of 393 leaves 200
    // over, half on each side, so the group starts at 100.
    tool.setBounds (0, 0, 393, 40);
    EXPECT_EQ (tool.getPreviousButton().getBounds(), juce::Rectangle<int> (100, 7, 25, 10));
    EXPECT_EQ (tool.getNextButton().getBounds(), juce::Rectangle<int> (100, 22, 25, 10));
    EXPECT_EQ (tool.getHarmonicBox().getBounds(), juce::Rectangle<int> (127, 0, 80, 40));
    EXPECT_EQ (tool.getStrengthBox().getBounds(), juce::Rectangle<int> (213, 0, 80, 40));

    // Too narrow to centre, so the group starts at 0 and the strength box alone gives way: it
    // begins at 113 and keeps 150 - 113 = 37.
    tool.setBounds (0, 0, 150, 40);
    EXPECT_EQ (tool.getHarmonicBox().getBounds(), juce::Rectangle<int> (27, 0, 80, 40));
    EXPECT_EQ (tool.getStrengthBox().getBounds(), juce::Rectangle<int> (113, 0, 37, 40));
}

} // namespace
