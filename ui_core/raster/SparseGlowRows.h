#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ui_core
{

// The pixels of one image row that may be non-zero: [begin, end), empty when end <= begin.
struct RowSpan
{
    int begin = 0;
    int end = 0;

    bool isEmpty() const noexcept { return end <= begin; }

    RowSpan unitedWith (RowSpan other) const noexcept
    {
        if (isEmpty())
            return other;
        if (other.isEmpty())
            return *this;
        return { std::min (begin, other.begin), std::max (end, other.end) };
    }

    RowSpan grownBy (int pixels, int width) const noexcept
    {
        if (isEmpty())
            return *this;
        return { std::max (begin - pixels, 0), std::min (end + pixels, width) };
    }
};

// A block of pixels of `pixelBytes` bytes each (4 for ARGB, 1 for alpha alone), rows `stride`
// bytes apart.
struct PixelRows
{
    std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::size_t stride = 0;
    int pixelBytes = 4;

    std::uint8_t* row (int y) const noexcept { return data + (std::size_t) y * stride; }
    // Where a pixel's alpha byte lies within it.
    int alphaOffset() const noexcept { return pixelBytes == 4 ? juce::PixelARGB::indexA : 0; }
};

// How many values a pixel loop over `count` of them should run: on to a whole number of 32-byte
// vectors when `room` allows it, where what it reads is zero (or leaves its target as it is) and
// so is what it writes. Without it the values short of a vector at a span's end are done one at a
// time, which takes longer than the vectors.
inline int inWholeVectors (int count, int room) noexcept
{
    constexpr int vectorBytes = 32;
    const int rounded = (count + vectorBytes - 1) / vectorBytes * vectorBytes;
    return rounded <= room ? rounded : count;
}

// The rows of an image's pixel data.
PixelRows pixelRowsOf (const juce::Image::BitmapData& data) noexcept;

// The pixels of [begin, end) in the row (of `pixelBytes`-byte pixels) that are not entirely zero,
// as a tight span.
RowSpan findNonZeroSpan (const std::uint8_t* row, int begin, int end, int pixelBytes) noexcept;

// Per-row spans of the non-zero pixels in rows [firstRow, lastRow), columns [begin, end); rows
// outside that range get empty spans.
void scanNonZeroSpans (const PixelRows& pixels, int firstRow, int lastRow, int begin, int end,
                       std::vector<RowSpan>& spans);

// Widens the spans to hold every pixel within `margin` of the path (drawn through `transform`)
// in an image of `width` x `height`, without looking at pixels: a stroke of width w, anti-aliased,
// lies within w / 2 + 1 of its path.
void addPathSpans (const juce::Path& path, const juce::AffineTransform& transform, float margin, int width,
                   int height, std::vector<RowSpan>& spans);

// Sets every byte inside the spans to zero and empties the spans.
void clearSpans (const PixelRows& pixels, std::vector<RowSpan>& spans) noexcept;

// The 3-tap box blur (radius 1) of an image that is zero outside the given spans, done only
// where it can change something. The result equals a full horizontal-then-vertical pass over the
// whole image (positions clamped at the image edges), and the spans are updated to the tight
// non-zero extent of the result. A glow around a curve covers a small part of its image, so this
// keeps the per-paint work proportional to the glow, not to the plot.
class SparseBoxBlur
{
public:
    void blurRound (const PixelRows& pixels, std::vector<RowSpan>& spans);

private:
    std::vector<std::uint8_t> rows;        // horizontal pass result, zero outside `rowSpans`
    std::vector<RowSpan> rowSpans;         // where `rows` holds data
    int rowsWidth = 0, rowsHeight = 0, rowsPixelBytes = 0;  // the image `rows` was laid out for
};

} // namespace ui_core
