/*
 * Checks a switch that shows a caption above a dot, a level bar or both. Layout is compared as
 * rectangles from computeLayout; drawing is checked by rendering and reading pixels whose place
 * follows from that layout, with barStyle putting the edges on whole pixels. The level is kept
 * within 0 to 1, shows only in the bar, and costs no repaint when it hardly changes. The click
 * tests run the message loop before they read state and count.
 */
#include "ui_core/InlineToggleButton.h"

#include "support/ComponentRendering.h"
#include "support/HeadlessWindow.h"
#include "support/RepaintCounter.h"
#include "support/SyntheticMouse.h"

#include <gtest/gtest.h>

using ui_core::InlineToggleButton;
using ui_core::InlineToggleStyle;

namespace
{
const juce::Colour barOn { 0xFF20C040 };
const juce::Colour barOff { 0xFF804020 };

// A square-cornered bar whose outline, gap and fill rows are whole pixels in a 100 x 42 button:
// lower area y 22..38, track y 25..35, outline rows 25-26, inset gap rows 27-28, inner (fill) rows
// 29-30, inner x 22..90.
InlineToggleStyle barStyle()
{
    // No outline colour is set here, and the fallback test relies on that. The bar runs from x 18
    // to 94; an outline of 2 and an inset of 2 on either side leave the inner 22 to 90.
    InlineToggleStyle style;
    style.showLevelBar = true;
    style.barOutlineWidth = 2.0f;
    style.barInset = 2.0f;
    style.barCornerRadius = 0.0f;
    style.barFillColourOn = barOn;
    style.barFillColourOff = barOff;
    style.cornerRadius = 0.0f;
    return style;
}
} // namespace

TEST (InlineToggleButton, LayoutSplitsCaptionDotAndBar)
{
    struct Case
    {
        int width, height;
        bool showDot, showBar;
        juce::Rectangle<float> caption, dot, bar;
    };
    // First row: padding of 6 and 4 leaves 88 x 32, and a gap of 2 makes two areas of 15, the
    // lower one from y 21. Its middle is 28.5, so the 8-pixel dot starts at 24.5. The bar starts
    // at 6 + 8 + 4 = 18 and has 88 - 12 = 76 left. A dot without a bar is centred: 50 - 4 = 46.
    const Case cases[] = {
        { 100, 40, true, true, { 6, 4, 88, 15 }, { 6, 24.5f, 8, 8 }, { 18, 21, 76, 15 } },
        { 100, 40, true, false, { 6, 4, 88, 15 }, { 46, 24.5f, 8, 8 }, {} },
        { 100, 40, false, true, { 6, 4, 88, 15 }, {}, { 6, 21, 88, 15 } },
        // Too small for its padding: nothing goes negative.
        { 10, 6, true, true, { 6, 4, 0, 0 }, { 6, 0.0f, 8, 8 }, { 6, 4, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        InlineToggleButton toggle ("toggle");
        auto style = toggle.getStyle();
        style.showDot = c.showDot;
        style.showLevelBar = c.showBar;
        toggle.setStyle (style);
        toggle.setSize (c.width, c.height);
        const auto layout = toggle.computeLayout();
        EXPECT_EQ (layout.caption, c.caption) << c.width << "x" << c.height;
        if (c.showDot)
            EXPECT_EQ (layout.dot, c.dot) << c.width << "x" << c.height;
        EXPECT_EQ (layout.bar, c.bar) << c.width << "x" << c.height;
        EXPECT_GE (layout.bar.getWidth(), 0.0f);
    }
}

TEST (InlineToggleButton, LevelIsClampedAndSmallChangesAreIgnored)
{
    InlineToggleButton toggle ("toggle");
    toggle.setSize (100, 40);
    halvo_test::RepaintCounter repaints (toggle);

    toggle.setLevel (1.7f);
    EXPECT_FLOAT_EQ (toggle.getLevel(), 1.0f);
    toggle.setLevel (-3.0f);
    EXPECT_FLOAT_EQ (toggle.getLevel(), 0.0f);

    // The step of 0.00005 must change neither the stored value nor the picture. The reset keeps
    // the calls above out of the count.
    toggle.setLevel (0.5f);
    repaints.reset();
    toggle.setLevel (0.50005f);
    EXPECT_FLOAT_EQ (toggle.getLevel(), 0.5f);
    EXPECT_EQ (repaints.count(), 0);

    // NaN compares false with every number, so an ordinary range or smallest-step check can let it
    // through or ignore it; here 0.5 has to become 0.
    toggle.setLevel (std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (toggle.getLevel(), 0.0f) << "a broken meter value shows an empty bar";
}

TEST (InlineToggleButton, EqualStyleDoesNotRepaint)
{
    InlineToggleButton toggle ("toggle");
    toggle.setSize (100, 40);
    halvo_test::RepaintCounter repaints (toggle);

    const auto style = barStyle();
    toggle.setStyle (style);
    toggle.setStyle (style);
    EXPECT_EQ (repaints.count(), 1);

    // The font counts towards equality too, so changing it alone costs one more repaint.
    auto other = style;
    other.font = juce::Font (13.0f);
    toggle.setStyle (other);
    EXPECT_EQ (repaints.count(), 2);
}

TEST (InlineToggleButton, BarOutlineFallsBackToTheFillOfTheState)
{
    for (const bool on : { false, true })
    {
        InlineToggleButton toggle ("toggle");
        toggle.setStyle (barStyle());
        toggle.setToggleState (on, juce::dontSendNotification);
        // With no fill at level 0, the colour found on row 25 can come only from the outline.
        toggle.setLevel (0.0f);
        const auto image = halvo_test::renderComponent (toggle, 100, 42);

        const auto expected = on ? barOn : barOff;
        EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (50, 25), expected)) << "outline, on " << on;
        EXPECT_EQ (image.getPixelAt (50, 29).getAlpha(), 0) << "a level of 0 fills nothing";
        EXPECT_EQ (image.getPixelAt (50, 27).getAlpha(), 0) << "the inset gap stays clear";
    }
}

TEST (InlineToggleButton, BarFillFollowsTheLevel)
{
    InlineToggleButton toggle ("toggle");
    auto style = barStyle();
    style.barBackgroundColour = juce::Colours::blue;
    toggle.setStyle (style);
    toggle.setToggleState (true, juce::dontSendNotification);
    toggle.setLevel (0.5f); // inner x 22..90: filled to 56

    const auto image = halvo_test::renderComponent (toggle, 100, 42);
    // Half of the 68 inner pixels is 34, which puts the edge at 22 + 34 = 56: x 30 and 54 lie
    // inside the fill, x 80 beyond it.
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (30, 29), barOn));
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (54, 30), barOn));
    EXPECT_TRUE (halvo_test::coloursClose (image.getPixelAt (80, 29), juce::Colours::blue)) << "background beyond the level";
}

