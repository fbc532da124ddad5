/*
 * Drives the value edit card through its public calls and checks what it shows, where it sits and
 * what it reports. Each test builds a rig, opens the card on lane 3 with base 0.5 and depth -0.25,
 * types into a field, then ends the edit by key press, focus loss or mouse press. The card's
 * callbacks append to two lists, so a test can tell which field reported, how often and with what
 * value. Nothing is put on the desktop, so key, focus and mouse events are delivered by direct
 * calls instead of through the window system.
 */
#include "transfer_function_editor/panels/LaneValueEditCard.h"

#include "support/ComponentRendering.h"
#include "support/SyntheticMouse.h"
#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using transfer_function_editor::LaneValueEditCard;

// One callback call. The lane is stored with the value because the card forgets its lane on
// closing, so a test could not ask for it afterwards.
struct Report
{
    int lane;
    double value;
};

// A window-sized parent with the card inside, recording every report.
struct CardRig
{
    // The callbacks capture `this`, so a rig must stay where it was built: a copied or moved one
    // would still report into the old object. The card is added hidden, which leaves it to `show`
    // to make it visible.
    explicit CardRig (int width = 500, int height = 400)
    {
        window.setBounds (0, 0, width, height);
        window.addChildComponent (card);
        card.onBaseChanged = [this] (int lane, double v) { baseReports.push_back ({ lane, v }); };
        card.onDepthChanged = [this] (int lane, double v) { depthReports.push_back ({ lane, v }); };
    }

    // The default anchor has its centre at x 210, so the 188-px card starts at 210 - 94 = 116,
    // with its top at 90. Tests that sample pixels or press near the card rely on this leaving
    // free space around it.
    void open (juce::Rectangle<int> anchor = { 200, 200, 20, 80 }, bool depthEnabled = true)
    {
        card.show (3, false, anchor, "3", 0.5, -0.25, depthEnabled);
    }

    static void press (ui_core::TextEditor& editor, int keyCode)
    {
        editor.keyPressed (juce::KeyPress (keyCode));
    }

    // Declared before the card so that it is destroyed after it; the card is then gone before its
    // parent is.
    juce::Component window;
    LaneValueEditCard card;
    std::vector<Report> baseReports, depthReports;
};

