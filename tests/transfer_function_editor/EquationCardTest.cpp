// The card of an invalid expression, met through the panel's window as a hand meets it: typed
// and entered with keys through the focused field, lanes added with the + button.

#include "PanelTestSupport.h"

#include "support/HeadlessWindow.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "transfer_function_editor/tools/EquationTool.h"
#include "ui_core/IconButton.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace equation_card_test_cases {

using namespace panel_test;

struct EquationCardTest : PanelFixture
{
    std::unique_ptr<halvo_test::HeadlessWindow> window;

    void SetUp() override
    {
        window = std::make_unique<halvo_test::HeadlessWindow> (*panel);
        selectLane (0);
        clickOn (*panel->getModeButton (EditingTool::Equation));
        settle();
        ASSERT_NE (tool(), nullptr);
    }

    void TearDown() override { window.reset(); }

    transfer_function_editor::EquationTool* tool()
    {
        return dynamic_cast<transfer_function_editor::EquationTool*> (coordinator().getActiveTool());
    }

    void clickOn (juce::Component& c)
    {
        const auto at = panel->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
        window->glideAndClick (at.translated (-9.0f, 4.0f), at, 60);
        pump();
    }

    /** Types the text into the expression field (all of it replaced) and presses Return. */
    void enter (const juce::String& text)
    {
        // Focused as a click gives it focus: the headless window has no text cursor to show over it.
        tool()->getExpressionEditor().grabKeyboardFocus();
        window->press (halvo_test::x11Letter ('a', juce::ModifierKeys::commandModifier)); // select all
        for (auto c : text)
            window->press (juce::KeyPress (c, {}, c));
        window->press (juce::KeyPress (juce::KeyPress::returnKey));
        pump();
    }

    ui_core::ErrorOverlayPanel* card() { return tool() != nullptr ? tool()->getErrorOverlay() : nullptr; }
    ui_core::ErrorOverlayPanel* anyCardIn (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* found = dynamic_cast<ui_core::ErrorOverlayPanel*> (child); found != nullptr && found->isVisible())
                return found;
        return nullptr;
    }
};

// The card says what is missing and where; it covers the curve display of the lane it is about,
// and goes once + adds a lane behind it, or another lane is selected.
TEST_F (EquationCardTest, TheCardNamesTheFaultAndGoesWhenTheLanesChange)
{
    enter ("sin(3*x");
    ASSERT_NE (card(), nullptr);
    EXPECT_EQ (tool()->getExpressionEditor().getTooltip(),
               "Invalid expression: sin(3*x\n\")\" is missing: the \"(\" at column 4 is never closed.");
    const auto* shown = anyCardIn (*window);
    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getBounds(), window->getLocalArea (&visualizer(), visualizer().getLocalBounds()));

    const int lanes = mixer().numLanes;
    auto* mixerPanel = panel->getLaneMixerPanel();
    ASSERT_NE (mixerPanel, nullptr);
    clickOn (mixerPanel->getAddLaneButton());
    settle();
    ASSERT_EQ (mixer().numLanes, lanes + 1) << "the + button took the click";
    EXPECT_EQ (anyCardIn (*window), nullptr) << "no card stays over a curve it is not about";

    selectLane (0);
    clickOn (*panel->getModeButton (EditingTool::Equation));
    enter ("x + wobble");
    ASSERT_NE (anyCardIn (*window), nullptr);
    selectLane (1);
    pump();
    EXPECT_EQ (anyCardIn (*window), nullptr);
}

// Slips a hand makes, typed into the field: the card names what was meant and the fix, and a
// text in neither x nor n is not taken for harmonics.
TEST_F (EquationCardTest, TheCardNamesTheFixOfACommonSlip)
{
    struct Case { const char* typed; const char* said; };
    const Case cases[] = {
        { "x > 0 ? x", "Invalid expression: x > 0 ? x\n\"?\" at column 7 needs its \":\" part: a ? b : c." },
        { "3,5*x", "Invalid expression: 3,5*x\nThe \",\" at column 2 starts a second value, and a curve takes one: use \".\" for decimals: 3.5." },
        { "y*2", "Invalid expression: y*2\nUnknown name \"y\" at column 1: a curve is written in x, its harmonics in n." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        enter (c.typed);
        ASSERT_NE (card(), nullptr);
        EXPECT_EQ (tool()->getExpressionEditor().getTooltip(), c.said);
    }
}

} // namespace equation_card_test_cases
