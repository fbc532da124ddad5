/*
 * Blurs and clears images by touching just the stretch of each row that can hold non-zero pixels.
 * Every row has one half-open span; the spans come either from scanning the pixels or from a
 * path's outline, and they steer both the clearing and the blur. The blur reads the image into a
 * scratch buffer horizontally, writes it back vertically and tightens the spans, so further rounds
 * can follow directly. All of it rests on one rule: a pixel outside its row's span is zero,
 * because it is neither read nor cleared.
 */
#include "ui_core/SparseGlowRows.h"

#include "ui_core/PixelLoops.h"
#include <algorithm>
#include <cstring>

namespace ui_core
{
namespace
{
// sum / 3 for sums up to 3 * 255, as the high half of a 16-bit multiply, which the compiler
// vectorises as one instruction for sixteen sums.
inline std::uint8_t divideByThree (std::uint16_t sum) noexcept
{
    // 21846 * 3 is 65538, just above 65536, so the shift gives the exact floor over this range: 3
    // gives 1, 764 gives 254 and 765 gives 255.
    return (std::uint8_t) (((std::uint32_t) sum * 21846u) >> 16);
}
} // namespace

// A view of the bitmap's own memory, not a copy: writes through it change the image, and it must
// not outlive the BitmapData.
PixelRows pixelRowsOf (const juce::Image::BitmapData& data) noexcept
{
    return { data.data, data.width, data.height, (std::size_t) data.lineStride, data.pixelStride };
}

// Needs begin <= end, and pixels of either one byte or four, as anything but one byte is tested
// through a 32-bit read. With 0 to 20 and only pixel 10 set, the front skips to 8 and steps to 10,
// the back jumps from 20 to 12 and steps down to 10, and the result is { 10, 11 }.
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
    // The strict comparison keeps the block clear of `first`, which is known to be set.
    while (last - 8 > first && eightClear (last - 8))
        last -= 8;
    --last;
    // Needs no lower bound, since it stops at `first` at the latest.
    while (! isSet (last))
        --last;
    return { first, last + 1 };
}

void scanNonZeroSpans (const PixelRows& pixels, int firstRow, int lastRow, int begin, int end,
                       std::vector<RowSpan>& spans)
{
    // Rows outside the scanned range end up empty, whatever the vector held before.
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
// Widens the spans of the rows near one segment to hold every pixel within `margin` of it.
HALVO_PIXEL_LOOP void addSegmentSpans (float x1, float y1, float x2, float y2, float margin, int width, int height,
                                       RowSpan* spans) noexcept
{
    const float top = std::min (y1, y2) - margin;
    const float bottom = std::max (y1, y2) + margin;
    const int firstRow = std::max ((int) std::floor (top), 0);
    const int lastRow = std::min ((int) std::ceil (bottom), height - 1);
    const float dy = y2 - y1;
    // Row y covers y to y + 1, so the segment matters from y - margin to y + 1 + margin. For (0,
    // 0) to (8, 8), margin 1 and y = 4, t runs from 3/8 to 6/8, x from 3 to 6, and the span is {
    // 2, 8 }.
    for (int y = firstRow; y <= lastRow; ++y)
    {
        // The part of the segment within `margin` of this row, then its x extent widened.
        float from = x1, to = x2;
        // A nearly horizontal segment skips the division by dy and counts with its whole x extent
        // in each row it reaches.
        if (std::abs (dy) > 1.0e-6f)
        {
            const float t1 = std::clamp (((float) y - margin - y1) / dy, 0.0f, 1.0f);
            const float t2 = std::clamp (((float) y + 1.0f + margin - y1) / dy, 0.0f, 1.0f);
            from = x1 + (x2 - x1) * t1;
            to = x1 + (x2 - x1) * t2;
        }
        // An upward segment gives `from` and `to` in swapped order, hence the min and max.
        const RowSpan covered { std::max ((int) std::floor (std::min (from, to) - margin), 0),
                                std::min ((int) std::ceil (std::max (from, to) + margin) + 1, width) };
        if (! covered.isEmpty())
            spans[y] = spans[y].unitedWith (covered);
    }
}
} // namespace

