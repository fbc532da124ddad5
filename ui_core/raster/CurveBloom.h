#pragma once

#include "ui_core/raster/RingStrokes.h"
#include "ui_core/raster/SparseGlowRows.h"

#include <cstdint>
#include <vector>

namespace ui_core
{

// How the halo around a glowing curve is made from the curve's coverage at the glow image's half
// resolution: the coverage as it is, and after `firstRounds` and `secondRounds` rounds of a
// [1 2 1] / 4 blur across and down, weighted and added. The three weights are fitted to the
// translucent strokes the halo stands for, so that across a straight curve the bloom, resampled
// to full resolution, gives the alpha the strokes stacked one over the other give.
struct BloomFit
{
    int firstRounds = 0;
    int secondRounds = 0;
    float weights[3] {};

    // The blur's reach past the coverage, in half-resolution pixels.
    int reach() const noexcept { return secondRounds; }
    bool operator== (const BloomFit&) const = default;
};

// The fit for strokes `rings` (widths in the path's units, stacked with "over") around a curve
// whose coverage is a stroke `coverageWidth` wide, at two path units per half-resolution pixel.
BloomFit fitBloom (const std::vector<StrokeRing>& rings, float coverageWidth);

// The most blur rounds a fit takes for strokes at most `widest` wide: enough to reach their edge.
int maximumBloomRounds (float widest) noexcept;

// The halo of a curve as a bloom: its cost is a few passes over the curve's neighbourhood at half
// resolution, row span by row span, whatever the curve's shape, instead of a distance computed per
// pixel and stroke at full resolution.
class CurveBloom
{
public:
    // Makes the halo alpha (0-255, one byte per pixel, `width` to a row) from the alpha of
    // `coverage` where `spans` may hold something. `haloSpans` receives, per
    // row, where the halo may be non-zero.
    void render (const PixelRows& coverage, const std::vector<RowSpan>& spans, const BloomFit& fit);

    const std::uint8_t* haloRow (int y) const noexcept { return halo.data() + (std::size_t) y * (std::size_t) width; }
    const std::vector<RowSpan>& getHaloSpans() const noexcept { return haloSpans; }
    // Where row y's halo is known to be zero up to: past its span, as far as a loop over the span
    // in whole vectors runs (see `inWholeVectors`).
    int haloEnd (int y) const noexcept
    {
        const auto span = haloSpans[(std::size_t) y];
        return span.isEmpty() ? span.end : span.begin + inWholeVectors (span.end - span.begin, width - span.begin);
    }

private:
    // A few rows of 16-bit values used in turn: row y in slot y modulo their number, a power of
    // two (a division per row and round cost more than the passes). Each row has a zero before
    // and after it, so a pass reads past the row's ends without a test, and is zero outside its
    // span.
    struct RowRing
    {
        std::vector<std::uint16_t> values;
        std::vector<RowSpan> spans;
        std::size_t stride = 0;
        int slotMask = 0;
        // Zeros past each row's end, room for a pass in whole vectors to run on.
        static constexpr int vectorPadding = 16;

        // Room for at least `rows` rows.
        void resize (int rows, int width);
        std::uint16_t* row (int y) noexcept { return values.data() + (std::size_t) (y & slotMask) * stride + 1; }
        RowSpan& span (int y) noexcept { return spans[(std::size_t) (y & slotMask)]; }
        // Row y's slot, zeroed where it held anything and with an empty span.
        std::uint16_t* reuse (int y) noexcept;
    };

    // One round of a [1 2 1] / 4 blur across and down: its passes across, three rows in turn,
    // and the rows it hands on.
    struct Round
    {
        RowRing across;
        RowRing out;
    };

    void prepareRounds (int rounds, int firstRounds);

    int width = 0;
    int height = 0;
    RowRing sharp;              // the coverage times 64
    std::vector<Round> stages;  // the rounds, in order
    int stagesFirstRounds = -1, stagesWidth = -1, stagesHeight = -1;  // what they were laid out for
    std::vector<std::uint16_t> zeroRow;  // the rows above and below the image
    std::vector<std::uint8_t> halo;
    std::vector<RowSpan> haloSpans;
};

} // namespace ui_core
