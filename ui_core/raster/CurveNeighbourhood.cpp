#include "ui_core/raster/CurveNeighbourhood.h"

#include "ui_core/raster/PixelLoops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ui_core
{

void CurveNeighbourhood::prepare (const juce::Path& path, const juce::AffineTransform& toPixels, float reachInPixels,
                                  int width, int height)
{
    segments.clear();
    active.clear();
    nextSegment = 0;
    reach = std::max (reachInPixels, 0.0f);
    imageWidth = std::max (width, 0);
    imageHeight = std::max (height, 0);
    if (imageWidth == 0 || imageHeight == 0)
        return;

    juce::PathFlatteningIterator flattened (path, toPixels);
    while (flattened.next())
    {
        const float top = std::min (flattened.y1, flattened.y2) - reach - 0.5f;
        const float bottom = std::max (flattened.y1, flattened.y2) + reach - 0.5f;
        if (! (bottom >= 0.0f && top < (float) imageHeight))
            continue;  // also drops segments with a NaN end
        segments.push_back ({ flattened.x1, flattened.y1, flattened.x2, flattened.y2,
                              std::max ((int) std::ceil (top), 0), std::min ((int) std::floor (bottom), imageHeight - 1) });
    }
    // By first row, keeping the path's order within a row (which decides between equally near
    // segments): counted into place, a pass over them instead of a comparison sort.
    firstRowStarts.assign ((std::size_t) imageHeight + 2, 0);
    for (const auto& segment : segments)
        ++firstRowStarts[(std::size_t) segment.firstRow + 1];
    for (std::size_t row = 1; row < firstRowStarts.size(); ++row)
        firstRowStarts[row] += firstRowStarts[row - 1];
    sorted.resize (segments.size());
    for (const auto& segment : segments)
        sorted[firstRowStarts[(std::size_t) segment.firstRow]++] = segment;
    segments.swap (sorted);
    // Room for one vector of columns past the last row's end.
    const auto values = (std::size_t) imageWidth * stripRows + 8;
    squaredDistances.resize (values);
    offsetsX.resize (values);
    offsetsY.resize (values);
    rowSpans.assign ((std::size_t) stripRows, RowSpan {});
}

bool CurveNeighbourhood::computeStrip (int strip)
{
    const int top = strip * stripRows;
    const int bottom = std::min (top + stripRows, imageHeight);
    if (strip == 0)
    {
        active.clear();
        nextSegment = 0;
    }
    std::fill (rowSpans.begin(), rowSpans.end(), RowSpan {});
    while (nextSegment < segments.size() && segments[nextSegment].firstRow < bottom)
        active.push_back (nextSegment++);
    active.erase (std::remove_if (active.begin(), active.end(),
                                  [this, top] (std::size_t i) { return segments[i].lastRow < top; }),
                  active.end());
    if (active.empty())
        return false;

    addActiveSegments (top, bottom);
    return std::any_of (rowSpans.begin(), rowSpans.end(), [] (RowSpan span) { return ! span.isEmpty(); });
}

#if defined(__GNUC__)
__attribute__ ((always_inline))
#endif
inline void CurveNeighbourhood::addSegmentToRows (const Segment& segment, int firstRow, int lastRow, int stripTop)
{
    const float dx = segment.x2 - segment.x1;
    const float dy = segment.y2 - segment.y1;
    const float lengthSquared = dx * dx + dy * dy;
    const float inverse = lengthSquared > 1.0e-12f ? 1.0f / lengthSquared : 0.0f;
    constexpr float unreached = std::numeric_limits<float>::max();
#if defined(__GNUC__) && ! defined(__clang__)
    // Eight columns at a time (the compiler does not vectorise the selects by itself): one AVX2
    // vector, or two of the baseline's.
    using Float8 = float __attribute__ ((vector_size (32)));
    using Int8 = std::int32_t __attribute__ ((vector_size (32)));
    constexpr int lanesPerStep = 8;
    // Vectors are built and chosen between in place (no helper takes or returns one, which
    // would pass them differently with and without AVX).
    const Float8 lanes { 0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f };
    const Int8 laneIndices { 0, 1, 2, 3, 4, 5, 6, 7 };
    const Float8 zero {};
    const Float8 one = zero + 1.0f;
    const Float8 stepX = zero + dx, stepY = zero + dy, scale = zero + inverse;

    // Each row's columns, eight rows at a time, with the arithmetic of one row at a time below
    // (the floor and ceiling of a float by truncating and stepping, exact for whole numbers an
    // int holds): done row by row, they took half of this function's time.
    int firstColumns[stripRows], lastColumns[stripRows];
    const bool columnsAtOnce = lastRow - firstRow < stripRows;
    if (columnsAtOnce)
    {
        const float lowX = std::min (segment.x1, segment.x2), highX = std::max (segment.x1, segment.x2);
        for (int k = 0; k <= lastRow - firstRow; k += lanesPerStep)
        {
            const Float8 centreY = __builtin_convertvector (laneIndices + (firstRow + k), Float8) + 0.5f;
            Float8 left = zero + lowX, right = zero + highX;
            Int8 missed {};
            if (std::abs (dy) > 1.0e-6f)
            {
                const Float8 t1 = (centreY - reach - segment.y1) / dy;
                const Float8 t2 = (centreY + reach - segment.y1) / dy;
                const Int8 swapped = t1 > t2;
                Float8 from = swapped ? t2 : t1;
                Float8 to = swapped ? t1 : t2;
                from = from < 0.0f ? zero : from;
                to = 1.0f < to ? one : to;
                missed = from > to;
                const Float8 xa = segment.x1 + dx * from;
                const Float8 xb = segment.x1 + dx * to;
                left = xb < xa ? xb : xa;
                right = xa < xb ? xb : xa;
            }
            const Float8 low = left - reach - 0.5f;
            Int8 first = __builtin_convertvector (low, Int8);
            first -= low > __builtin_convertvector (first, Float8);   // +1 where truncating went down
            first = first < 0 ? Int8 {} : first;
            const Float8 high = right + reach - 0.5f;
            Int8 last = __builtin_convertvector (high, Int8);
            last += high < __builtin_convertvector (last, Float8);    // -1 where truncating went up
            last = last > imageWidth - 1 ? Int8 {} + (imageWidth - 1) : last;
            last = missed ? Int8 {} - 1 : last;
            first = missed ? Int8 {} : first;
            std::memcpy (firstColumns + k, &first, sizeof (first));
            std::memcpy (lastColumns + k, &last, sizeof (last));
        }
    }
#else
    const bool columnsAtOnce = false;
    int firstColumns[1] {}, lastColumns[1] {};
#endif

    // The part of the segment within `reach` of a row's centre line, widened by `reach`.
    const auto columnsOf = [&] (int row, int& firstColumn, int& lastColumn)
    {
        const float centreY = (float) row + 0.5f;
        float left = std::min (segment.x1, segment.x2);
        float right = std::max (segment.x1, segment.x2);
        firstColumn = 0;
        lastColumn = -1;
        if (std::abs (dy) > 1.0e-6f)
        {
            float t1 = (centreY - reach - segment.y1) / dy;
            float t2 = (centreY + reach - segment.y1) / dy;
            if (t1 > t2)
                std::swap (t1, t2);
            t1 = std::max (t1, 0.0f);
            t2 = std::min (t2, 1.0f);
            if (t1 > t2)
                return;
            const float xa = segment.x1 + dx * t1;
            const float xb = segment.x1 + dx * t2;
            left = std::min (xa, xb);
            right = std::max (xa, xb);
        }
        firstColumn = std::max ((int) std::ceil (left - reach - 0.5f), 0);
        lastColumn = std::min ((int) std::floor (right + reach - 0.5f), imageWidth - 1);
    };

    for (int row = firstRow; row <= lastRow; ++row)
    {
        const float centreY = (float) row + 0.5f;
        int firstColumn = firstColumns[columnsAtOnce ? row - firstRow : 0];
        int lastColumn = lastColumns[columnsAtOnce ? row - firstRow : 0];
        if (! columnsAtOnce)
            columnsOf (row, firstColumn, lastColumn);
        if (firstColumn > lastColumn)
            continue;

        const auto rowIndex = (std::size_t) (row - stripTop);
        float* __restrict best = squaredDistances.data() + rowIndex * (std::size_t) imageWidth;
        float* __restrict nearestX = offsetsX.data() + rowIndex * (std::size_t) imageWidth;
        float* __restrict nearestY = offsetsY.data() + rowIndex * (std::size_t) imageWidth;
        auto& span = rowSpans[rowIndex];
        if (span.isEmpty())
        {
            std::fill (best + firstColumn, best + lastColumn + 1, unreached);
            span = { firstColumn, lastColumn + 1 };
        }
        else
        {
            if (firstColumn < span.begin)
                std::fill (best + firstColumn, best + span.begin, unreached);
            if (lastColumn + 1 > span.end)
                std::fill (best + span.end, best + lastColumn + 1, unreached);
            span = span.unitedWith ({ firstColumn, lastColumn + 1 });
        }

        const float relativeY = centreY - segment.y1;
        const float startX = (float) firstColumn + 0.5f - segment.x1;
        const int count = lastColumn - firstColumn + 1;
        int i = 0;
#if defined(__GNUC__) && ! defined(__clang__)
        const Float8 across = zero + relativeY;
        // Eight columns a step, the last step's lanes past the row's last column left as they
        // are (the rows have room for a vector past their end). Each lane's column is found as
        // the one-at-a-time loop finds it, so both give the same distances.
        for (; i < count; i += lanesPerStep)
        {
            const Float8 relativeX = (lanes + (float) i) + startX;
            Float8 t = (relativeX * stepX + across * stepY) * scale;
            t = t < zero ? zero : t;
            t = t > one ? one : t;
            const Float8 ox = relativeX - t * stepX;
            const Float8 oy = across - t * stepY;
            const Float8 squared = ox * ox + oy * oy;
            const int column = firstColumn + i;
            Float8 bestNow, xNow, yNow;
            std::memcpy (&bestNow, best + column, sizeof (bestNow));
            std::memcpy (&xNow, nearestX + column, sizeof (xNow));
            std::memcpy (&yNow, nearestY + column, sizeof (yNow));
            const Int8 closer = (squared < bestNow) & (laneIndices < count - i);
            bestNow = closer ? squared : bestNow;
            xNow = closer ? ox : xNow;
            yNow = closer ? oy : yNow;
            std::memcpy (best + column, &bestNow, sizeof (bestNow));
            std::memcpy (nearestX + column, &xNow, sizeof (xNow));
            std::memcpy (nearestY + column, &yNow, sizeof (yNow));
        }
#endif
        for (; i < count; ++i)
        {
            const float relativeX = startX + (float) i;
            const float t = std::min (std::max ((relativeX * dx + relativeY * dy) * inverse, 0.0f), 1.0f);
            const float ox = relativeX - t * dx;
            const float oy = relativeY - t * dy;
            const float squared = ox * ox + oy * oy;
            const int column = firstColumn + i;
            if (squared < best[column])
            {
                best[column] = squared;
                nearestX[column] = ox;
                nearestY[column] = oy;
            }
        }
    }
}

HALVO_PIXEL_LOOP void CurveNeighbourhood::addActiveSegments (int top, int bottom)
{
    // One call for the strip's segments: a call per segment through the processor's version
    // cost as much as a few of its rows.
    for (const auto index : active)
    {
        const auto& segment = segments[index];
        addSegmentToRows (segment, std::max (segment.firstRow, top), std::min (segment.lastRow, bottom - 1), top);
    }
}

namespace
{
// The share of the unit pixel square on the inner side of a straight edge at signed distance
// `s` from its centre (positive: the centre is inside), for a normal with components a >= b >= 0:
// the area below a trapezoidal density of n·p over the square.
float halfPlaneCoverage (float s, float a, float b) noexcept
{
    const float outer = 0.5f * (a + b);
    const float inner = 0.5f * (a - b);
    if (s <= -outer)
        return 0.0f;
    if (s >= outer)
        return 1.0f;
    if (s < -inner)
    {
        const float t = s + outer;
        return t * t / (2.0f * a * b);
    }
    if (s <= inner)
        return (s + 0.5f * a) / a;
    const float t = outer - s;
    return 1.0f - t * t / (2.0f * a * b);
}
} // namespace

float bandCoverage (float distance, float halfWidth, float nx, float ny) noexcept
{
    const float a = std::max (std::abs (nx), std::abs (ny));
    const float b = std::min (std::abs (nx), std::abs (ny));
    if (! (a > 0.0f))
        return 0.0f;
    return std::clamp (halfPlaneCoverage (halfWidth - distance, a, b) - halfPlaneCoverage (-halfWidth - distance, a, b),
                       0.0f, 1.0f);
}

} // namespace ui_core
