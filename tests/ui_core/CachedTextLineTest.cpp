#include "support/ComponentRendering.h"
#include "ui_core/CachedTextLine.h"

#include <gtest/gtest.h>

namespace
{
// The line drawn into a fresh image through `clip`, white on transparent.
juce::Image drawThrough (const ui_core::CachedTextLine& line, juce::Rectangle<int> clip)
{
    juce::Image image (juce::Image::ARGB, 120, 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.reduceClipRegion (clip);
    g.setColour (juce::Colours::white);
    line.draw (g);
    return image;
}

} // namespace

TEST (CachedTextLine, AClipThatTouchesAnyOfItsInkStillShowsThatInk)
{
    ui_core::CachedTextLine line;
    line.layOut ("Wg", juce::Font (24.0f), { 10.0f, 5.0f, 100.0f, 28.0f }, juce::Justification::centredLeft);
    const auto whole = drawThrough (line, { 0, 0, 120, 40 });
    ASSERT_GT (halvo_test::countOpaquePixels (whole, whole.getBounds()), 0);

    // Slivers at the ink's own edges: whatever of the glyphs lies there is drawn, as without a clip.
    const auto ink = line.inkBounds().getSmallestIntegerContainer();
    for (const auto sliver : { ink.withWidth (2), ink.withHeight (2), ink.withTop (ink.getBottom() - 2), ink.withLeft (ink.getRight() - 2) })
    {
        const auto clipped = drawThrough (line, sliver);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 120; ++x)
                if (sliver.contains (x, y))
                    ASSERT_EQ (clipped.getPixelAt (x, y), whole.getPixelAt (x, y)) << sliver.toString() << " at " << x << "," << y;
    }
    const auto topRow = drawThrough (line, { 0, 0, 120, 1 });
    EXPECT_EQ (halvo_test::countOpaquePixels (topRow, topRow.getBounds()), halvo_test::countOpaquePixels (whole, { 0, 0, 120, 1 }));
}
