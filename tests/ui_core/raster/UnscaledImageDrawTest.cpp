#include "ui_core/raster/WordRgbImage.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The visualizer puts its picture on screen by drawing images unscaled into the window's ARGB
// image: the opaque part from an RGB image (of four bytes a pixel), the edges from an ARGB one. Every pixel covered must
// come out as JUCE's pixel blend makes it (an opaque pixel: its colour at full alpha), for rows of
// any width starting anywhere.
namespace unscaled_image_draw_test_cases {

namespace
{
constexpr int targetWidth = 40;
constexpr int targetHeight = 5;

// Distinct colours with every bit of each channel in use somewhere, so a pixel or byte taken from
// the wrong place shows; in an ARGB image, of every opacity (none and full too).
// An RGB image of four bytes a pixel has a byte in each that no pixel uses: it holds junk here.
juce::Image sourceImage (juce::Image::PixelFormat format, int width, int height, bool wordPixels = false)
{
    auto image = wordPixels ? ui_core::makeWordRgbImage (width, height)
                            : juce::Image (format, width, height, false, juce::SoftwareImageType());
    if (wordPixels)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                data.getPixelPointer (x, y)[3] = (juce::uint8) (37 * x + 11 * y);
    }
    std::uint32_t seed = 12345u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            seed = seed * 1664525u + 1013904223u;
            const auto alpha = (juce::uint8) ((x + y) % 5 == 0 ? 0 : ((x + y) % 5 == 1 ? 255 : seed & 0xff));
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (seed >> 24), (juce::uint8) (seed >> 16), (juce::uint8) (seed >> 8), alpha));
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

// A pixel of `source` blended over one of `under` by JUCE's pixel types, one pixel at a time.
template <typename Under, typename Over>
std::uint32_t blendedPixel (const juce::Image& under, int underX, int underY, const juce::Image& source, int x, int y)
{
    const juce::Image::BitmapData below (under, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData over (source, juce::Image::BitmapData::readOnly);
    juce::Image one (under.getFormat(), 1, 1, true, juce::SoftwareImageType());
    juce::Image::BitmapData result (one, juce::Image::BitmapData::readWrite);
    auto* pixel = reinterpret_cast<Under*> (result.getPixelPointer (0, 0));
    pixel->set (*reinterpret_cast<const Under*> (below.getPixelPointer (underX, underY)));
    pixel->blend (*reinterpret_cast<const Over*> (over.getPixelPointer (x, y)));
    return rawPixel (one, 0, 0);
}

std::uint32_t blendedPixel (const juce::Image& under, int underX, int underY, const juce::Image& source, int x, int y)
{
    const bool rgbUnder = under.getFormat() == juce::Image::RGB;
    if (source.getFormat() == juce::Image::RGB)
        return rgbUnder ? blendedPixel<juce::PixelRGB, juce::PixelRGB> (under, underX, underY, source, x, y)
                        : blendedPixel<juce::PixelARGB, juce::PixelRGB> (under, underX, underY, source, x, y);
    return rgbUnder ? blendedPixel<juce::PixelRGB, juce::PixelARGB> (under, underX, underY, source, x, y)
                    : blendedPixel<juce::PixelARGB, juce::PixelARGB> (under, underX, underY, source, x, y);
}
} // namespace

TEST (UnscaledImageDraw, EveryCoveredPixelIsBlendedAsOneAtATimeAndNoOtherChanges)
{
    // Rows of one to eight pixels and longer ones (several are copied or blended at a time),
    // whole and cut by the target's edges or by a hole in the clip (runs that start at odd
    // columns), at a display scale of one and of two, from RGB and ARGB images into ARGB and RGB
    // targets.
    constexpr auto rgb = juce::Image::RGB;
    constexpr auto argb = juce::Image::ARGB;
    constexpr bool words = true;  // an RGB source of four bytes a pixel
    struct Case { int width, height, x, y; juce::Rectangle<int> hole; float scale; juce::Image::PixelFormat format, sourceFormat = rgb; bool wordPixels = false; };
    const Case cases[] = {
        { 1, 1, 0, 0, {}, 1.0f, argb },
        { 2, 3, 5, 1, {}, 1.0f, argb },
        { 3, 2, 9, 2, {}, 1.0f, argb },
        { 4, 4, 1, 0, {}, 1.0f, argb },
        { 5, 3, 17, 1, {}, 1.0f, argb },
        { 6, 2, 24, 3, {}, 1.0f, argb },
        { 7, 5, 3, 0, {}, 1.0f, argb },
        { 8, 3, 31, 2, {}, 1.0f, argb },
        { 13, 4, 11, 1, {}, 1.0f, argb },
        { 33, 5, 0, 0, {}, 1.0f, argb },
        { 12, 3, -5, 1, {}, 1.0f, argb },             // cut by the left edge
        { 15, 3, 30, 0, {}, 1.0f, argb },             // cut by the right edge
        { 29, 5, 2, 0, { 7, 1, 3, 3 }, 1.0f, argb },  // three runs in some rows
        { 26, 4, 4, 0, { 10, 0, 6, 5 }, 2.0f, argb },
        { 29, 5, 2, 0, { 7, 1, 3, 3 }, 1.0f, rgb },
        { 1, 1, 0, 0, {}, 1.0f, argb, argb },
        { 7, 5, 3, 0, {}, 1.0f, argb, argb },
        { 9, 3, 17, 1, {}, 1.0f, argb, argb },
        { 33, 5, 0, 0, {}, 1.0f, argb, argb },
        { 15, 3, 30, 0, {}, 1.0f, argb, argb },
        { 29, 5, 2, 0, { 7, 1, 3, 3 }, 1.0f, argb, argb },
        { 26, 4, 4, 0, { 10, 0, 6, 5 }, 2.0f, argb, argb },
        { 29, 5, 2, 0, { 7, 1, 3, 3 }, 1.0f, rgb, argb },
        { 1, 1, 0, 0, {}, 1.0f, argb, rgb, words },
        { 7, 5, 3, 0, {}, 1.0f, argb, rgb, words },
        { 12, 3, -5, 1, {}, 1.0f, argb, rgb, words },
        { 15, 3, 30, 0, {}, 1.0f, argb, rgb, words },
        { 29, 5, 2, 0, { 7, 1, 3, 3 }, 1.0f, argb, rgb, words },
        { 26, 4, 4, 0, { 10, 0, 6, 5 }, 2.0f, argb, rgb, words },
        { 29, 5, 2, 0, { 7, 1, 3, 3 }, 1.0f, rgb, rgb, words },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " wide at " + juce::String (c.x) + ", " + juce::String (c.y)
                      + (c.hole.isEmpty() ? "" : ", with a hole") + ", scale " + juce::String (c.scale)
                      + (c.format == rgb ? ", RGB target" : "") + (c.sourceFormat == argb ? ", ARGB source" : "")
                      + (c.wordPixels ? ", four bytes a source pixel" : ""));
        const auto source = sourceImage (c.sourceFormat, c.width, c.height, c.wordPixels);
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
                const auto expected = drawn ? blendedPixel (before, x, y, source, x - c.x, y - c.y) : rawPixel (before, x, y);
                ASSERT_EQ (rawPixel (target, x, y), expected) << "pixel " << x << ", " << y;
            }
    }
}

} // namespace unscaled_image_draw_test_cases
