#include "ui_core/CurveBloom.h"

#include "ui_core/PixelLoops.h"
#include "ui_core/CurveNeighbourhood.h"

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
} // namespace

void CurveBloom::resize (Plane& plane)
{
    plane.values.assign (stride() * (std::size_t) height, 0);
    plane.spans.assign ((std::size_t) height, RowSpan {});
}

void CurveBloom::clear (Plane& plane) noexcept
{
    for (std::size_t y = 0; y < plane.spans.size(); ++y)
        if (const auto span = plane.spans[y]; ! span.isEmpty())
            std::fill (row (plane, (int) y) + span.begin, row (plane, (int) y) + span.end, (std::uint16_t) 0);
    std::fill (plane.spans.begin(), plane.spans.end(), RowSpan {});
}

HALVO_PIXEL_LOOP void CurveBloom::blurRound (Plane& from, Plane& to)
{
    // Row by row: the pass across a row into the next of three rows kept in turn (the zeros
    // around each stand for what lies past the row's ends), then the pass down the row above it,
    // whose neighbours across are then at hand. Both passes of a row are done while it is in the
    // cache, and a row of `to` is written only after the same row of `from` has been read.
    const auto ringRow = [this] (int y) { return ring.data() + (std::size_t) (y % 3) * stride() + 1; };
    const std::uint16_t* zeros = zeroRow.data() + 1;
    for (int y = 0; y <= height; ++y)
    {
        if (y < height)
        {
            std::uint16_t* __restrict out = ringRow (y);
            auto& ringSpan = ringSpans[(std::size_t) (y % 3)];
            if (! ringSpan.isEmpty())
                std::fill (out + ringSpan.begin, out + ringSpan.end, (std::uint16_t) 0);
            ringSpan = {};
            if (const auto span = from.spans[(std::size_t) y]; ! span.isEmpty())
            {
                const auto grown = span.grownBy (1, width);
                const std::uint16_t* __restrict in = row (from, y);
                for (int x = grown.begin; x < grown.end; ++x)
                    out[x] = quarterSum (in[x - 1], in[x], in[x + 1]);
                ringSpan = grown;
            }
        }
        if (y == 0)
            continue;
        // Down, for the row above (zero past the image's edges).
        const int r = y - 1;
        RowSpan span = ringSpans[(std::size_t) (r % 3)];
        if (r > 0)
            span = span.unitedWith (ringSpans[(std::size_t) ((r - 1) % 3)]);
        if (r + 1 < height)
            span = span.unitedWith (ringSpans[(std::size_t) ((r + 1) % 3)]);
        to.spans[(std::size_t) r] = span;
        if (span.isEmpty())
            continue;
        const std::uint16_t* __restrict above = r > 0 ? ringRow (r - 1) : zeros;
        const std::uint16_t* __restrict centre = ringRow (r);
        const std::uint16_t* __restrict below = r + 1 < height ? ringRow (r + 1) : zeros;
        std::uint16_t* __restrict out = row (to, r);
        for (int x = span.begin; x < span.end; ++x)
            out[x] = quarterSum (above[x], centre[x], below[x]);
    }
}

HALVO_PIXEL_LOOP void CurveBloom::render (const PixelRows& coverage, const std::vector<RowSpan>& spans, const BloomFit& fit)
{
    if (coverage.width != width || coverage.height != height)
    {
        width = coverage.width;
        height = coverage.height;
        for (auto* plane : { &sharp, &first, &second })
            resize (*plane);
        halo.assign ((std::size_t) width * (std::size_t) height, 0);
        zeroRow.assign (stride(), 0);
        ring.assign (3 * stride(), 0);
        ringSpans.fill (RowSpan {});
    }
    haloSpans.assign ((std::size_t) height, RowSpan {});
    for (auto* plane : { &sharp, &first, &second })
        clear (*plane);
    if (fit.weights[0] <= 0.0f && fit.weights[1] <= 0.0f && fit.weights[2] <= 0.0f)
        return;
    for (int y = 0; y < height && y < (int) spans.size(); ++y)
    {
        const auto span = spans[(std::size_t) y];
        if (span.isEmpty())
            continue;
        const std::uint8_t* source = coverage.row (y) + coverage.alphaOffset();
        const int step = coverage.pixelBytes;
        std::uint16_t* values = row (sharp, y);
        for (int x = span.begin; x < span.end; ++x)
            values[x] = (std::uint16_t) (source[x * step] * 64);
        sharp.spans[(std::size_t) y] = span;
    }
    // Each plane starts from the one before it, so the later rounds go on from the earlier.
    const auto blurFrom = [this] (Plane& start, Plane& plane, int rounds)
    {
        if (rounds <= 0)
        {
            for (int y = 0; y < height; ++y)
                if (const auto span = start.spans[(std::size_t) y]; ! span.isEmpty())
                    std::copy (row (start, y) + span.begin, row (start, y) + span.end, row (plane, y) + span.begin);
            plane.spans = start.spans;
            return;
        }
        blurRound (start, plane);
        for (int round = 1; round < rounds; ++round)
            blurRound (plane, plane);
    };
    blurFrom (sharp, first, fit.firstRounds);
    blurFrom (first, second, fit.secondRounds - fit.firstRounds);

    // The halo: the three planes weighted, in bytes (weights scaled so that 2^14 is one).
    const auto scaled = [] (float weight) { return (std::int32_t) std::lround (std::max (weight, 0.0f) * 256.0f); };
    const std::int32_t w0 = scaled (fit.weights[0]), w1 = scaled (fit.weights[1]), w2 = scaled (fit.weights[2]);
    for (int y = 0; y < height; ++y)
    {
        // Each blur reaches past the one before: the last plane's span holds the others'.
        const auto span = second.spans[(std::size_t) y].unitedWith (first.spans[(std::size_t) y]);
        haloSpans[(std::size_t) y] = span;
        if (span.isEmpty())
            continue;
        const std::uint16_t* a = row (sharp, y);
        const std::uint16_t* b = row (first, y);
        const std::uint16_t* c = row (second, y);
        std::uint8_t* out = halo.data() + (std::size_t) y * (std::size_t) width;
        for (int x = span.begin; x < span.end; ++x)
            out[x] = (std::uint8_t) std::min ((w0 * a[x] + w1 * b[x] + w2 * c[x] + 8192) >> 14, 255);
    }
}

} // namespace ui_core
