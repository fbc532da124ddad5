#include "ui_core/raster/CurveBloom.h"

#include "ui_core/raster/PixelLoops.h"
#include "ui_core/raster/CurveNeighbourhood.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace ui_core
{
namespace bloom_detail
{
// One [1 2 1] / 4 pass over a line of values, zero beyond its ends.
void blurLine (std::vector<double>& line)
{
    double previous = 0.0;
    for (std::size_t i = 0; i < line.size(); ++i)
    {
        const double current = line[i];
        const double next = i + 1 < line.size() ? line[i + 1] : 0.0;
        line[i] = 0.25 * previous + 0.5 * current + 0.25 * next;
        previous = current;
    }
}

// Least squares of `columns` (some of them left out) against `target`; false when singular.
bool solve (const std::vector<std::array<double, 3>>& rows, const std::vector<double>& target,
            const std::array<bool, 3>& used, std::array<double, 3>& weights)
{
    double normal[3][3] {};
    double right[3] {};
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int i = 0; i < 3; ++i)
        {
            right[i] += rows[r][(std::size_t) i] * target[r];
            for (int j = 0; j < 3; ++j)
                normal[i][j] += rows[r][(std::size_t) i] * rows[r][(std::size_t) j];
        }
    for (int i = 0; i < 3; ++i)
    {
        if (! used[(std::size_t) i])
        {
            for (int j = 0; j < 3; ++j)
                normal[i][j] = normal[j][i] = 0.0;
            normal[i][i] = 1.0;
            right[i] = 0.0;
        }
        else
        {
            normal[i][i] *= 1.0 + 1.0e-9;
        }
    }
    // Gaussian elimination with partial pivoting.
    for (int column = 0; column < 3; ++column)
    {
        int pivot = column;
        for (int r = column + 1; r < 3; ++r)
            if (std::abs (normal[r][column]) > std::abs (normal[pivot][column]))
                pivot = r;
        if (std::abs (normal[pivot][column]) < 1.0e-12)
            return false;
        std::swap (normal[pivot], normal[column]);
        std::swap (right[pivot], right[column]);
        for (int r = column + 1; r < 3; ++r)
        {
            const double factor = normal[r][column] / normal[column][column];
            for (int c = column; c < 3; ++c)
                normal[r][c] -= factor * normal[column][c];
            right[r] -= factor * right[column];
        }
    }
    for (int r = 2; r >= 0; --r)
    {
        double sum = right[r];
        for (int c = r + 1; c < 3; ++c)
            sum -= normal[r][c] * weights[(std::size_t) c];
        weights[(std::size_t) r] = sum / normal[r][r];
    }
    return true;
}
} // namespace bloom_detail

int maximumBloomRounds (float widest) noexcept
{
    return std::clamp ((int) std::ceil (widest / 2.0f), 2, 10);
}

