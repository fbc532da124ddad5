#include "ui_core/raster/BoxBlur.h"

#include "ui_core/raster/PixelLoops.h"

#include <algorithm>
#include <cstring>

namespace ui_core
{
namespace
{
// Above this many taps the quotient table would be larger than the work it saves.
constexpr int maximumTabulatedTaps = 1024;
constexpr int reciprocalShift = 24;

// The running sums of one row's bytes (one channel, every `stride` bytes) over windows of `taps`,
// from a row whose edges are already repeated outwards: no position needs clamping.
void sumWindows (const std::uint8_t* paddedRow, std::uint8_t* target, int width, int stride, int taps,
                 const std::uint8_t* quotient, std::uint32_t reciprocal) noexcept
{
    std::uint32_t sum = 0;
    for (int x = 0; x < taps; ++x)
        sum += paddedRow[x * stride];
    for (int x = 0; x < width; ++x)
    {
        target[x * stride] = reciprocal != 0 ? (std::uint8_t) ((sum * reciprocal) >> reciprocalShift)
                             : quotient != nullptr ? quotient[sum] : (std::uint8_t) (sum / (std::uint32_t) taps);
        sum += (std::uint32_t) paddedRow[(x + taps) * stride] - (std::uint32_t) paddedRow[x * stride];
    }
}

// One row of the vertical pass: each byte the quotient of its column's sum, and the sums moved on
// by a row.
HALVO_PIXEL_LOOP void divideAndMove (std::uint8_t* target, std::uint32_t* sums, const std::uint8_t* entering,
                                     const std::uint8_t* leaving, int bytes, std::uint32_t reciprocal) noexcept
{
    for (int i = 0; i < bytes; ++i)
    {
        target[i] = (std::uint8_t) ((sums[i] * reciprocal) >> reciprocalShift);
        sums[i] += (std::uint32_t) entering[i] - (std::uint32_t) leaving[i];
    }
}

void divideAndMoveByTable (std::uint8_t* target, std::uint32_t* sums, const std::uint8_t* entering, const std::uint8_t* leaving,
                           int bytes, int taps, const std::uint8_t* quotient) noexcept
{
    for (int i = 0; i < bytes; ++i)
    {
        target[i] = quotient != nullptr ? quotient[sums[i]] : (std::uint8_t) (sums[i] / (std::uint32_t) taps);
        sums[i] += (std::uint32_t) entering[i] - (std::uint32_t) leaving[i];
    }
}
} // namespace

void boxBlur (juce::Image& image, int radius)
{
    BoxBlurBuffer buffer;
    buffer.blur (image, radius, 2);
}

void BoxBlurBuffer::prepareDivision (int taps)
{
    if (taps == divisionTaps)
        return;
    divisionTaps = taps;
    // A multiply and a shift where that is exact for every sum of `taps` bytes (it is for the
    // small radii the views use), else a table, else a division.
    const auto largestSum = (std::uint32_t) (255 * taps);
    reciprocal = (std::uint32_t) (((1u << reciprocalShift) + (std::uint32_t) taps - 1) / (std::uint32_t) taps);
    for (std::uint32_t sum = 0; sum <= largestSum && reciprocal != 0; ++sum)
        if ((std::uint64_t) sum * reciprocal > 0xffffffffu || (sum * reciprocal) >> reciprocalShift != sum / (std::uint32_t) taps)
            reciprocal = 0;
    quotients.clear();
    if (reciprocal != 0 || taps > maximumTabulatedTaps)
        return;
    quotients.resize ((size_t) largestSum + 1);
    for (size_t sum = 0; sum < quotients.size(); ++sum)
        quotients[sum] = (std::uint8_t) (sum / (size_t) taps);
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

    prepareDivision (taps);
    const std::uint8_t* quotient = quotients.empty() ? nullptr : quotients.data();

    rows.resize ((size_t) rowBytes * (size_t) height);
    padded.resize ((size_t) (width + taps) * (size_t) bytesPerPixel);
    columnSums.resize ((size_t) rowBytes);

    for (int round = 0; round < rounds; ++round)
    {
        // Horizontal: image -> rows, one running sum per byte of the pixel, over a copy of the row
        // with its end pixels repeated `radius` (and one more) times.
        for (int y = 0; y < height; ++y)
        {
            const std::uint8_t* source = data.getLinePointer (y);
            std::uint8_t* target = rows.data() + (size_t) y * (size_t) rowBytes;
            for (int x = 0; x < radius; ++x)
                std::memcpy (padded.data() + (size_t) (x * bytesPerPixel), source, (size_t) bytesPerPixel);
            std::memcpy (padded.data() + (size_t) (radius * bytesPerPixel), source, (size_t) rowBytes);
            for (int x = radius + width; x < width + taps; ++x)
                std::memcpy (padded.data() + (size_t) (x * bytesPerPixel), source + (width - 1) * bytesPerPixel, (size_t) bytesPerPixel);
            for (int channel = 0; channel < bytesPerPixel; ++channel)
                sumWindows (padded.data() + channel, target + channel, width, bytesPerPixel, taps, quotient, reciprocal);
        }

        // Vertical: rows -> image, whole rows at a time so memory is read in order.
        const auto rowAt = [this, rowBytes, height] (int y)
        {
            return rows.data() + (size_t) std::clamp (y, 0, height - 1) * (size_t) rowBytes;
        };
        std::fill (columnSums.begin(), columnSums.end(), 0u);
        for (int y = -radius; y <= radius; ++y)
        {
            const std::uint8_t* row = rowAt (y);
            for (int i = 0; i < rowBytes; ++i)
                columnSums[(size_t) i] += row[i];
        }
        for (int y = 0; y < height; ++y)
        {
            if (reciprocal != 0)
                divideAndMove (data.getLinePointer (y), columnSums.data(), rowAt (y + radius + 1), rowAt (y - radius), rowBytes, reciprocal);
            else
                divideAndMoveByTable (data.getLinePointer (y), columnSums.data(), rowAt (y + radius + 1), rowAt (y - radius), rowBytes,
                                      taps, quotient);
        }
    }
}

} // namespace ui_core
