#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The visualizer puts its opaque picture on screen by drawing an RGB image unscaled into the
// window's ARGB image: every pixel it covers must become the picture's colour at full alpha, for
// rows of any width starting anywhere.
namespace opaque_image_draw_test_cases {

namespace
{
constexpr int targetWidth = 40;
constexpr int targetHeight = 5;

// Distinct colours with every bit of each channel in use somewhere, so a pixel or byte taken from
// the wrong place shows.
juce::Image opaqueSource (int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    std::uint32_t seed = 12345u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            seed = seed * 1664525u + 1013904223u;
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (seed >> 24), (juce::uint8) (seed >> 16), (juce::uint8) (seed >> 8)));
        }
    return image;
}

// What lies under: translucent premultiplied pixels, a different one in each column.
juce::Image translucentTarget (juce::Image::PixelFormat format)
{
    juce::Image image (format, targetWidth, targetHeight, true, juce::SoftwareImageType());
    for (int y = 0; y < targetHeight; ++y)
        for (int x = 0; x < targetWidth; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (7 * x), (juce::uint8) (200 - 3 * x), (juce::uint8) (40 + y),
                                                  (juce::uint8) (60 + 4 * x)));
    return image;
}

std::uint32_t rawPixel (const juce::Image& image, int x, int y)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    const auto* pixel = data.getPixelPointer (x, y);
    std::uint32_t value = 0;
    for (int byte = 0; byte < data.pixelStride; ++byte)
        value |= (std::uint32_t) pixel[byte] << (8 * byte);
    return value;
}

// The pixel `source` gives at full opacity, in the target's format: the same colour, alpha 255.
std::uint32_t opaquePixelIn (const juce::Image& target, const juce::Image& source, int x, int y)
{
    juce::Image one (target.getFormat(), 1, 1, true, juce::SoftwareImageType());
    one.setPixelAt (0, 0, source.getPixelAt (x, y));
    return rawPixel (one, 0, 0);
}
} // namespace

TEST (OpaqueImageDraw, EveryCoveredPixelBecomesTheSourceColourAndNoOtherChanges)
{
    // Rows of one to eight pixels and longer ones (four pixels are copied at a time), whole and
    // cut by the target's edges or by a hole in the clip (runs that start at odd columns), at a
    // display scale of one and of two, into ARGB and RGB targets.
    struct Case { int width, height, x, y; juce::Rectangle<int> hole; float scale; juce::Image::PixelFormat format; };
    const Case cases[] = {
        { 1, 1, 0, 0, {}, 1.0f, juce::Image::ARGB },
        { 2, 3, 5, 1, {}, 1.0f, juce::Image::ARGB },
        { 3, 2, 9, 2, {}, 1.0f, juce::Image::ARGB },
        { 4, 4, 1, 0, {}, 1.0f, juce::Image::ARGB },
        { 5, 3, 17, 1, {}, 1.0f, juce::Image::ARGB },
        { 6, 2, 24, 3, {}, 1.0f, juce::Image::ARGB },
        { 7, 5, 3, 0, {}, 1.0f, juce::Image::ARGB },
        { 8, 3, 31, 2, {}, 1.0f, juce::Image::ARGB },
        { 13, 4, 11, 1, {}, 1.0f, juce::Image::ARGB },
        { 33, 5, 0, 0, {}, 1.0f, juce::Image::ARGB },
        { 12, 3, -5, 1, {}, 1.0f, juce::Image::ARGB },             // cut by the left edge
        { 15, 3, 30, 0, {}, 1.0f, juce::Image::ARGB },             // cut by the right edge
        { 29, 5, 2, 0, { 7, 1, 3, 3 }, 1.0f, juce::Image::ARGB },  // three runs in some rows
        { 26, 4, 4, 0, { 10, 0, 6, 5 }, 2.0f, juce::Image::ARGB },
        { 29, 5, 2, 0, { 7, 1, 3, 3 }, 1.0f, juce::Image::RGB },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " wide at " + juce::String (c.x) + ", " + juce::String (c.y)
                      + (c.hole.isEmpty() ? "" : ", with a hole") + ", scale " + juce::String (c.scale)
                      + (c.format == juce::Image::RGB ? ", RGB target" : ""));
        const auto source = opaqueSource (c.width, c.height);
        const auto before = translucentTarget (c.format);
        auto target = before.createCopy();
        {
            juce::Graphics g (target);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            if (! c.hole.isEmpty())
                g.excludeClipRegion (c.hole.toFloat().transformedBy (juce::AffineTransform::scale (1.0f / c.scale))
                                         .getSmallestIntegerContainer());
            // In display pixels: the way a view draws a layer rendered at the display's scale.
            g.drawImageTransformed (source, juce::AffineTransform::translation ((float) c.x, (float) c.y).scaled (1.0f / c.scale));
        }
        const juce::Rectangle<int> covered (c.x, c.y, c.width, c.height);
        for (int y = 0; y < targetHeight; ++y)
            for (int x = 0; x < targetWidth; ++x)
            {
                const bool drawn = covered.contains (x, y) && ! c.hole.contains (x, y);
                const auto expected = drawn ? opaquePixelIn (target, source, x - c.x, y - c.y) : rawPixel (before, x, y);
                ASSERT_EQ (rawPixel (target, x, y), expected) << "pixel " << x << ", " << y;
            }
    }
}

} // namespace opaque_image_draw_test_cases