BloomFit fitBloom (const std::vector<StrokeRing>& rings, float coverageWidth)
{
    using namespace bloom_detail;
    BloomFit best;
    float widest = 0.0f;
    for (const auto& ring : rings)
        widest = std::max (widest, ring.width);
    if (rings.empty() || ! (coverageWidth > 0.0f) || ! (widest > 0.0f))
        return best;

    // What the strokes give at a distance from a straight curve.
    const auto stacked = [&rings] (double distance) {
        double through = 1.0;
        for (const auto& ring : rings)
            through *= 1.0 - (ring.alpha / 255.0) * bandCoverage ((float) distance, 0.5f * ring.width, 1.0f, 0.0f);
        return 1.0 - through;
    };

    // Cross sections of a straight curve at a few positions against the half-resolution grid:
    // the coverage, its blurs after every round, resampled to full resolution as the glow image is.
    const int maximumRounds = maximumBloomRounds (widest);
    const int cells = 2 * (maximumRounds + (int) std::ceil (0.25f * std::max (widest, coverageWidth)) + 8);
    const int centre = cells / 2;
    const int span = 2 * (maximumRounds + 3) + (int) std::ceil (0.5f * widest);
    struct Section
    {
        std::vector<std::vector<double>> blurs;  // per round count, the half-resolution line
        double position = 0.0;
    };
    std::vector<Section> sections;
    for (int step = 0; step < 8; ++step)
    {
        Section section;
        section.position = 2.0 * centre + 0.25 * step;
        std::vector<double> line ((std::size_t) cells, 0.0);
        const double top = section.position - 0.5 * coverageWidth;
        const double bottom = section.position + 0.5 * coverageWidth;
        for (int j = 0; j < cells; ++j)
            line[(std::size_t) j] = std::min (std::max (std::min (bottom, 2.0 * j + 2.0) - std::max (top, 2.0 * j), 0.0) / 2.0, 1.0);
        section.blurs.push_back (line);
        for (int round = 1; round <= maximumRounds; ++round)
        {
            blurLine (line);
            section.blurs.push_back (line);
        }
        sections.push_back (std::move (section));
    }
    const auto sample = [] (const std::vector<double>& line, double x) {
        const double u = (x + 0.5) / 2.0 - 0.5;
        const double floorU = std::floor (u);
        const auto index = (std::size_t) floorU;
        const double f = u - floorU;
        return line[index] * (1.0 - f) + line[index + 1] * f;
    };

    double bestError = -1.0;
    std::vector<double> target;
    std::vector<std::array<double, 3>> rows;
    for (int firstRounds = 1; firstRounds < maximumRounds; ++firstRounds)
        for (int secondRounds = firstRounds + 1; secondRounds <= maximumRounds; ++secondRounds)
        {
            target.clear();
            rows.clear();
            for (const auto& section : sections)
                for (int x = 2 * centre - span; x <= 2 * centre + span; ++x)
                {
                    rows.push_back ({ sample (section.blurs[0], x), sample (section.blurs[(std::size_t) firstRounds], x),
                                      sample (section.blurs[(std::size_t) secondRounds], x) });
                    target.push_back (stacked (std::abs (x + 0.5 - section.position)));
                }
            // Least squares without negative weights: a negative one is left out and the rest
            // fitted again.
            std::array<bool, 3> used { true, true, true };
            std::array<double, 3> weights {};
            bool solved = false;
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                if (! solve (rows, target, used, weights))
                    break;
                int mostNegative = -1;
                for (int i = 0; i < 3; ++i)
                    if (used[(std::size_t) i] && weights[(std::size_t) i] < 0.0
                        && (mostNegative < 0 || weights[(std::size_t) i] < weights[(std::size_t) mostNegative]))
                        mostNegative = i;
                if (mostNegative < 0)
                {
                    solved = true;
                    break;
                }
                used[(std::size_t) mostNegative] = false;
                weights[(std::size_t) mostNegative] = 0.0;
            }
            if (! solved)
                continue;
            double error = 0.0;
            for (std::size_t r = 0; r < rows.size(); ++r)
            {
                const double value = std::min (weights[0] * rows[r][0] + weights[1] * rows[r][1] + weights[2] * rows[r][2], 1.0);
                error += (value - target[r]) * (value - target[r]);
            }
            if (bestError < 0.0 || error < bestError)
            {
                bestError = error;
                best.firstRounds = firstRounds;
                best.secondRounds = secondRounds;
                for (int i = 0; i < 3; ++i)
                    best.weights[i] = (float) weights[(std::size_t) i];
            }
        }
    return best;
}

