/*
 * Backs a JUCE image that reports itself as RGB with one zeroed heap block of four-byte pixels,
 * which the renderer and other users reach through the strides that initialiseBitmapData fills in.
 */
#include "ui_core/raster/WordRgbImage.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace ui_core
{
namespace
{
class WordRgbPixelData final : public juce::ImagePixelData
{
public:
    WordRgbPixelData (int w, int h)
        : juce::ImagePixelData (juce::Image::RGB, w, h), lineStride (4 * std::max (w, 1))
    {
        pixels.allocate ((std::size_t) lineStride * (std::size_t) std::max (h, 1), true);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        // The Image made from *this holds a counted reference, so the pixels live at least as long
        // as the renderer.
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // For a width of 10 the stride is 40, so pixel (3, 2) starts at byte 12 + 80 = 92.
        const auto offset = (std::size_t) x * 4 + (std::size_t) y * (std::size_t) lineStride;
        bitmap.data = pixels + offset;
        bitmap.size = (std::size_t) height * (std::size_t) lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = 4;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    juce::ImagePixelData::Ptr clone() override
    {
        auto* copy = new WordRgbPixelData (width, height);
        // A straight copy of the whole block works because equal widths give equal strides.
        std::memcpy (copy->pixels, pixels, (std::size_t) lineStride * (std::size_t) std::max (height, 1));
        return juce::ImagePixelData::Ptr (copy);
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    juce::HeapBlock<std::uint8_t> pixels;
    const int lineStride;
};
} // namespace

juce::Image makeWordRgbImage (int width, int height)
{
    return juce::Image (juce::ImagePixelData::Ptr (new WordRgbPixelData (width, height)));
}

} // namespace ui_core
