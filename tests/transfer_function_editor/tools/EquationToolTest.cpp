#include "ToolTestSupport.h"

#include "dsp_core/MessagePump.h"
#include "support/ComponentRendering.h"
#include "support/HeadlessWindow.h"
#include "transfer_function_editor/tools/EquationTool.h"

#include <functional>

namespace
{
using namespace tool_test;
using transfer_function_editor::EquationTool;

// The error cards among a component's children.
int overlaysIn (const juce::Component& parent)
{
    int count = 0;
    for (auto* child : parent.getChildren())
        count += dynamic_cast<ui_core::ErrorOverlayPanel*> (child) != nullptr ? 1 : 0;
    return count;
}

// The tool inside a window-sized parent, as the editor holds it.
struct EquationToolTest : ToolFixture
{
    EquationToolTest()
    {
        window.setBounds (0, 0, 500, 300);
        window.addAndMakeVisible (tool);
        tool.setBounds (10, 250, 300, 28);
        tool.activate (controller.captureSnapshot());
    }

    void pressReturnWith (const juce::String& text)
    {
        tool.getExpressionEditor().setText (text, true);
        tool.getExpressionEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    }

    juce::Component window;
    EquationTool tool { controller };
};

TEST_F (EquationToolTest, TheFieldShowsTheSelectedLanesExpressionOrNothing)
{
    EXPECT_EQ (tool.getExpressionEditor().getTextToShowWhenEmpty(), "Enter f(x) or f(n)");

    struct Case
    {
        const char* what;
        int contentType;
        const char* laneText;
        const char* shown;
    };
    const Case cases[] = {
        { "an equation lane", dsp_core::LaneMixer::Equation, "sin(x)", "sin(x)" },
        { "a painted lane, another lane's text in the field", dsp_core::LaneMixer::Painted, "", "" },
        { "a spline lane that once held an equation", dsp_core::LaneMixer::Spline, "x^3", "" },
        { "a harmonic lane", dsp_core::LaneMixer::Harmonic, "", "" },
    };
    for (const auto& c : cases)
    {
        tool.getExpressionEditor().setText ("tanh(2x)", false);
        mixer.lanes[0].contentType = c.contentType;
        mixer.lanes[0].equationText = c.laneText;
        tool.activate (controller.captureSnapshot());
        EXPECT_EQ (tool.getExpressionEditor().getText(), c.shown) << c.what;
    }
}

// Typed and dismissed through the window's own dispatch: the refused text stays in the field to be
// mended, after its card went by its button or by Escape, marked as not in force while the curve
// keeps what plays; Ctrl+Z in the field takes back typing and never reaches the editor's own undo.
TEST_F (EquationToolTest, ARefusedTextStaysToBeMendedAndUndoKeysStayInTheField)
{
    halvo_test::HeadlessWindow shown (window);
    auto& field = tool.getExpressionEditor();
    pressReturnWith ("x^3");
    dsp_core_test::pumpMessages (20); // the field's own text value settles before the typing
    ASSERT_EQ (tool.getErrorOverlay(), nullptr);
    EXPECT_FALSE (tool.showsRefusedText());
    const auto playing = mixer.lanes[0].table;
    const auto fieldWidth = field.getWidth();

    const juce::String refused = "0.5*sin(3*x)+0.3*tanh(4*x)+0.2*x^3*(1-abs(x)";
    const auto typeRefused = [&]
    {
        field.grabKeyboardFocus();
        shown.press (halvo_test::x11Letter ('a', juce::ModifierKeys::commandModifier)); // select all
        for (auto c : refused)
            shown.press (juce::KeyPress (c, {}, c));
        shown.press (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_NE (tool.getErrorOverlay(), nullptr);
    };
    struct Case
    {
        const char* how;
        std::function<void()> dismiss;
    };
    const Case cases[] = {
        { "OK", [&]
          {
              auto* button = tool.getErrorOverlay()->getButton();
              ASSERT_NE (button, nullptr);
              EXPECT_EQ (button->getText(), "OK");
              shown.click (shown.getLocalPoint (button, button->getLocalBounds().getCentre()).toFloat(), 60);
          } },
        { "Escape in the field", [&] { shown.press (juce::KeyPress (juce::KeyPress::escapeKey)); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.how);
        typeRefused();
        c.dismiss();
        dsp_core_test::pumpMessages (20);
        EXPECT_EQ (tool.getErrorOverlay(), nullptr);
        EXPECT_EQ (field.getText(), refused) << "the refused text stays to be mended";
        EXPECT_TRUE (tool.showsRefusedText());
        EXPECT_TRUE (tool.getNotInForceMark().getBounds().getX() >= field.getRight()) << "beside the field, not over it";
        EXPECT_LT (field.getWidth(), fieldWidth);
        EXPECT_EQ (mixer.lanes[0].table, playing) << "the curve keeps what plays";
        EXPECT_EQ (mixer.lanes[0].equationText, "x^3");

        // A refresh of the tool (the same lane, nothing else in force) keeps it too.
        tool.activate (controller.captureSnapshot());
        EXPECT_EQ (field.getText(), refused);
    }

    // Ctrl+Z in the field: typing goes back, however often it is pressed; the editor's own
    // step ("Apply Unified Expression") stays.
    field.grabKeyboardFocus();
    shown.press (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (field.getText(), refused.dropLastCharacters (1));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE (shown.press (halvo_test::x11Letter ('z', juce::ModifierKeys::commandModifier))) << "kept by the field";
    EXPECT_NE (field.getText(), refused.dropLastCharacters (1)) << "the typing went back";
    EXPECT_TRUE (controller.getUndoManager().canUndo()) << "the editor's own undo was not reached";
    EXPECT_EQ (mixer.lanes[0].equationText, "x^3");

    // Mended and applied: the mark goes.
    field.setText (refused + ")", true);
    shown.press (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (tool.getErrorOverlay(), nullptr);
    EXPECT_FALSE (tool.showsRefusedText());
    EXPECT_EQ (field.getWidth(), fieldWidth);
    EXPECT_EQ (undoNames (controller), (std::vector<juce::String> { "Apply Unified Expression", "Apply Unified Expression" }));
}

TEST_F (EquationToolTest, ReturnAppliesOneUndoStepWithTheNormToggle)
{
    EXPECT_TRUE (tool.getNormalizeToggle().getToggleState());
    EXPECT_EQ (tool.getNormalizeToggle().getButtonText(), "norm");

    // Switching "norm" alone applies nothing.
    tool.getNormalizeToggle().setToggleState (false, juce::sendNotificationSync);
    EXPECT_TRUE (undoNames (controller).empty());

    pressReturnWith ("0.5*x");
    EXPECT_EQ (undoNames (controller), (std::vector<juce::String> { "Apply Unified Expression" }));
    EXPECT_EQ (mixer.lanes[0].contentType, dsp_core::LaneMixer::Equation);
    // Not normalised: the curve ends at 0.5, not 1.
    EXPECT_NEAR (mixer.lanes[0].table.back(), 0.5, 1e-3);
    EXPECT_EQ (overlaysIn (window), 0);
}

TEST_F (EquationToolTest, FailuresShowOneOverlayOverTheWindowUntilClicked)
{
    pressReturnWith ("sin(x); 1/n");
    const juce::String combined = "Combined f(x); f(n) is no longer supported. Use one expression per lane.";
    EXPECT_EQ (tool.getExpressionEditor().getTooltip(), combined);
    EXPECT_TRUE (undoNames (controller).empty());

    auto* overlay = tool.getErrorOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (overlay->getParentComponent(), &window);
    EXPECT_EQ (overlay->getBounds(), window.getLocalBounds());
    EXPECT_TRUE (overlay->isAlwaysOnTop());

    pressReturnWith ("x*(");
    EXPECT_EQ (overlaysIn (window), 1) << "two failures, one overlay";

    // The click removes it on a later turn of the message loop, not inside the click.
    tool.getErrorOverlay()->mouseDown (halvo_test::mouseEventAt (*tool.getErrorOverlay(), { 5.0f, 5.0f }));
    EXPECT_EQ (overlaysIn (window), 1);
    dsp_core_test::pumpMessages (20);
    EXPECT_EQ (overlaysIn (window), 0);
    EXPECT_EQ (tool.getErrorOverlay(), nullptr);
}

// A card speaks of a refused text; once the field holds a valid expression again, by any route,
// it is stale and goes at once, the field showing the expression in force.
TEST_F (EquationToolTest, TheCardGoesAsSoonAsTheFieldHoldsAValidExpression)
{
    halvo_test::HeadlessWindow shown (window);
    auto& field = tool.getExpressionEditor();

    struct Case
    {
        const char* what;
        std::function<void()> replace;
        const char* inForce;
    };
    const auto type = [&] (const juce::String& text)
    {
        field.grabKeyboardFocus();
        shown.press (halvo_test::x11Letter ('a', juce::ModifierKeys::commandModifier)); // select all
        for (auto c : text)
            shown.press (juce::KeyPress (c, {}, c));
        shown.press (juce::KeyPress (juce::KeyPress::returnKey));
    };
    const Case cases[] = {
        { "a valid expression typed and entered", [&] { type ("x^5"); }, "x^5" },
        { "an undo", [&] { controller.undo(); }, "x^3" },
        { "a load",
          [&]
          {
              auto loaded = controller.captureSnapshot();
              controller.restoreSnapshot (loaded, plugin_core::ApplyReason::PresetLoad);
          },
          "x^4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        while (controller.undo()) {}
        pressReturnWith ("x^3");
        pressReturnWith ("x^4");
        type ("sin(3*x");
        ASSERT_NE (tool.getErrorOverlay(), nullptr);
        juce::Component::SafePointer<juce::Component> card (tool.getErrorOverlay());
        ASSERT_NE (card->getParentComponent(), nullptr);

        c.replace();
        EXPECT_EQ (tool.getErrorOverlay(), nullptr) << "no card about a text no longer there";
        EXPECT_TRUE (card == nullptr || card->getParentComponent() == nullptr) << "off the screen at once";
        EXPECT_EQ (field.getText(), c.inForce);
        EXPECT_TRUE (field.getTooltip().isEmpty());
        dsp_core_test::pumpMessages (20);
        EXPECT_EQ (card, nullptr);
    }

    // A refused text followed by another refused text keeps one card, about the last.
    type ("sin(3*x");
    juce::Component::SafePointer<juce::Component> first (tool.getErrorOverlay());
    type ("x*(");
    EXPECT_EQ (first, nullptr);
    ASSERT_NE (tool.getErrorOverlay(), nullptr);
    EXPECT_NE (tool.getErrorOverlay()->getParentComponent(), nullptr);
}

TEST_F (EquationToolTest, ADismissalThatArrivesLateSparesANewerCardAndAGoneTool)
{
    pressReturnWith ("x*(");
    tool.dismissErrorOverlay();
    pressReturnWith ("n*(");
    dsp_core_test::pumpMessages (20);
    EXPECT_EQ (overlaysIn (window), 1);

    auto doomed = std::make_unique<EquationTool> (controller);
    window.addAndMakeVisible (*doomed);
    doomed->showError ("boom");
    doomed->dismissErrorOverlay();
    doomed.reset();
    dsp_core_test::pumpMessages (20);
    EXPECT_EQ (overlaysIn (window), 1);
}

TEST_F (EquationToolTest, FollowsUndoneTextWhileActiveAndKeepsItWhenDeactivated)
{
    pressReturnWith ("x^3");
    pressReturnWith ("x^5");
    controller.undo();
    EXPECT_EQ (tool.getExpressionEditor().getText(), "x^3");

    // The event comes after the lane changed (a load, say): the field shows what the lane holds.
    // Repeated activation keeps one subscription: the field follows once, not twice.
    tool.activate (controller.captureSnapshot());
    tool.activate (controller.captureSnapshot());
    int changes = 0;
    tool.getExpressionEditor().onTextChange = [&] { ++changes; };
    mixer.lanes[0].equationText = "tanh(x)";
    controller.equationTextChanged.emit ({ "tanh(x)" });
    dsp_core_test::pumpMessages (10); // the field reports changes on a later turn
    EXPECT_EQ (tool.getExpressionEditor().getText(), "tanh(x)");
    EXPECT_EQ (changes, 1);

    tool.deactivate();
    EXPECT_FALSE (tool.getExpressionEditor().isEnabled());
    mixer.lanes[0].equationText = "cos(x)";
    controller.equationTextChanged.emit ({ "cos(x)" });
    EXPECT_EQ (tool.getExpressionEditor().getText(), "tanh(x)");
}

TEST_F (EquationToolTest, LayoutLeavesMarginsAndPutsTheToggleRight)
{
    tool.setBounds (0, 0, 208, 30);
    EXPECT_EQ (tool.getExpressionEditor().getBounds(), juce::Rectangle<int> (4, 0, 148, 30));
    EXPECT_EQ (tool.getNormalizeToggle().getBounds(), juce::Rectangle<int> (156, 0, 48, 30));

    tool.setBounds (0, 0, 6, 30);
    EXPECT_EQ (tool.getExpressionEditor().getWidth(), 0);
}

} // namespace
