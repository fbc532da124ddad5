/*
 * Blurs an image in place by averaging a square of pixels around each one, every byte of the pixel
 * on its own. Each round runs a horizontal pass from the image into `rows` and a vertical pass
 * back, so the next round starts from the blurred image. Both passes keep running sums, which
 * makes the cost per pixel independent of the radius. The scratch vectors and the quotient table
 * stay in the object between calls, so one object cannot serve two threads at once.
 */
#include "ui_core/BoxBlur.h"

#include <algorithm>

namespace ui_core
{
namespace
{
// Above this many taps the quotient table would be larger than the work it saves.
constexpr int maximumTabulatedTaps = 1024;
} // namespace

// Two rounds weight near pixels more than far ones, where one round would weight them all equally.
void boxBlur (juce::Image& image, int radius)
{
    BoxBlurBuffer buffer;
    buffer.blur (image, radius, 2);
}

void BoxBlurBuffer::prepareDivision (int taps)
{
    // A window too wide for the table leaves the old one in place; `blur` then divides directly
    // and never reads it.
    if (taps == quotientTaps || taps > maximumTabulatedTaps)
        return;
    // The largest sum is 255 in every tap, hence the extra entry: radius 2 gives 5 taps and 1276
    // entries, the last being 1275 / 5 = 255.
    quotients.resize ((size_t) (255 * taps + 1));
    for (size_t sum = 0; sum < quotients.size(); ++sum)
        quotients[sum] = (std::uint8_t) (sum / (size_t) taps);
    quotientTaps = taps;
}

void BoxBlurBuffer::blur (juce::Image& image, int radius, int rounds)
{
    if (radius < 1 || rounds < 1 || ! image.isValid() || image.getWidth() < 1 || image.getHeight() < 1)
        return;
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    blur (data, radius, rounds);
}

void BoxBlurBuffer::blur (juce::Image::BitmapData& data, int radius, int rounds)
{
    if (radius < 1 || rounds < 1 || data.width < 1 || data.height < 1)
        return;

    const int width = data.width;
    const int height = data.height;
    const int bytesPerPixel = data.pixelStride;
    const int rowBytes = width * bytesPerPixel;
    const int taps = 2 * radius + 1;

    // Must come before `quotients.data()` is taken, since resizing the table can move it.
    prepareDivision (taps);
    const bool tabulated = taps <= maximumTabulatedTaps;
    const std::uint8_t* quotient = quotients.data();
    const auto divide = [tabulated, quotient, taps] (std::int32_t sum) -> std::uint8_t
    {
        return tabulated ? quotient[sum] : (std::uint8_t) (sum / taps);
    };

    rows.resize ((size_t) rowBytes * (size_t) height);
    columnSums.resize ((size_t) rowBytes);

    for (int round = 0; round < rounds; ++round)
    {
        // Horizontal: image -> rows, one running sum per byte of the pixel.
        for (int y = 0; y < height; ++y)
        {
            const std::uint8_t* source = data.getLinePointer (y);
            std::uint8_t* target = rows.data() + (size_t) y * (size_t) rowBytes;
            for (int channel = 0; channel < bytesPerPixel; ++channel)
            {
                const auto at = [source, bytesPerPixel, channel, width] (int x)
                {
                    // Positions past either end repeat the edge pixel, so the window always holds
                    // `taps` values, even when the radius exceeds the width.
                    return (std::int32_t) source[std::clamp (x, 0, width - 1) * bytesPerPixel + channel];
                };
                std::int32_t sum = 0;
                for (int x = -radius; x <= radius; ++x)
                    sum += at (x);
                for (int x = 0; x < width; ++x)
                {
                    target[x * bytesPerPixel + channel] = divide (sum);
                    // Slides the window one pixel. With radius 1 and bytes 10, 20, 30 the sum
                    // starts at 10 + 10 + 20 = 40 and writes 13, then gains 30 and loses 10 to
                    // write 60 / 3 = 20.
                    sum += at (x + radius + 1) - at (x - radius);
                }
            }
        }

        // Vertical: rows -> image, whole rows at a time so memory is read in order.
        const auto rowAt = [this, rowBytes, height] (int y)
        {
            return rows.data() + (size_t) std::clamp (y, 0, height - 1) * (size_t) rowBytes;
        };
        // The sums still hold the previous round's last window, so each round starts them from
        // zero.
        std::fill (columnSums.begin(), columnSums.end(), 0);
        for (int y = -radius; y <= radius; ++y)
        {
            const std::uint8_t* row = rowAt (y);
            for (int i = 0; i < rowBytes; ++i)
                columnSums[(size_t) i] += row[i];
        }
        for (int y = 0; y < height; ++y)
        {
            std::uint8_t* target = data.getLinePointer (y);
            const std::uint8_t* entering = rowAt (y + radius + 1);
            const std::uint8_t* leaving = rowAt (y - radius);
            std::int32_t* sums = columnSums.data();
            for (int i = 0; i < rowBytes; ++i)
            {
                // Overwriting the image is harmless here because both the entering and the leaving
                // row are read from `rows`.
                target[i] = divide (sums[i]);
                sums[i] += (std::int32_t) entering[i] - (std::int32_t) leaving[i];
            }
        }
    }
}

} // namespace ui_core
