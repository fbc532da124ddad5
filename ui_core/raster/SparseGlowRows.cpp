#include "ui_core/raster/SparseGlowRows.h"

#include "ui_core/raster/PixelLoops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ui_core
{
namespace
{
// sum / 3 for sums up to 3 * 255, as the high half of a 16-bit multiply, which the compiler
// vectorises as one instruction for sixteen sums.
inline std::uint8_t divideByThree (std::uint16_t sum) noexcept
{
    return (std::uint8_t) (((std::uint32_t) sum * 21846u) >> 16);
}

} // namespace

PixelRows pixelRowsOf (const juce::Image::BitmapData& data) noexcept
{
    return { data.data, data.width, data.height, (std::size_t) data.lineStride, data.pixelStride };
}

RowSpan findNonZeroSpan (const std::uint8_t* row, int begin, int end, int pixelBytes) noexcept
{
    const auto isSet = [row, pixelBytes] (int x)
    {
        if (pixelBytes == 1)
            return row[x] != 0;
        std::uint32_t pixel;
        std::memcpy (&pixel, row + x * pixelBytes, sizeof (pixel));
        return pixel != 0;
    };
    // Eight one-byte pixels are read at a time where they are all zero.
    const auto eightClear = [row, pixelBytes] (int x)
    {
        if (pixelBytes != 1)
            return false;
        std::uint64_t pixels;
        std::memcpy (&pixels, row + x, sizeof (pixels));
        return pixels == 0;
    };
    int first = begin;
    while (first + 8 <= end && eightClear (first))
        first += 8;
    while (first < end && ! isSet (first))
        ++first;
    if (first == end)
        return {};
    int last = end;
    while (last - 8 > first && eightClear (last - 8))
        last -= 8;
    --last;
    while (! isSet (last))
        --last;
    return { first, last + 1 };
}

void scanNonZeroSpans (const PixelRows& pixels, int firstRow, int lastRow, int begin, int end,
                       std::vector<RowSpan>& spans)
{
    spans.assign ((std::size_t) pixels.height, RowSpan {});
    firstRow = std::max (firstRow, 0);
    lastRow = std::min (lastRow, pixels.height);
    begin = std::max (begin, 0);
    end = std::min (end, pixels.width);
    for (int y = firstRow; y < lastRow; ++y)
        spans[(std::size_t) y] = findNonZeroSpan (pixels.row (y), begin, end, pixels.pixelBytes);
}

namespace
{
using Float8 = float __attribute__ ((vector_size (32)));
using Int8 = std::int32_t __attribute__ ((vector_size (32)));

// How many rows reachInRows works out at a time (a multiple of eight).
constexpr int rowBlock = 64;

// For the rows firstRow, firstRow + 1, ... (`count` of them, rounded up to eight): the columns
// [begin, end) within `margin` of the segment from (x1, y1) to (x2, y2), which is not level:
// where the part of the segment within `margin` of the row lies, widened by `margin` and clamped
// to [0, width). Eight rows at a time, with the arithmetic of one row at a time (the floor and
// ceiling of a float by truncating and stepping, which is exact for whole numbers an int holds).
// Against one row at a time, addPathSpans takes 1.6 instead of 4.1 % of the visualizer bench's
// moving harmonic-29 frame at 530 x 402 (profiled, load 5 to 6).
HALVO_PIXEL_LOOP void reachInRows (float x1, float y1, float x2, float y2, float margin, int width, int firstRow, int count,
                                   int* __restrict begins, int* __restrict ends) noexcept
{
    const float dy = y2 - y1;
    const Int8 lanes = { 0, 1, 2, 3, 4, 5, 6, 7 };
    for (int k = 0; k < count; k += 8)
    {
        const Float8 rows = __builtin_convertvector (lanes + (firstRow + k), Float8);
        Float8 t1 = (rows - margin - y1) / dy;
        Float8 t2 = (rows + 1.0f + margin - y1) / dy;
        t1 = t1 < 0.0f ? Float8 {} : (1.0f < t1 ? Float8 {} + 1.0f : t1);
        t2 = t2 < 0.0f ? Float8 {} : (1.0f < t2 ? Float8 {} + 1.0f : t2);
        const Float8 from = x1 + (x2 - x1) * t1;
        const Float8 to = x1 + (x2 - x1) * t2;
        const Float8 left = (to < from ? to : from) - margin;
        const Float8 right = (from < to ? to : from) + margin;
        Int8 begin = __builtin_convertvector (left, Int8);
        begin += left < __builtin_convertvector (begin, Float8);  // -1 where truncating went up
        Int8 end = __builtin_convertvector (right, Int8);
        end -= right > __builtin_convertvector (end, Float8);     // +1 where truncating went down
        end += 1;
        begin = begin < 0 ? Int8 {} : begin;
        end = width < end ? Int8 {} + width : end;
        std::memcpy (begins + k, &begin, sizeof (begin));
        std::memcpy (ends + k, &end, sizeof (end));
    }
}
} // namespace

void addPathSpans (const juce::Path& path, const juce::AffineTransform& transform, float margin, int width,
                   int height, std::vector<RowSpan>& spans)
{
    spans.resize ((std::size_t) height);
    const auto unite = [&spans] (int y, RowSpan covered)
    {
        if (! covered.isEmpty())
            spans[(std::size_t) y] = spans[(std::size_t) y].unitedWith (covered);
    };
    alignas (32) int begins[rowBlock];
    alignas (32) int ends[rowBlock];
    juce::PathFlatteningIterator segments (path, transform);
    while (segments.next())
    {
        const float top = std::min (segments.y1, segments.y2) - margin;
        const float bottom = std::max (segments.y1, segments.y2) + margin;
        const int firstRow = std::max ((int) std::floor (top), 0);
        const int lastRow = std::min ((int) std::ceil (bottom), height - 1);
        if (! (std::abs (segments.y2 - segments.y1) > 1.0e-6f))
        {
            // Level: the same columns in every row.
            const RowSpan covered { std::max ((int) std::floor (std::min (segments.x1, segments.x2) - margin), 0),
                                    std::min ((int) std::ceil (std::max (segments.x1, segments.x2) + margin) + 1, width) };
            for (int y = firstRow; y <= lastRow; ++y)
                unite (y, covered);
            continue;
        }
        for (int y = firstRow; y <= lastRow; y += rowBlock)
        {
            const int count = std::min (lastRow + 1 - y, rowBlock);
            reachInRows (segments.x1, segments.y1, segments.x2, segments.y2, margin, width, y, count, begins, ends);
            for (int i = 0; i < count; ++i)
                unite (y + i, { begins[i], ends[i] });
        }
    }
}

void clearSpans (const PixelRows& pixels, std::vector<RowSpan>& spans) noexcept
{
    const int bytesPerPixel = pixels.pixelBytes;
    for (int y = 0; y < (int) spans.size() && y < pixels.height; ++y)
    {
        auto& span = spans[(std::size_t) y];
        if (! span.isEmpty())
            std::memset (pixels.row (y) + span.begin * bytesPerPixel, 0, (std::size_t) (span.end - span.begin) * bytesPerPixel);
        span = {};
    }
}

HALVO_PIXEL_LOOP void SparseBoxBlur::blurRound (const PixelRows& pixels, std::vector<RowSpan>& spans)
{
    const int width = pixels.width;
    const int height = pixels.height;
    const int bytesPerPixel = pixels.pixelBytes;
    if (width < 1 || height < 1)
        return;
    const std::size_t rowBytes = (std::size_t) width * bytesPerPixel;
    if (rowsWidth != width || rowsHeight != height || rowsPixelBytes != bytesPerPixel)
    {
        rows.assign (rowBytes * (std::size_t) height, 0);
        rowSpans.assign ((std::size_t) height, RowSpan {});
        rowsWidth = width;
        rowsHeight = height;
        rowsPixelBytes = bytesPerPixel;
    }
    else
    {
        clearSpans ({ rows.data(), width, height, rowBytes, bytesPerPixel }, rowSpans);
    }
    spans.resize ((std::size_t) height);

    // Horizontal: each non-empty row, one pixel wider on each side, into `rows`.
    for (int y = 0; y < height; ++y)
    {
        const RowSpan source = spans[(std::size_t) y];
        if (source.isEmpty())
            continue;
        const RowSpan target = source.grownBy (1, width);
        const std::uint8_t* in = pixels.row (y);
        std::uint8_t* out = rows.data() + (std::size_t) y * rowBytes;
        // Zero outside the source span, clamped at the image edges.
        const auto at = [in, source, width, bytesPerPixel] (int x, int channel) -> unsigned
        {
            x = std::clamp (x, 0, width - 1);
            return (x < source.begin || x >= source.end) ? 0u : in[x * bytesPerPixel + channel];
        };
        const int innerBegin = std::max (target.begin, source.begin + 1);
        const int innerEnd = std::min (target.end, source.end - 1);
        for (int x = target.begin; x < target.end; ++x)
        {
            if (x == innerBegin && innerBegin < innerEnd)
            {
                // Interior: all three taps inside the span, no clamping needed.
                const std::uint8_t* __restrict p = in + (x - 1) * bytesPerPixel;
                std::uint8_t* __restrict o = out + x * bytesPerPixel;
                // Past the interior the pixels are either done again below or zero.
                const int bytes = inWholeVectors ((innerEnd - innerBegin) * bytesPerPixel,
                                                  (int) rowBytes - (innerBegin + 1) * bytesPerPixel);
                for (int i = 0; i < bytes; ++i)
                    o[i] = divideByThree ((std::uint16_t) (p[i] + p[i + bytesPerPixel] + p[i + 2 * bytesPerPixel]));
                x = innerEnd - 1;
                continue;
            }
            for (int channel = 0; channel < bytesPerPixel; ++channel)
                out[x * bytesPerPixel + channel] = divideByThree ((std::uint16_t) (at (x - 1, channel) + at (x, channel) + at (x + 1, channel)));
        }
        rowSpans[(std::size_t) y] = target;
    }

    // Vertical: each row from the rows above and below (clamped at the edges), back into the image;
    // `rows` is zero outside its spans, so the three rows are summed over the widest of them.
    for (int y = 0; y < height; ++y)
    {
        const int neighbours[3] = { std::max (y - 1, 0), y, std::min (y + 1, height - 1) };
        RowSpan target;
        for (const int n : neighbours)
            target = target.unitedWith (rowSpans[(std::size_t) n]);
        if (target.isEmpty())
            continue;

        const std::uint8_t* __restrict above = rows.data() + (std::size_t) neighbours[0] * rowBytes;
        const std::uint8_t* __restrict centre = rows.data() + (std::size_t) neighbours[1] * rowBytes;
        const std::uint8_t* __restrict below = rows.data() + (std::size_t) neighbours[2] * rowBytes;
        std::uint8_t* __restrict out = pixels.row (y);
        // Past the three rows' spans they are zero, as is the image there.
        const int end = target.begin * bytesPerPixel
                        + inWholeVectors ((target.end - target.begin) * bytesPerPixel, (int) rowBytes - target.begin * bytesPerPixel);
        for (int i = target.begin * bytesPerPixel; i < end; ++i)
            out[i] = divideByThree ((std::uint16_t) (above[i] + centre[i] + below[i]));
        spans[(std::size_t) y] = findNonZeroSpan (out, target.begin, target.end, bytesPerPixel);
    }
}

} // namespace ui_core
