/*
 * Checks that the label repaints once per real change of text, state or style, and that the scroll
 * bar look paints its thumb and track in the right places and colours. The scroll bar is drawn
 * straight into an image and judged by single pixels.
 */
#include "ui_core/CustomScrollBarLookAndFeel.h"
#include "ui_core/DynamicLabel.h"

#include "support/ComponentRendering.h"
#include "support/RepaintCounter.h"

#include <gtest/gtest.h>

TEST (DynamicLabel, RepaintsOnlyOnChange)
{
    ui_core::DynamicLabel label;
    label.setSize (100, 20);
    halvo_test::RepaintCounter repaints (label);

    label.setText ("Wavetable Mix");
    label.setText ("Wavetable Mix");
    EXPECT_EQ (repaints.count(), 1);

    label.setActive (true);
    label.setActive (true);
    EXPECT_EQ (repaints.count(), 2);

    // The style is compared as a whole: an identical second call costs nothing, while a change of
    // justification alone costs one repaint.
    label.setStyle (juce::Colours::grey, juce::Colours::orange, juce::Font (14.0f), juce::Justification::centred);
    label.setStyle (juce::Colours::grey, juce::Colours::orange, juce::Font (14.0f), juce::Justification::centred);
    EXPECT_EQ (repaints.count(), 3);
    label.setStyle (juce::Colours::grey, juce::Colours::orange, juce::Font (14.0f), juce::Justification::left);
    EXPECT_EQ (repaints.count(), 4);
    EXPECT_EQ (label.currentColour(), juce::Colours::orange);
}

namespace
{
// The thumb starts at 20 and is 30 long, so it covers 20 to 50 along the bar: probes at 35 hit it,
// and those at 5, 10, 60 and 80 hit the track. The image starts out transparent, so alpha 0 means
// that nothing was painted there.
juce::Image paintScrollBar (ui_core::CustomScrollBarLookAndFeel& look, bool vertical, bool over, bool down)
{
    juce::ScrollBar bar (vertical);
    const int width = vertical ? 8 : 100;
    const int height = vertical ? 100 : 8;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    look.drawScrollbar (g, bar, 0, 0, width, height, vertical, 20, 30, over, down);
    return image;
}
} // namespace

TEST (CustomScrollBarLookAndFeel, ThumbSpansTheBarAndIdleTrackIsNotPainted)
{
    ui_core::CustomScrollBarLookAndFeel look;
    look.style.thumbColour = juce::Colours::red;
    look.style.thumbHoverColour = juce::Colours::green;
    look.style.thumbDownColour = juce::Colours::blue;
    look.style.trackHoverColour = juce::Colours::white.withAlpha (0.5f);
    look.style.thumbCornerRadius = 2.0f;

    const auto horizontal = paintScrollBar (look, false, false, false);
    EXPECT_EQ (horizontal.getPixelAt (35, 0), juce::Colours::red) << "the thumb spans the full height";
    EXPECT_EQ (horizontal.getPixelAt (35, 7), juce::Colours::red);
    EXPECT_EQ (horizontal.getPixelAt (5, 4).getAlpha(), 0) << "a transparent track is not painted";
    EXPECT_EQ (horizontal.getPixelAt (60, 4).getAlpha(), 0);

    const auto vertical = paintScrollBar (look, true, false, false);
    EXPECT_EQ (vertical.getPixelAt (0, 35), juce::Colours::red);
    EXPECT_EQ (vertical.getPixelAt (4, 10).getAlpha(), 0);

    const auto hovered = paintScrollBar (look, false, true, false);
    EXPECT_EQ (hovered.getPixelAt (35, 4), juce::Colours::green);
    // Half-transparent white leaves an alpha of about 128, well above the limit of 100.
    EXPECT_GT (hovered.getPixelAt (80, 4).getAlpha(), 100) << "the track shows under the mouse";

    // The thumb is both hovered and pressed here, and the pressed colour wins.
    EXPECT_EQ (paintScrollBar (look, false, true, true).getPixelAt (35, 4), juce::Colours::blue);
}

TEST (CustomScrollBarLookAndFeel, DefaultWidthIsTheStyleWidthTruncated)
{
    ui_core::CustomScrollBarLookAndFeel look;
    EXPECT_EQ (look.getDefaultScrollbarWidth(), 8);
    look.style.width = 10.9f;
    // The fraction is dropped rather than rounded: 10.9 gives 10, not 11.
    EXPECT_EQ (look.getDefaultScrollbarWidth(), 10);
}
