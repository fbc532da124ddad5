/*
 * Checks the bilinear stretch in two ways: against what juce::Graphics draws for the same
 * placement, and against a one-pixel picture whose right answer is known beforehand. The first
 * test draws a generated picture with both, then compares the requested area by its largest pixel
 * difference. The second asks for an area that reaches past the placed picture, where the renderer
 * cannot serve as a reference.
 */
#include "plugin/editor/BilinearStretch.h"
#include "support/ImageDifference.h"

#include <gtest/gtest.h>


namespace
{
// A premultiplied picture with every byte different from its neighbours.
juce::Image pattern (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    // The seed comes from the size alone, 5 by 4 giving 159, so a failing case meets the same
    // picture on the next run.
    juce::Random random (width * 31 + height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto alpha = (juce::uint8) random.nextInt (256);
            // nextInt leaves out its upper bound, so the added one lets a colour byte equal alpha;
            // at alpha 0 it can only be 0.
            const auto below = [&random, alpha] { return (juce::uint8) random.nextInt (alpha + 1); };
            image.setPixelAt (x, y, juce::Colour (juce::PixelARGB (alpha, below(), below(), below())));
        }
    return image;
}

} // namespace

TEST (BilinearStretch, DrawsWhatTheRenderersStretchDraws)
{
    struct Case
    {
        const char* what;
        int width, height;
        juce::Rectangle<float> placed;
        juce::Rectangle<int> area;  // inside `placed`: past it the renderer draws nothing
        int tolerance;              // 0: byte for byte
    };
    const Case cases[] = {
        { "by two, whole", 5, 4, { 0.0f, 0.0f, 10.0f, 8.0f }, { 0, 0, 10, 8 }, 0 },
        { "by two, moved, a part", 9, 7, { 3.0f, -6.0f, 18.0f, 14.0f }, { 6, -3, 9, 8 }, 0 },
        { "by two, one pixel", 1, 1, { 2.0f, 2.0f, 2.0f, 2.0f }, { 2, 2, 2, 2 }, 0 },
        { "by two, one row", 6, 1, { 0.0f, 0.0f, 12.0f, 2.0f }, { 0, 0, 12, 2 }, 0 },
        { "a little less than two", 40, 30, { 0.0f, 0.0f, 79.0f, 59.0f }, { 0, 0, 79, 59 }, 1 },
        { "by three", 8, 5, { 1.0f, 2.0f, 24.0f, 15.0f }, { 4, 2, 20, 15 }, 1 },
    };
    // One instance serves all the cases in turn, so anything it might keep from one size is put to
    // the test by the next.
    BilinearStretch stretch;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto source = pattern (c.width, c.height);
        juce::Image expected (juce::Image::ARGB, 128, 128, true, juce::SoftwareImageType());
        {
            juce::Graphics g (expected);
            // Moves the drawing clear of the image's edges, since some placements start below
            // zero: a top of -6 lands on row 10. The comparison has to shift its area by the same
            // 16.
            g.setOrigin ({ 16, 16 });
            g.drawImage (source, c.placed, juce::RectanglePlacement::stretchToFit, false);
        }
        juce::Image got (juce::Image::ARGB, c.area.getWidth(), c.area.getHeight(), true, juce::SoftwareImageType());
        {
            const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData into (got, juce::Image::BitmapData::writeOnly);
            stretch.stretch (from, c.placed, c.area, into);
        }
        EXPECT_LE (test_support::differenceOf (expected.getClippedImage (c.area + juce::Point<int> (16, 16)), got).largest, c.tolerance);
    }
}

TEST (BilinearStretch, RepeatsTheEdgesPastThePicture)
{
    // A single pixel stretched anywhere is that pixel everywhere.
    juce::Image source (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    source.setPixelAt (0, 0, juce::Colour (juce::PixelARGB (200, 150, 100, 50)));
    juce::Image got (juce::Image::ARGB, 8, 8, true, juce::SoftwareImageType());
    BilinearStretch stretch;
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData into (got, juce::Image::BitmapData::writeOnly);
    // The area runs from -3 up to 5 on both axes while the picture covers 0 to 2, so got's pixel
    // (3, 3) lies on the picture and the corners lie outside it.
    stretch.stretch (from, { 0.0f, 0.0f, 2.0f, 2.0f }, { -3, -3, 8, 8 }, into);
    for (auto [x, y] : { std::pair { 0, 0 }, { 7, 0 }, { 3, 3 }, { 7, 7 } })
        EXPECT_EQ (got.getPixelAt (x, y), source.getPixelAt (0, 0)) << x << " " << y;
}
