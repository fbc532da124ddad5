#include "plugin/editor/LayeredGlowImage.h"

#include "ui_core/raster/SparseGlowRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// One row of a coverage layer in `colour` over the premultiplied row. A pixel without coverage
// leaves the row's pixel as it is (nothing added, all kept), so no pixel needs a test.
void layCoverageRow (float* out, const std::uint8_t* coverage, int width, const float (&colour)[3], float scale) noexcept
{
    constexpr float byteScale = 1.0f / 255.0f;
    for (int x = 0; x < width; ++x, out += 4)
    {
        const float alpha = (float) coverage[x] * byteScale * scale;
        const float keep = 1.0f - alpha;
        out[0] = colour[0] * alpha + out[0] * keep;
        out[1] = colour[1] * alpha + out[1] * keep;
        out[2] = colour[2] * alpha + out[2] * keep;
        out[3] = alpha + out[3] * keep;
    }
}

// The same for a premultiplied colour layer at `scale`.
void layColourRow (float* out, const juce::PixelARGB* pixels, int width, float scale) noexcept
{
    constexpr float byteScale = 1.0f / 255.0f;
    for (int x = 0; x < width; ++x, out += 4)
    {
        const auto& pixel = pixels[x];
        const float alpha = (float) pixel.getAlpha() * byteScale * scale;
        const float keep = 1.0f - alpha;
        out[0] = (float) pixel.getRed() * byteScale * scale + out[0] * keep;
        out[1] = (float) pixel.getGreen() * byteScale * scale + out[1] * keep;
        out[2] = (float) pixel.getBlue() * byteScale * scale + out[2] * keep;
        out[3] = alpha + out[3] * keep;
    }
}
} // namespace

juce::Image LayeredGlowImage::compose (int width, int height, std::span<const Layer> layers)
{
    if (width <= 0 || height <= 0)
        return {};
    if (! picture.isValid() || picture.getWidth() < width || picture.getHeight() < height)
        picture = juce::Image (juce::Image::ARGB, std::max (width, picture.isValid() ? picture.getWidth() : 0),
                               std::max (height, picture.isValid() ? picture.getHeight() : 0), false, juce::SoftwareImageType());
    const juce::Image::BitmapData out (picture, 0, 0, width, height, juce::Image::BitmapData::writeOnly);

    sources.clear();
    for (const auto& layer : layers)
    {
        const float opacity = juce::jlimit (0.0f, 1.0f, layer.opacity);
        if (! layer.image.isValid() || opacity <= 0.0f || layer.image.getWidth() < width || layer.image.getHeight() < height)
            continue;
        juce::Image image (layer.image); // shares the pixels: BitmapData takes a non-const image
        const juce::Image::BitmapData data (image, 0, 0, width, height, juce::Image::BitmapData::readOnly);
        sources.push_back ({ image, data.data, data.lineStride, layer.image.getFormat() == juce::Image::SingleChannel,
                             { layer.colour.getFloatRed(), layer.colour.getFloatGreen(), layer.colour.getFloatBlue() }, opacity });
    }

    // Row by row, so the premultiplied floats the layers are laid over in stay in the cache, and
    // only between the first and the last pixel any layer draws: a glow is mostly empty around
    // its curve, and a pixel no layer draws stays transparent.
    row.resize ((std::size_t) width * 4);
    const auto toByte = [] (float value) { return (juce::uint8) juce::jlimit (0, 255, (int) (value * 255.0f + 0.5f)); };
    for (int y = 0; y < height; ++y)
    {
        ui_core::RowSpan drawn;
        for (const auto& source : sources)
            drawn = drawn.unitedWith (ui_core::findNonZeroSpan (source.pixels + (std::ptrdiff_t) y * source.lineStride, 0, width,
                                                                source.coverage ? 1 : 4));
        const int left = drawn.begin, right = drawn.end;
        auto* target = reinterpret_cast<juce::PixelARGB*> (out.getLinePointer (y));
        if (drawn.isEmpty())
        {
            std::memset (target, 0, (std::size_t) width * sizeof (juce::PixelARGB));
            continue;
        }
        std::memset (target, 0, (std::size_t) left * sizeof (juce::PixelARGB));
        std::memset (target + right, 0, (std::size_t) (width - right) * sizeof (juce::PixelARGB));

        const int count = right - left;
        std::fill (row.begin(), row.begin() + count * 4, 0.0f);
        for (const auto& source : sources)
        {
            const auto* line = source.pixels + (std::ptrdiff_t) y * source.lineStride;
            if (source.coverage)
                layCoverageRow (row.data(), line + left, count, source.rgb, source.opacity);
            else
                layColourRow (row.data(), reinterpret_cast<const juce::PixelARGB*> (line) + left, count, source.opacity);
        }
        const float* in = row.data();
        for (int x = left; x < right; ++x, in += 4)
        {
            const auto alpha = toByte (in[3]);
            // Premultiplied: no channel above the alpha, whatever the rounding.
            target[x].setARGB (alpha, std::min (toByte (in[0]), alpha), std::min (toByte (in[1]), alpha), std::min (toByte (in[2]), alpha));
        }
    }
    return picture.getClippedImage ({ 0, 0, width, height });
}
