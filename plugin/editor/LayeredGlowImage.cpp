#include "plugin/editor/LayeredGlowImage.h"

#include <algorithm>
#include <cmath>

void LayeredGlowImage::begin (int newWidth, int newHeight)
{
    width = std::max (newWidth, 0);
    height = std::max (newHeight, 0);
    premultiplied.assign ((std::size_t) width * (std::size_t) height * 4, 0.0f);
}

void LayeredGlowImage::layOver (const juce::Image& layer, juce::Colour colour, float opacity)
{
    opacity = juce::jlimit (0.0f, 1.0f, opacity);
    if (! layer.isValid() || opacity <= 0.0f || layer.getWidth() < width || layer.getHeight() < height)
        return;
    juce::Image source (layer); // shares the pixels: BitmapData takes a non-const image
    const juce::Image::BitmapData pixels (source, 0, 0, width, height, juce::Image::BitmapData::readOnly);
    const bool coverage = layer.getFormat() == juce::Image::SingleChannel;
    const float red = colour.getFloatRed(), green = colour.getFloatGreen(), blue = colour.getFloatBlue();
    constexpr float byteScale = 1.0f / 255.0f;
    for (int y = 0; y < height; ++y)
    {
        float* out = premultiplied.data() + (std::size_t) y * (std::size_t) width * 4;
        for (int x = 0; x < width; ++x, out += 4)
        {
            float drawn[4];
            if (coverage)
            {
                const float alpha = (float) *pixels.getPixelPointer (x, y) * byteScale * opacity;
                drawn[0] = red * alpha;
                drawn[1] = green * alpha;
                drawn[2] = blue * alpha;
                drawn[3] = alpha;
            }
            else
            {
                const auto* argb = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y));
                drawn[0] = (float) argb->getRed() * byteScale * opacity;
                drawn[1] = (float) argb->getGreen() * byteScale * opacity;
                drawn[2] = (float) argb->getBlue() * byteScale * opacity;
                drawn[3] = (float) argb->getAlpha() * byteScale * opacity;
            }
            if (drawn[3] <= 0.0f)
                continue;
            const float keep = 1.0f - drawn[3];
            for (int c = 0; c < 4; ++c)
                out[c] = drawn[c] + out[c] * keep;
        }
    }
}

juce::Image LayeredGlowImage::result()
{
    if (width <= 0 || height <= 0)
        return {};
    if (! picture.isValid() || picture.getWidth() < width || picture.getHeight() < height)
        picture = juce::Image (juce::Image::ARGB, std::max (width, picture.isValid() ? picture.getWidth() : 0),
                               std::max (height, picture.isValid() ? picture.getHeight() : 0), false, juce::SoftwareImageType());
    const juce::Image::BitmapData pixels (picture, 0, 0, width, height, juce::Image::BitmapData::writeOnly);
    const auto toByte = [] (float value) { return (juce::uint8) juce::jlimit (0, 255, (int) (value * 255.0f + 0.5f)); };
    for (int y = 0; y < height; ++y)
    {
        const float* in = premultiplied.data() + (std::size_t) y * (std::size_t) width * 4;
        for (int x = 0; x < width; ++x, in += 4)
        {
            const auto alpha = toByte (in[3]);
            // Premultiplied: no channel above the alpha, whatever the rounding.
            reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))
                ->setARGB (alpha, std::min (toByte (in[0]), alpha), std::min (toByte (in[1]), alpha), std::min (toByte (in[2]), alpha));
        }
    }
    return picture.getClippedImage ({ 0, 0, width, height });
}