void addPathSpans (const juce::Path& path, const juce::AffineTransform& transform, float margin, int width,
                   int height, std::vector<RowSpan>& spans)
{
    // Existing spans are kept and widened, so several paths can be gathered by repeated calls;
    // start from empty spans for a single path.
    spans.resize ((std::size_t) height);
    juce::PathFlatteningIterator segments (path, transform);
    while (segments.next())
        addSegmentSpans (segments.x1, segments.y1, segments.x2, segments.y2, margin, width, height, spans.data());
}

// Zeroes the spans and then empties them, so pixels and spans agree again afterwards. Pixels set
// outside their span would survive.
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

// One 3 x 3 box blur in place. On entry `spans` must cover every non-zero pixel; on return it fits
// the blurred image.
HALVO_PIXEL_LOOP void SparseBoxBlur::blurRound (const PixelRows& pixels, std::vector<RowSpan>& spans)
{
    const int width = pixels.width;
    const int height = pixels.height;
    const int bytesPerPixel = pixels.pixelBytes;
    if (width < 1 || height < 1)
        return;
    const std::size_t rowBytes = (std::size_t) width * bytesPerPixel;
    // The scratch buffer is kept between calls of the same format. Otherwise only what the last
    // round wrote is cleared, which keeps `rows` zero outside `rowSpans`.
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
            // At an image edge the outermost pixel counts twice: a row starting 90, 0, 0 becomes
            // 60, 30, 0.
            x = std::clamp (x, 0, width - 1);
            return (x < source.begin || x >= source.end) ? 0u : in[x * bytesPerPixel + channel];
        };
        // For a source of { 4, 10 } the target is { 3, 11 } and the interior { 5, 9 }; pixels 3,
        // 4, 9 and 10 take the slower path through `at`.
        const int innerBegin = std::max (target.begin, source.begin + 1);
        const int innerEnd = std::min (target.end, source.end - 1);
        for (int x = target.begin; x < target.end; ++x)
        {
            // A source one or two pixels wide has no interior. Without the second test, x would be
            // set back below innerBegin and the loop would never end.
            if (x == innerBegin && innerBegin < innerEnd)
            {
                // Interior: all three taps inside the span, no clamping needed.
                const std::uint8_t* __restrict p = in + (x - 1) * bytesPerPixel;
                std::uint8_t* __restrict o = out + x * bytesPerPixel;
                const int bytes = (innerEnd - innerBegin) * bytesPerPixel;
                // Channels are interleaved, so one loop over bytes serves them all; p starts one
                // pixel to the left of o.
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
        // In the first and last row two of these are the same row, which the restrict pointers
        // allow because `rows` is only read here.
        const int neighbours[3] = { std::max (y - 1, 0), y, std::min (y + 1, height - 1) };
        RowSpan target;
        for (const int n : neighbours)
            target = target.unitedWith (rowSpans[(std::size_t) n]);
        // Nothing to write: the row itself was empty too, so its pixels are already zero and its
        // span stays empty.
        if (target.isEmpty())
            continue;

        const std::uint8_t* __restrict above = rows.data() + (std::size_t) neighbours[0] * rowBytes;
        const std::uint8_t* __restrict centre = rows.data() + (std::size_t) neighbours[1] * rowBytes;
        const std::uint8_t* __restrict below = rows.data() + (std::size_t) neighbours[2] * rowBytes;
        std::uint8_t* __restrict out = pixels.row (y);
        for (int i = target.begin * bytesPerPixel; i < target.end * bytesPerPixel; ++i)
            out[i] = divideByThree ((std::uint16_t) (above[i] + centre[i] + below[i]));
        // Rounding down can clear the rim, so the span is measured again. A lone 8 becomes 2 in
        // the horizontal pass and 0 in the vertical one, leaving the row empty.
        spans[(std::size_t) y] = findNonZeroSpan (out, target.begin, target.end, bytesPerPixel);
    }
}

} // namespace ui_core