namespace
{
// (a + 2 b + c + 2) / 4, rounded down, for values up to 255 * 64, in 16-bit steps the compiler
// keeps sixteen to a vector: with q = (a + c) / 2 rounded down, the sum is 4 (q + b + 1) / 4 when
// a + c is even and one more (which never reaches the next multiple of four) when it is odd.
inline std::uint16_t quarterSum (std::uint16_t a, std::uint16_t b, std::uint16_t c) noexcept
{
    const auto half = (std::uint16_t) ((std::uint16_t) (a + c) >> 1);
    return (std::uint16_t) (((std::uint32_t) half + b + 1) >> 1);
}

// quarterSum over [begin, end) of three rows `width` long into `out`, in whole vectors of sixteen:
// the last one reaches up to fifteen values past `end`, where the inputs are zero and so is what
// it writes, but for what a pass across spreads past the row's end, which is zeroed again. Loops
// the compiler vectorised spent most of their time on the values short of a whole vector at a
// span's end, one at a time.
inline void quarterSums (const std::uint16_t* a, const std::uint16_t* b, const std::uint16_t* c,
                         std::uint16_t* out, int begin, int end, int width) noexcept
{
#if defined(__GNUC__) && ! defined(__clang__)
    using Words16 = std::uint16_t __attribute__ ((vector_size (32)));
    constexpr int lanes = 16;
    for (int x = begin; x < end; x += lanes)
    {
        Words16 left, centre, right;
        std::memcpy (&left, a + x, sizeof (left));
        std::memcpy (&centre, b + x, sizeof (centre));
        std::memcpy (&right, c + x, sizeof (right));
        const Words16 half = (left + right) >> 1;
        const Words16 sum = (half + centre + 1) >> 1;
        std::memcpy (out + x, &sum, sizeof (sum));
    }
    if (const int reached = begin + (end - begin + lanes - 1) / lanes * lanes; reached > width)
        std::fill (out + width, out + reached, (std::uint16_t) 0);
#else
    juce::ignoreUnused (width);
    for (int x = begin; x < end; ++x)
        out[x] = quarterSum (a[x], b[x], c[x]);
#endif
}
} // namespace

void CurveBloom::RowRing::resize (int rows, int width)
{
    int slots = 1;
    while (slots < rows)
        slots *= 2;
    slotMask = slots - 1;
    stride = (std::size_t) width + 2 + vectorPadding;
    values.assign (stride * (std::size_t) slots, 0);
    spans.assign ((std::size_t) slots, RowSpan {});
}

std::uint16_t* CurveBloom::RowRing::reuse (int y) noexcept
{
    std::uint16_t* values = row (y);
    auto& held = span (y);
    if (! held.isEmpty())
        std::fill (values + held.begin, values + held.end, (std::uint16_t) 0);
    held = {};
    return values;
}

void CurveBloom::prepareRounds (int rounds, int firstRounds)
{
    if ((int) stages.size() == rounds && stagesFirstRounds == firstRounds && stagesWidth == width && stagesHeight == height)
        return;
    // The sharp rows wait for the last round to reach them, and so do those of the first blur.
    sharp.resize (rounds + 1, width);
    stages.resize ((std::size_t) rounds);
    for (int k = 1; k <= rounds; ++k)
    {
        auto& stage = stages[(std::size_t) (k - 1)];
        stage.across.resize (3, width);
        stage.out.resize (k == firstRounds ? rounds + 1 : 1, width);
    }
    zeroRow.assign (sharp.stride, 0);
    stagesFirstRounds = firstRounds;
    stagesWidth = width;
    stagesHeight = height;
}