// A leading number counts even when junk follows, and an exponent without digits is ignored: "5e"
// gives 5 and "1e+" gives 1. A text that starts like a number but has no digits, such as "-" or
// ".", gives 0, whereas one starting with a letter, or blank, gives no value. Callers must
// therefore keep "no value" and 0 apart.
TEST (LaneValueEditCard, ParsesTheLeadingNumberAndRejectsOnlyPlainNonNumbers)
{
    struct Case
    {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        { "5e", 5.0 },       { "-", 0.0 },        { "e5", std::nullopt }, { "", std::nullopt },
        { "   ", std::nullopt }, { " 0.25 ", 0.25 }, { "+.5", 0.5 },   { "1e-2", 0.01 },
        { "-3x", -3.0 },     { "0abc", 0.0 },     { ".", 0.0 },       { "abc", std::nullopt },
        { "2.5E1", 25.0 },   { "--1", 0.0 },      { "1e+", 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto parsed = LaneValueEditCard::parseValue (c.text);
        ASSERT_EQ (parsed.has_value(), c.expected.has_value());
        if (parsed)
            EXPECT_DOUBLE_EQ (*parsed, *c.expected);
    }

    // Overflow yields infinity and still counts as a number, so limiting it to the field's range
    // is left to whoever uses the result.
    const auto huge = LaneValueEditCard::parseValue ("1e999");
    ASSERT_TRUE (huge.has_value());
    EXPECT_TRUE (std::isinf (*huge));
}

// The card is centred on the slider, 6 px above it, and kept 2 px from the window's edges. For an
// anchor at x 100, y 200 that gives x = 110 - 94 = 16 and y = 200 - 6 - 104 = 90.
TEST (LaneValueEditCard, PlacesTheCardOverTheSliderInsideTheWindow)
{
    struct Case
    {
        const char* name;
        int windowWidth, windowHeight;
        juce::Rectangle<int> anchor;
        juce::Point<int> expected;
    };
    // An anchor top of 112 leaves exactly the 2-px margin above, and 111 flips the card to 191 + 6
    // = 197. In the 150-px high window neither side fits, so 136 is pulled up to 150 - 104 - 2 =
    // 44. In the 100-px wide window the right limit would be -90, and the left margin of 2 wins.
    const Case cases[] = {
        { "above the slider, centred", 500, 400, { 100, 200, 20, 80 }, { 16, 90 } },
        { "no room above: below the slider", 500, 400, { 100, 111, 20, 80 }, { 16, 197 } },
        { "room above exactly", 500, 400, { 100, 112, 20, 80 }, { 16, 2 } },
        { "near the right edge", 500, 400, { 480, 200, 20, 80 }, { 310, 90 } },
        { "near the left edge", 500, 400, { 0, 200, 20, 80 }, { 2, 90 } },
        { "below but too low", 500, 150, { 100, 50, 20, 80 }, { 16, 44 } },
        { "window narrower than the card", 100, 400, { 40, 200, 20, 80 }, { 2, 90 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CardRig rig (c.windowWidth, c.windowHeight);
        rig.open (c.anchor);

        // The component itself covers the whole window, since it also paints the dimming and takes
        // presses outside the card; only the inner card rectangle moves with the anchor.
        EXPECT_EQ (rig.card.getBounds(), rig.window.getLocalBounds());
        const auto card = rig.card.getCardBounds();
        EXPECT_EQ (card, juce::Rectangle<int> (c.expected.x, c.expected.y, 188, 104));
        EXPECT_EQ (rig.card.getCloseBounds(), juce::Rectangle<int> (card.getX() + 162, card.getY() + 12, 14, 14));
        EXPECT_EQ (rig.card.getBaseEditor().getBounds(), juce::Rectangle<int> (card.getX() + 12, card.getY() + 48, 78, 28));
        EXPECT_EQ (rig.card.getDepthEditor().getBounds(), juce::Rectangle<int> (card.getX() + 98, card.getY() + 48, 78, 28));
    }
}

TEST (LaneValueEditCard, ShowsBothValuesWithThreeDecimals)
{
    CardRig rig;
    rig.open();
    EXPECT_TRUE (rig.card.isVisible());
    EXPECT_EQ (rig.card.getLane(), 3);
    EXPECT_EQ (rig.card.getBaseEditor().getText(), "0.500");
    EXPECT_EQ (rig.card.getDepthEditor().getText(), "-0.250");
    EXPECT_TRUE (rig.baseReports.empty());
    EXPECT_TRUE (rig.depthReports.empty());
}

// Base is limited to 0..1 and depth to -1..1 before reporting, and the field shows the limited
// value. Text without a number puts the old value back. The card closes in every case, even when
// there is nothing to report.
TEST (LaneValueEditCard, ReturnCommitsItsFieldClampedAndCloses)
{
    struct Case
    {
        const char* name;
        bool depthField;
        const char* typed;
        // Empty when no report is expected, either because the value did not change or because the
        // text held no number.
        std::optional<double> reported;
        const char* shown;
    };
    const Case cases[] = {
        { "base above range", false, "2", 1.0, "1.000" },
        { "base below range", false, "-0.5", 0.0, "0.000" },
        { "base unchanged value", false, "0.5", std::nullopt, "0.500" },
        { "depth below range", true, "-3", -1.0, "-1.000" },
        { "depth invalid", true, "e5", std::nullopt, "-0.250" },
        { "depth with dangling exponent", true, "0.3e", 0.3, "0.300" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CardRig rig;
        rig.open();
        auto& field = c.depthField ? rig.card.getDepthEditor() : rig.card.getBaseEditor();
        field.setText (c.typed, false);
        CardRig::press (field, juce::KeyPress::returnKey);

        const auto& reports = c.depthField ? rig.depthReports : rig.baseReports;
        const auto& others = c.depthField ? rig.baseReports : rig.depthReports;
        EXPECT_TRUE (others.empty());
        ASSERT_EQ (reports.size(), c.reported ? 1u : 0u);
        if (c.reported)
        {
            EXPECT_EQ (reports[0].lane, 3);
            EXPECT_DOUBLE_EQ (reports[0].value, *c.reported);
        }
        EXPECT_EQ (field.getText(), c.shown);
        EXPECT_FALSE (rig.card.isVisible());
        // A closed card has no lane, and -1 stands for that.
        EXPECT_EQ (rig.card.getLane(), -1);
    }
}

// Both fields hold a changed, valid value here, so a stray commit on either path would show up as
// a report.
TEST (LaneValueEditCard, EscapeClosesWithoutReportingEvenAfterTyping)
{
    for (const bool fromField : { true, false })
    {
        SCOPED_TRACE (fromField ? "Escape in a field" : "Escape on the card");
        CardRig rig;
        rig.open();
        rig.card.getBaseEditor().setText ("0.9", false);
        rig.card.getDepthEditor().setText ("0.9", false);

        if (fromField)
            CardRig::press (rig.card.getBaseEditor(), juce::KeyPress::escapeKey);
        else
            EXPECT_TRUE (rig.card.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

        EXPECT_FALSE (rig.card.isVisible());
        // A focus loss arriving after the close reports nothing either.
        rig.card.getBaseEditor().focusLost (juce::Component::focusChangedDirectly);
        EXPECT_TRUE (rig.baseReports.empty());
        EXPECT_TRUE (rig.depthReports.empty());
    }
}

// Only the field that loses focus is committed: the 0.1 typed into depth stays pending. The
// committed 0.75 becomes the value later commits compare with, which is why a second focus loss
// stays silent.
TEST (LaneValueEditCard, FocusLossCommitsOneFieldAndLeavesTheCardOpen)
{
    CardRig rig;
    rig.open();
    rig.card.getBaseEditor().setText ("0.75", false);
    rig.card.getDepthEditor().setText ("0.1", false);

    rig.card.getBaseEditor().focusLost (juce::Component::focusChangedDirectly);

    ASSERT_EQ (rig.baseReports.size(), 1u);
    EXPECT_DOUBLE_EQ (rig.baseReports[0].value, 0.75);
    EXPECT_TRUE (rig.depthReports.empty());
    EXPECT_TRUE (rig.card.isVisible());

    // The same value again is not reported twice.
    rig.card.getBaseEditor().focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (rig.baseReports.size(), 1u);
}

// Closing by mouse commits both fields, unlike Return. The base reports 0.2, while the unusable
// "e5" reports nothing and its field goes back to -0.250.
TEST (LaneValueEditCard, PressesCommitOnTheDimmedAreaAndTheCloseBoxButNotOnTheCard)
{
    struct Case
    {
        const char* name;
        juce::Point<int> offsetFromCard; // relative to the card's top left
        bool closes;
    };
    // The close box starts at (162, 12) and is 14 px wide and high, so (169, 19) is its centre.
    // The body point at y 95 lies below the fields, which end at 48 + 28 = 76.
    const Case cases[] = {
        { "dimmed area", { -5, -5 }, true },
        { "close box", { 169, 19 }, true },
        { "card body", { 100, 95 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CardRig rig;
        rig.open();
        rig.card.getBaseEditor().setText ("0.2", false);
        rig.card.getDepthEditor().setText ("e5", false);

        const auto at = (rig.card.getCardBounds().getPosition() + c.offsetFromCard).toFloat();
        rig.card.mouseDown (halvo_test::mouseEventAt (rig.card, at));

        EXPECT_EQ (rig.card.isVisible(), ! c.closes);
        EXPECT_EQ (rig.baseReports.size(), c.closes ? 1u : 0u);
        EXPECT_TRUE (rig.depthReports.empty());
        if (c.closes)
            EXPECT_EQ (rig.card.getDepthEditor().getText(), "-0.250");
    }
}

// Disabling must hold against an explicit request too: `commit` is asked for both fields and still
// skips depth. The same editor is used when the card reopens, so `show` has to restore its alpha
// and enabled state.
TEST (LaneValueEditCard, DisabledDepthIsDimmedAndNeverCommitted)
{
    CardRig rig;
    rig.open ({ 200, 200, 20, 80 }, false);
    auto& depth = rig.card.getDepthEditor();
    EXPECT_NEAR (depth.getAlpha(), 0.5f, 0.01f);
    EXPECT_FALSE (depth.isEnabled());

    depth.setText ("0.9", false);
    rig.card.commit (true, true);
    EXPECT_TRUE (rig.depthReports.empty());

    // Reopened enabled, the field is whole again.
    rig.open();
    EXPECT_NEAR (depth.getAlpha(), 1.0f, 0.01f);
    EXPECT_TRUE (depth.isEnabled());
}

// The fields are hidden first so that the card's own painting is what gets sampled. The snapshot
// has nothing behind the card, so the pixel at (5, 5) is the bare dimming colour, black at alpha
// 0x59, about 35 percent.
TEST (LaneValueEditCard, DimsAroundTheCardAndFillsTheCard)
{
    CardRig rig;
    rig.open();
    rig.card.getBaseEditor().setVisible (false);
    rig.card.getDepthEditor().setVisible (false);
    const auto image = rig.card.createComponentSnapshot (rig.card.getLocalBounds());
    const auto card = rig.card.getCardBounds();
    const auto& palette = ui_core::theme::palette();

    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (5, 5), juce::Colour (0x59000000)));
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (card.getX() + 100, card.getBottom() - 10), palette[6]));
    EXPECT_EQ (image.getPixelAt (card.getX() + 100, card.getY() + 90).getAlpha(), 255);

    // The dimmed Depth caption takes another colour than the enabled one.
    const juce::Rectangle<int> caption (card.getX() + 98, card.getY() + 32, 78, 14);
    // Reopening with the same anchor leaves the card in place, so one caption rectangle fits both
    // snapshots.
    const auto enabledCaption = image.getClippedImage (caption).createCopy();
    rig.open ({ 200, 200, 20, 80 }, false);
    const auto dimmed = rig.card.createComponentSnapshot (rig.card.getLocalBounds());
    EXPECT_TRUE (halvo_test::imagesDiffer (enabledCaption, dimmed.getClippedImage (caption).createCopy()));
}

} // namespace
