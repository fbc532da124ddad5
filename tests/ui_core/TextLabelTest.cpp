/*
 * Checks the label's size arithmetic, its drawn text and background, and that it lets the mouse
 * through to what lies beneath. Layout tests read the computed values directly, while drawing
 * tests render the label and judge it by pixels. The repaint test attaches its counter after
 * setting the size, so the resize is not counted.
 */
#include "ui_core/TextLabel.h"

#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

namespace
{
using ui_core::TextLabel;
using ui_core::TextLabelStyle;

// The brightest pixel's brightness in an image (text is the only thing drawn).
juce::Colour brightestPixel (const juce::Image& image)
{
    // Starts as transparent black with brightness zero and stays so if no opaque pixel is
    // brighter. Partly covered glyph edges have an alpha below 255 and are skipped.
    juce::Colour best;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255 && image.getPixelAt (x, y).getBrightness() > best.getBrightness())
                best = image.getPixelAt (x, y);
    return best;
}

struct HeightCase
{
    float fontHeight;
    int marginY, minimumHeight;
    int preferred;
};

TEST (TextLabel, PreferredHeightCoversFontAndMargins)
{
    // The height is the font height plus both margins, rounded up, or the minimum if that is
    // larger: 12 + 2 * 3 = 18 beats 14 but loses to 20, and 13.5 becomes 14.
    const HeightCase cases[] = {
        { 12.0f, 3, 14, 18 },
        { 12.0f, 3, 20, 20 },
        { 13.5f, 0, 0, 14 },
        { 16.0f, 0, 0, 16 },
    };
    for (const auto& c : cases)
    {
        TextLabelStyle style;
        style.font = juce::Font (c.fontHeight);
        style.marginY = c.marginY;
        style.minimumHeight = c.minimumHeight;
        TextLabel label ("Drive");
        label.setStyle (style);
        EXPECT_EQ (label.getPreferredHeight(), c.preferred);
    }
}

TEST (TextLabel, TextAreaKeepsTheMarginsAndNeverGoesNegative)
{
    TextLabelStyle style;
    style.marginX = 4;
    style.marginY = 2;
    TextLabel label ("Drive");
    label.setStyle (style);
    label.setBounds (0, 0, 100, 20);
    EXPECT_EQ (label.getTextArea(), juce::Rectangle<float> (4, 2, 92, 16));

    label.setSize (6, 3);
    // The subtraction gives 6 - 8 = -2 and 3 - 4 = -1, and both become zero. The corner stays at
    // the margins.
    EXPECT_EQ (label.getTextArea(), juce::Rectangle<float> (4, 2, 0, 0));
}

TEST (TextLabel, ADisabledParentGreysTheText)
{
    juce::Component parent;
    TextLabel label ("Drive");
    parent.addAndMakeVisible (label);
    parent.setBounds (0, 0, 80, 20);
    label.setBounds (0, 0, 80, 20);

    EXPECT_TRUE (halvo_test::coloursClose (brightestPixel (halvo_test::renderComponent (label)), juce::Colours::white, 4));
    parent.setEnabled (false);
    EXPECT_TRUE (halvo_test::coloursClose (brightestPixel (halvo_test::renderComponent (label)), juce::Colour (0xFF808080), 4));
}

TEST (TextLabel, ClicksReachTheButtonBeneath)
{
    juce::Component parent;
    juce::TextButton button ("Go");
    TextLabel label ("Caption");
    parent.setBounds (0, 0, 100, 40);
    // A JUCE component starts invisible, and getComponentAt finds nothing in an invisible one, so
    // the parent has to be shown.
    parent.setVisible (true);
    parent.addAndMakeVisible (button);
    parent.addAndMakeVisible (label); // on top
    button.setBounds (0, 0, 100, 40);
    label.setBounds (0, 0, 100, 40);

    EXPECT_EQ (parent.getComponentAt (50, 20), &button);
    EXPECT_FALSE (label.getWantsKeyboardFocus());
}

TEST (TextLabel, JustificationUpperCaseAndBackgroundShowInThePicture)
{
    TextLabelStyle style;
    style.justification = juce::Justification::centredLeft;
    TextLabel label ("ab");
    label.setStyle (style);
    const auto left = halvo_test::renderComponent (label, 120, 20);
    // The default background leaves the image transparent, so opaque pixels are text: some in the
    // first 30 columns, none in the right half.
    EXPECT_GT (halvo_test::countOpaquePixels (left, { 0, 0, 30, 20 }), 0);
    EXPECT_EQ (halvo_test::countOpaquePixels (left, { 60, 0, 60, 20 }), 0);

    style.upperCase = true;
    label.setStyle (style);
    const auto upper = halvo_test::renderComponent (label);
    EXPECT_TRUE (halvo_test::imagesDiffer (left, upper));

    style.backgroundColour = juce::Colour (0xFF102030);
    label.setStyle (style);
    // Column 110 lies far to the right of the left-aligned text, so this pixel shows the
    // background alone.
    EXPECT_EQ (halvo_test::renderComponent (label).getPixelAt (110, 2), juce::Colour (0xFF102030));
}

TEST (TextLabel, EqualStyleOrTextCausesNoRepaint)
{
    TextLabel label ("Drive");
    label.setBounds (0, 0, 80, 20);
    halvo_test::RepaintCounter probe (label);

    TextLabelStyle same;
    same.font = juce::Font (14.0f); // another font object, equal as a font
    label.setStyle (same);
    label.setText ("Drive");
    EXPECT_EQ (probe.count(), 0);

    same.font = juce::Font (15.0f);
    label.setStyle (same);
    label.setText ("Mix");
    // One repaint for the new font height and one for the new text.
    EXPECT_EQ (probe.count(), 2);
}

} // namespace
