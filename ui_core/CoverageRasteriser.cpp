#include "ui_core/CoverageRasteriser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ui_core
{
namespace
{
// The level a position is drawn at, from the signed sum of the windings above it in its row (in
// 256ths of the row), by the path's fill rule: a full row, or more, is 255.
inline int clampedLevel (int level, bool nonZero) noexcept
{
    int corrected = std::abs (level);
    if (corrected >= 256)
    {
        if (nonZero)
            return 255;
        corrected &= 511;
        if (corrected >= 256)
            corrected = 511 - corrected;
    }
    return corrected;
}

// White at `coverage` (0-255) laid over a one-byte pixel, as JUCE's renderer blends it.
inline std::uint8_t blendWhite (std::uint8_t below, int coverage) noexcept
{
    if (coverage >= 255)
        return 255;
    return (std::uint8_t) (((below * (256 - coverage)) >> 8) + coverage);
}

// How many 256ths of a row each step of an edge covers, by how many pixels it runs across per
// row (whole pixels, 256 for any more): a shallower edge is cut into more steps.
constexpr auto stepSizes = []
{
    std::array<int, 257> sizes {};
    for (int across = 0; across <= 256; ++across)
        sizes[(std::size_t) across] = std::max (256 / (1 + across), 1);
    return sizes;
}();

// Coordinates further out than this would overflow the 256ths of a pixel the edges are stepped
// in: such an edge is cut to the rows around the image first.
constexpr float farOut = 1.0e6f;
} // namespace

void CoverageRasteriser::stroke (const PixelRows& target, const juce::Path& path, const juce::PathStrokeType& strokeType,
                                 const juce::AffineTransform& transform, std::vector<RowSpan>* drawn)
{
    if (drawn != nullptr)
        drawn->resize ((std::size_t) std::max (target.height, 0));
    // The outline is made in the path's own units, as precise as the transform magnifies it.
    const float magnification = std::sqrt (std::abs (transform.getDeterminant()));
    if (! (magnification > 0.0f) || ! std::isfinite (magnification))
        return;
    strokeType.createStrokedPath (outline, path, {}, magnification);
    fill (target, outline, transform, drawn);
}

void CoverageRasteriser::fill (const PixelRows& target, const juce::Path& path, const juce::AffineTransform& transform,
                               std::vector<RowSpan>* drawn)
{
    jassert (target.pixelBytes == 1);
    if (drawn != nullptr)
        drawn->resize ((std::size_t) std::max (target.height, 0));
    if (target.data == nullptr || target.pixelBytes != 1 || target.width <= 0 || target.height <= 0 || path.isEmpty())
        return;
    addEdges (path, transform, target.width, target.height);
    if (stepCount == 0)
        return;
    bucketByRow();
    cells.resize ((std::size_t) target.width);
    touched.resize ((std::size_t) (target.width + 63) / 64);
    const bool nonZero = path.isUsingNonZeroWinding();
    for (int row = firstRow; row <= lastRow; ++row)
    {
        const int begin = rowStarts[(std::size_t) (row - firstRow)];
        const int end = rowStarts[(std::size_t) (row - firstRow + 1)];
        if (begin == end)
            continue;
        RowSpan changed;
        fillRow (target.row (row), steps.data() + begin, end - begin, nonZero, changed);
        if (drawn != nullptr)
            (*drawn)[(std::size_t) row] = (*drawn)[(std::size_t) row].unitedWith (changed);
    }
}

void CoverageRasteriser::addEdges (const juce::Path& path, const juce::AffineTransform& transform, int width, int height)
{
    stepCount = 0;
    firstRow = INT_MAX;
    lastRow = -1;
    const int rightLimit = width * 256;
    const int heightLimit = height * 256;

    // Each line of the flattened path is cut into steps no taller than a row, shallower lines
    // into more steps; a step crosses its row at the line's x halfway down it (rounded to a
    // 256th), clamped into the image, and covers its height in the row.
    juce::PathFlatteningIterator iter (path, transform);
    while (iter.next())
    {
        float x1 = iter.x1, y1f = iter.y1, x2 = iter.x2, y2f = iter.y2;
        if (! (std::isfinite (x1) && std::isfinite (y1f) && std::isfinite (x2) && std::isfinite (y2f)))
            continue;
        if (std::abs (y1f) > farOut || std::abs (y2f) > farOut)
        {
            const float top = -1.0f, bottom = (float) height + 1.0f;
            if ((y1f < top && y2f < top) || (y1f > bottom && y2f > bottom))
                continue;
            const auto cut = [&] (float& x, float& y)
            {
                const double limit = y < top ? top : (y > bottom ? bottom : y);
                x = (float) ((double) x1 + ((double) x2 - x1) * ((limit - y1f) / ((double) y2f - y1f)));
                y = (float) limit;
            };
            float cx1 = x1, cy1 = y1f, cx2 = x2, cy2 = y2f;
            cut (cx1, cy1);
            cut (cx2, cy2);
            x1 = cx1; y1f = cy1; x2 = cx2; y2f = cy2;
        }

        auto y1 = juce::roundToInt (y1f * 256.0f);
        auto y2 = juce::roundToInt (y2f * 256.0f);
        if (y1 == y2)
            continue;
        const int startY = y1;
        int direction = -1;
        if (y1 > y2)
        {
            std::swap (y1, y2);
            direction = 1;
        }
        y1 = std::max (y1, 0);
        y2 = std::min (y2, heightLimit);
        if (y1 >= y2)
            continue;

        const double startX = 256.0f * x1;
        const double multiplier = (x2 - x1) / (y2f - y1f);
        const double steepness = std::abs (multiplier);
        const int stepSize = stepSizes[steepness < 256.0 ? (std::size_t) steepness : 256];
        firstRow = std::min (firstRow, y1 >> 8);
        lastRow = std::max (lastRow, (y2 - 1) >> 8);
        // At most one step per stepSize, plus one more where each row boundary splits one.
        const auto most = (std::size_t) ((y2 - y1) / stepSize + ((y2 - 1) >> 8) - (y1 >> 8) + 2);
        if (stepCount + most > unsorted.size())
            unsorted.resize (std::max (unsorted.size() * 2, stepCount + most));
        auto* out = unsorted.data() + stepCount;
        do
        {
            const int step = std::min ({ stepSize, y2 - y1, 256 - (y1 & 255) });
            double at = startX + multiplier * ((y1 + (step >> 1)) - startY);
            if (! (at > -1.0))
                at = -1.0;
            else if (! (at < (double) rightLimit))
                at = (double) rightLimit;
            *out++ = { y1 >> 8, std::clamp (juce::roundToInt (at), 0, rightLimit - 1), direction * step };
            y1 += step;
        }
        while (y1 < y2);
        stepCount = (std::size_t) (out - unsorted.data());
    }
}

void CoverageRasteriser::bucketByRow()
{
    const auto rows = (std::size_t) (lastRow - firstRow + 1);
    rowStarts.assign (rows + 1, 0);
    for (std::size_t i = 0; i < stepCount; ++i)
        ++rowStarts[(std::size_t) (unsorted[i].row - firstRow + 1)];
    for (std::size_t row = 1; row <= rows; ++row)
        rowStarts[row] += rowStarts[row - 1];
    cursors.assign (rowStarts.begin(), rowStarts.end() - 1);
    steps.resize (stepCount);
    for (std::size_t i = 0; i < stepCount; ++i)
    {
        const auto& step = unsorted[i];
        steps[(std::size_t) cursors[(std::size_t) (step.row - firstRow)]++] = { step.x, step.level };
    }
}

int CoverageRasteriser::exactCoverage (int pixel, int level, const Cell& cell, const Step* rowSteps, bool nonZero)
{
    // The pixel's steps in order, each segment between them at its clamped level.
    const int left = pixel << 8;
    const auto sumOver = [&] (const Step* ordered, int count)
    {
        int position = left;
        int running = level;
        std::int64_t sum = 0;
        for (int i = 0; i < count; ++i)
        {
            sum += (std::int64_t) (ordered[i].x - position) * clampedLevel (running, nonZero);
            running += ordered[i].level;
            position = ordered[i].x;
        }
        sum += (std::int64_t) (left + 256 - position) * clampedLevel (running, nonZero);
        return (int) std::min<std::int64_t> (sum >> 8, 255);
    };
    // Two steps need no list.
    if (cell.count == 2)
    {
        const auto& second = rowSteps[cell.head];
        const auto& first = rowSteps[links[(std::size_t) cell.head]];
        const Step pair[] = { first.x <= second.x ? first : second, first.x <= second.x ? second : first };
        return sumOver (pair, 2);
    }
    pixelSteps.clear();
    for (int i = cell.head; i >= 0; i = links[(std::size_t) i])
        pixelSteps.push_back (rowSteps[i]);
    // Few steps: sorted in place by insertion.
    for (std::size_t i = 1; i < pixelSteps.size(); ++i)
        for (std::size_t j = i; j > 0 && pixelSteps[j - 1].x > pixelSteps[j].x; --j)
            std::swap (pixelSteps[j - 1], pixelSteps[j]);
    return sumOver (pixelSteps.data(), (int) pixelSteps.size());
}

void CoverageRasteriser::fillRow (std::uint8_t* pixels, const Step* rowSteps, int count, bool nonZero, RowSpan& changed)
{
    // Each pixel's coverage is the mean over its width of the level at each position: the levels
    // of the steps left of it summed (`level`), and those of the steps inside it each over the
    // part of the pixel right of it (`area`). That holds while the level stays within one
    // unclamped range across the pixel; elsewhere the pixel's steps are taken in order. Only the
    // pixels holding steps are visited, in order of their bits in `touched`; between them the
    // level is constant.
    links.resize ((std::size_t) count);
    int firstWord = INT_MAX, lastWord = -1;
    for (int i = 0; i < count; ++i)
    {
        const int pixel = rowSteps[i].x >> 8;
        const int level = rowSteps[i].level;
        auto& cell = cells[(std::size_t) pixel];
        cell.levelChange += level;
        cell.area += (std::int64_t) level * (256 - (rowSteps[i].x & 255));
        cell.spread = std::min (cell.spread + std::abs (level), 1 << 24);  // saturates, so only huge piles of steps clamp
        links[(std::size_t) i] = cell.head;
        cell.head = i;
        ++cell.count;
        touched[(std::size_t) (pixel >> 6)] |= std::uint64_t { 1 } << (pixel & 63);
        firstWord = std::min (firstWord, pixel >> 6);
        lastWord = std::max (lastWord, pixel >> 6);
    }

    int level = 0;
    int previous = -1;
    int drawnBegin = INT_MAX, drawnEnd = -1;
    const auto draw = [&] (int begin, int end, int coverage)
    {
        if (coverage <= 0 || begin >= end)
            return;
        if (coverage >= 255)
            std::memset (pixels + begin, 255, (std::size_t) (end - begin));
        else
            for (int x = begin; x < end; ++x)
                pixels[x] = blendWhite (pixels[x], coverage);
        drawnBegin = std::min (drawnBegin, begin);
        drawnEnd = std::max (drawnEnd, end);
    };
    for (int word = firstWord; word <= lastWord; ++word)
    {
        auto bits = touched[(std::size_t) word];
        touched[(std::size_t) word] = 0;
        while (bits != 0)
        {
            const int pixel = word * 64 + std::countr_zero (bits);
            bits &= bits - 1;
            if (level != 0)
                draw (previous + 1, pixel, clampedLevel (level, nonZero));

            auto& cell = cells[(std::size_t) pixel];
            const int lowest = level - cell.spread, highest = level + cell.spread;
            int coverage = 0;
            if ((lowest >= 0 && highest <= 255) || (highest <= 0 && lowest >= -255))
            {
                coverage = (int) std::min<std::int64_t> (std::abs ((std::int64_t) level * 256 + cell.area) >> 8, 255);
            }
            else if (cell.count == 1)
            {
                // One step (most pixels of a line a pixel wide): the level before it over the
                // part of the pixel left of it, the level after it over the rest.
                const int left = rowSteps[cell.head].x & 255;
                coverage = std::min ((left * clampedLevel (level, nonZero)
                                      + (256 - left) * clampedLevel (level + cell.levelChange, nonZero)) >> 8, 255);
            }
            else
            {
                coverage = exactCoverage (pixel, level, cell, rowSteps, nonZero);
            }
            draw (pixel, pixel + 1, coverage);
            level += cell.levelChange;
            cell = {};
            previous = pixel;
        }
    }
    if (drawnEnd > drawnBegin)
        changed = { drawnBegin, drawnEnd };
}

} // namespace ui_core