TEST (InlineToggleButton, WithoutBarTheLevelHasNoEffectAndTheDotIsCentred)
{
    InlineToggleButton toggle ("toggle");
    auto style = barStyle();
    style.showLevelBar = false;
    toggle.setStyle (style);
    toggle.setToggleState (true, juce::dontSendNotification);

    const auto empty = halvo_test::renderComponent (toggle, 100, 42);
    toggle.setLevel (1.0f);
    const auto full = halvo_test::renderComponent (toggle, 100, 42);
    EXPECT_FALSE (halvo_test::imagesDiffer (empty, full));

    // The lower area runs from y 22 to 38, so (50, 30) below is the middle of the dot.
    EXPECT_FLOAT_EQ (toggle.computeLayout().dot.getCentreX(), 50.0f);
    EXPECT_TRUE (halvo_test::coloursClose (full.getPixelAt (50, 30), style.dotColourOn));
}

TEST (InlineToggleButton, StateAndHoverChangeThePicture)
{
    InlineToggleButton toggle ("toggle");
    toggle.setButtonText ("GLOW");
    const auto off = halvo_test::renderComponent (toggle, 80, 40);
    toggle.setToggleState (true, juce::dontSendNotification);
    const auto on = halvo_test::renderComponent (toggle, 80, 40);
    EXPECT_TRUE (halvo_test::imagesDiffer (off, on));
    // At 80 x 40 the lower area is y 21 to 36, so a dot without a bar is centred on (40, 28.5) and
    // this pixel shows its colour.
    EXPECT_TRUE (halvo_test::coloursClose (on.getPixelAt (40, 28), toggle.getStyle().dotColourOn));
    EXPECT_TRUE (halvo_test::coloursClose (off.getPixelAt (40, 28), toggle.getStyle().dotColourOff));

    toggle.mouseEnter (halvo_test::mouseEventAt (toggle));
    EXPECT_TRUE (toggle.isHovered());
    const auto hovered = halvo_test::renderComponent (toggle, 80, 40);
    // (2, 38) lies in the padding, clear of caption and dot, so only the hover fill can colour it.
    EXPECT_GT (hovered.getPixelAt (2, 38).getAlpha(), 0) << "hover fill reaches the corners' inside";
    EXPECT_EQ (on.getPixelAt (2, 38).getAlpha(), 0);
}

TEST (InlineToggleButton, ClickTogglesAndNotifiesOnce)
{
    InlineToggleButton toggle ("toggle");
    int clicks = 0;
    toggle.onClick = [&clicks] { ++clicks; };
    // The click arrives as a posted message, so nothing has changed until the loop has run.
    toggle.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_EQ (clicks, 1);

    toggle.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (clicks, 1) << "a programmatic set does not call back";
}

// Clicks as a window delivers them: only the main button switches; a right click, quick or held,
// neither switches nor calls back (a switch has no menu).
TEST (InlineToggleButton, OnlyTheMainButtonSwitches)
{
    InlineToggleButton toggle ("toggle");
    toggle.setSize (80, 40);
    int clicks = 0;
    toggle.onClick = [&clicks] { ++clicks; };
    halvo_test::HeadlessWindow window (toggle);

    struct Case
    {
        const char* what;
        juce::ModifierKeys button;
        int heldMs;
        bool switches;
    };
    // The rows share one switch and run in order: the expected state goes off, off, on, on and the
    // click count 0, 0, 1, 1. The last row shows that a right click does not undo a left one.
    const Case cases[] = {
        { "right, quick", juce::ModifierKeys::rightButtonModifier, 0, false },
        { "right, held", juce::ModifierKeys::rightButtonModifier, 400, false },
        { "left", juce::ModifierKeys::leftButtonModifier, 60, true },
        { "right after a left", juce::ModifierKeys::rightButtonModifier, 60, false },
    };
    bool state = false;
    int expectedClicks = 0;
    for (const auto& c : cases)
    {
        window.click ({ 40.0f, 20.0f }, c.heldMs, c.button);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        // Inequality of two flags flips the state just when the row switches: false != true gives
        // true, and true != false stays true.
        state = state != c.switches;
        expectedClicks += c.switches ? 1 : 0;
        EXPECT_EQ (toggle.getToggleState(), state) << c.what;
        EXPECT_EQ (clicks, expectedClicks) << c.what;
    }
}
