#include "ui_core/WidgetPainting.h"

#include <gtest/gtest.h>

namespace
{

// A background with something in every pixel, so that a blend that differs shows.
juce::Image backdrop (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 5), (juce::uint8) (x + y), (juce::uint8) 255));
    return image;
}

// Paints with `fill` into a copy of the backdrop, clipped to `clip` (whole image when empty).
template <typename Fill>
juce::Image painted (int width, int height, const juce::RectangleList<int>& clip, Fill&& fill)
{
    auto image = backdrop (width, height);
    juce::Graphics g (image);
    if (! clip.isEmpty())
        g.reduceClipRegion (clip);
    fill (g);
    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return count;
}

// A panel filled in pieces lays exactly the pixels of one rounded fill, whatever its size and
// corners (fractional, larger than the panel allows, none), its colour's opacity and the clip it
// is repainted under (the whole image, or scattered pieces crossing corners and edges).
TEST (WidgetPaintingTest, RoundedPanelFillsThePixelsOfTheRoundedRectangle)
{
    struct Case
    {
        juce::Rectangle<int> bounds;
        float radius;
    };
    const Case cases[] = {
        { { 3, 4, 120, 80 }, 6.0f },   { { 0, 0, 64, 40 }, 5.5f },  { { 2, 1, 30, 90 }, 0.0f },
        { { 5, 5, 40, 12 }, 9.0f },    { { 1, 2, 13, 13 }, 6.5f },  { { 4, 3, 100, 7 }, 3.2f },
        { { 6, 2, 90, 60 }, 30.0f },   { { 0, 1, 11, 50 }, 40.0f },
    };
    juce::RectangleList<int> pieces;
    for (const auto& piece : { juce::Rectangle<int> (0, 0, 9, 7), { 20, 3, 14, 30 }, { 60, 50, 70, 8 }, { 2, 40, 5, 50 },
                               { 100, 0, 30, 100 } })
        pieces.add (piece);

    for (const auto& c : cases)
        for (const auto colour : { juce::Colour (0xff203040), juce::Colour (0x80c08040) })
            for (const auto& clip : { juce::RectangleList<int>(), pieces })
            {
                const auto expected = painted (140, 110, clip, [&] (juce::Graphics& g) {
                    g.setColour (colour);
                    g.fillRoundedRectangle (c.bounds.toFloat(), c.radius);
                });
                const auto actual = painted (140, 110, clip, [&] (juce::Graphics& g) {
                    g.setColour (colour);
                    ui_core::painting::fillRoundedPanel (g, c.bounds, c.radius);
                });
                EXPECT_EQ (differingPixels (expected, actual), 0)
                    << c.bounds.toString() << " radius " << c.radius << " colour " << colour.toString() << " clip pieces "
                    << clip.getNumRectangles();
            }
}

} // namespace
