/*
 * Checks the button's layout, label text, drawn colours and repaint count through its public calls
 * and rendered pixels. The drawing tests share one style whose text and background colours differ
 * by state, so a single pixel or a pixel count tells which state was painted. The size has to be
 * set before rendering or asking for the shown label, because both depend on the space available.
 */
#include "ui_core/TextButton.h"
#include "ui_core/theme/Typography.h"

#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

using ui_core::TextButton;
using ui_core::TextButtonStyle;

namespace
{
// Square corners and plain colours let a test compare an exact pixel near the edge. The on state
// under the mouse is the one half-transparent background, which makes it recognisable by alpha.
TextButtonStyle labelStyle()
{
    TextButtonStyle style;
    style.font = ui_core::fonts::inter (3, 20.0f);
    style.textColour = juce::Colours::white;
    style.textHoverColour = juce::Colours::cyan;
    style.textDisabledColour = juce::Colours::red;
    style.backgroundColour = juce::Colours::blue;
    style.backgroundAlpha = 1.0f;
    style.backgroundHoverColour = juce::Colours::green;
    style.hoverAlpha = 1.0f;
    style.backgroundOnColour = juce::Colours::yellow;
    style.onAlpha = 1.0f;
    style.onHoverAlpha = 0.5f;
    style.cornerRadius = 0.0f;
    return style;
}

// Glyph edges blend into the background, so text is found by counting near matches, not by looking
// at one point.
int pixelsNear (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += halvo_test::coloursClose (image.getPixelAt (x, y), colour, 8) ? 1 : 0;
    return count;
}
} // namespace

TEST (TextButton, TextAreaIsTheBoundsLessMargins)
{
    struct Case
    {
        int width, height, marginX, marginY;
        juce::Rectangle<float> area;
    };
    // Each margin comes off both sides: 100 - 2 * 10 = 80 and 28 - 2 * 6 = 16. In the last case 12
    // - 20 is negative, so the size stops at zero while the corner stays at the margins.
    const Case cases[] = {
        { 100, 28, 10, 6, { 10, 6, 80, 16 } },
        { 72, 32, 16, 8, { 16, 8, 40, 16 } },
        { 12, 8, 10, 6, { 10, 6, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        TextButton button ("text");
        auto style = button.getStyle();
        style.marginX = c.marginX;
        style.marginY = c.marginY;
        button.setStyle (style);
        button.setBounds (0, 0, c.width, c.height);
        EXPECT_EQ (button.getTextArea(), c.area);
    }
}

TEST (TextButton, UpperCaseAndEllipsis)
{
    TextButton button ("text");
    auto style = labelStyle();
    style.upperCase = true;
    button.setStyle (style);
    button.setBounds (0, 0, 100, 32);
    button.setText ("ok");
    EXPECT_EQ (button.shownLabel(), "OK");

    button.setText ("a label much longer than the button");
    EXPECT_TRUE (button.shownLabel().endsWith ("...") || button.shownLabel().endsWithChar (0x2026)) << button.shownLabel();
    EXPECT_TRUE (button.shownLabel().startsWith ("A LA"));
}

TEST (TextButton, DisabledParentGivesDisabledTextAndDefaultBackground)
{
    juce::Component parent;
    TextButton button ("text");
    parent.addAndMakeVisible (button);
    button.setStyle (labelStyle());
    button.setText ("MMMM");
    button.setBounds (0, 0, 120, 36);

    button.setState (juce::Button::buttonOver);
    const auto enabled = halvo_test::renderComponent (button);
    EXPECT_GT (pixelsNear (enabled, juce::Colours::cyan), 20);
    EXPECT_EQ (enabled.getPixelAt (3, 18), juce::Colours::green);

    // The button's own flag is untouched, as JUCE also counts a component as disabled when its
    // parent is. The mouse-over state set above must lose its effect too, or the green would
    // remain.
    parent.setEnabled (false);
    const auto disabled = halvo_test::renderComponent (button);
    EXPECT_GT (pixelsNear (disabled, juce::Colours::red), 20);
    EXPECT_EQ (pixelsNear (disabled, juce::Colours::cyan), 0);
    EXPECT_EQ (disabled.getPixelAt (3, 18), juce::Colours::blue) << "the default background";
}

TEST (TextButton, OnBackgroundTakesTheAlphaOfTheMouseState)
{
    TextButton button ("text");
    button.setStyle (labelStyle());
    button.setBounds (0, 0, 80, 30);
    button.setToggleState (true, juce::dontSendNotification);

    button.setState (juce::Button::buttonNormal);
    EXPECT_EQ (halvo_test::renderComponent (button).getPixelAt (3, 15), juce::Colours::yellow);
    button.setState (juce::Button::buttonOver);
    // 0.5 * 255 = 127.5, hence 128 with one step of tolerance for rounding.
    EXPECT_NEAR (halvo_test::renderComponent (button).getPixelAt (3, 15).getAlpha(), 128, 1);
}

TEST (TextButton, EqualStyleOrTextDoesNotRepaint)
{
    TextButton button ("text");
    button.setSize (80, 30);
    halvo_test::RepaintCounter repaints (button);
    button.setStyle (labelStyle());
    button.setStyle (labelStyle());
    button.setText ("Save");
    button.setText ("Save");
    // Four calls make two real changes. labelStyle() builds a new font each time, so styles have
    // to compare by value.
    EXPECT_EQ (repaints.count(), 2);
}