HALVO_PIXEL_LOOP void CurveBloom::render (const PixelRows& coverage, const std::vector<RowSpan>& spans, const BloomFit& fit)
{
    if (coverage.width != width || coverage.height != height)
    {
        width = coverage.width;
        height = coverage.height;
        halo.assign ((std::size_t) width * (std::size_t) height, 0);
    }
    haloSpans.assign ((std::size_t) height, RowSpan {});
    if (fit.weights[0] <= 0.0f && fit.weights[1] <= 0.0f && fit.weights[2] <= 0.0f)
        return;
    const int rounds = std::max (fit.secondRounds, 0);
    const int firstRounds = std::clamp (fit.firstRounds, 0, rounds);
    prepareRounds (rounds, firstRounds);

    // All rounds go down the image together, each a row behind the one before: the pass across a
    // row of the round's input into the next of three rows kept in turn (the zeros around each
    // stand for what lies past the row's ends), then the pass down the row above it, whose
    // neighbours across are then at hand. The rows a round hands on stay in the cache, and only
    // the sharp rows and those of the first blur wait, a few rows each, for the halo.
    RowRing* const firstRing = firstRounds == 0 ? &sharp : &stages[(std::size_t) (firstRounds - 1)].out;
    RowRing* const secondRing = rounds == 0 ? &sharp : &stages[(std::size_t) (rounds - 1)].out;
    const std::uint16_t* zeros = zeroRow.data() + 1;
    const auto scaled = [] (float weight) { return (std::int32_t) std::lround (std::max (weight, 0.0f) * 256.0f); };
    const std::int32_t w0 = scaled (fit.weights[0]), w1 = scaled (fit.weights[1]), w2 = scaled (fit.weights[2]);
    for (int t = 0; t < height + rounds; ++t)
    {
        if (t < height)
        {
            // The coverage times 64 (so that a [1 2 1] pass of full coverage stays in 16 bits).
            std::uint16_t* __restrict values = sharp.reuse (t);
            if (t < (int) spans.size() && ! spans[(std::size_t) t].isEmpty())
            {
                const auto span = spans[(std::size_t) t];
                const std::uint8_t* source = coverage.row (t) + coverage.alphaOffset();
                const int step = coverage.pixelBytes;
                for (int x = span.begin; x < span.end; ++x)
                    values[x] = (std::uint16_t) (source[x * step] * 64);
                sharp.span (t) = span;
            }
        }
        for (int k = 1; k <= rounds; ++k)
        {
            auto& stage = stages[(std::size_t) (k - 1)];
            RowRing& input = k == 1 ? sharp : stages[(std::size_t) (k - 2)].out;
            const int i = t - k + 1;  // the input row this round takes in now
            if (i < 0)
                break;  // nor has any later round anything yet
            if (i < height)
            {
                std::uint16_t* __restrict out = stage.across.reuse (i);
                if (const auto span = input.span (i); ! span.isEmpty())
                {
                    const auto grown = span.grownBy (1, width);
                    const std::uint16_t* __restrict in = input.row (i);
                    quarterSums (in - 1, in, in + 1, out, grown.begin, grown.end, width);
                    stage.across.span (i) = grown;
                }
            }
            if (i < 1 || i > height)
                continue;
            // Down, for the row above (zero past the image's edges).
            const int r = i - 1;
            RowSpan span = stage.across.span (r);
            if (r > 0)
                span = span.unitedWith (stage.across.span (r - 1));
            if (r + 1 < height)
                span = span.unitedWith (stage.across.span (r + 1));
            std::uint16_t* __restrict out = stage.out.reuse (r);
            stage.out.span (r) = span;
            if (span.isEmpty())
                continue;
            const std::uint16_t* __restrict above = r > 0 ? stage.across.row (r - 1) : zeros;
            const std::uint16_t* __restrict centre = stage.across.row (r);
            const std::uint16_t* __restrict below = r + 1 < height ? stage.across.row (r + 1) : zeros;
            quarterSums (above, centre, below, out, span.begin, span.end, width);
        }

        // The halo of the row the last round has just finished: the coverage and its two blurs
        // weighted, in bytes (weights scaled so that 2^14 is one).
        const int y = t - rounds;
        if (y < 0)
            continue;
        // Each blur reaches past the one before: the last one's span holds the others'.
        const auto span = secondRing->span (y).unitedWith (firstRing->span (y));
        haloSpans[(std::size_t) y] = span;
        if (span.isEmpty())
            continue;
        const std::uint16_t* a = sharp.row (y);
        const std::uint16_t* b = firstRing->row (y);
        const std::uint16_t* c = secondRing->row (y);
        std::uint8_t* out = halo.data() + (std::size_t) y * (std::size_t) width;
        // On to whole vectors where the row has room: the rounds' rows are zero past their spans, so
        // the halo is too, up to `haloEnd`.
        const int end = haloEnd (y);
        for (int x = span.begin; x < end; ++x)
            out[x] = (std::uint8_t) std::min ((w0 * a[x] + w1 * b[x] + w2 * c[x] + 8192) >> 14, 255);
    }
}

} // namespace ui_core
