#include "ui_core/raster/PathSimplifier.h"

#include "ui_core/raster/PixelLoops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace ui_core
{

void PathSimplifier::simplify (juce::Path& path, float tolerance)
{
    points.clear();
    runs.clear();
    {
        juce::PathFlatteningIterator segments (path, {}, tolerance);
        while (segments.next())
        {
            // The iterator counts segments within a sub-path; 0 starts a new one.
            if (segments.subPathIndex == 0 || runs.empty())
            {
                runs.push_back ({ points.size(), points.size(), false });
                points.push_back ({ segments.x1, segments.y1 });
            }
            points.push_back ({ segments.x2, segments.y2 });
            runs.back().end = points.size();
            runs.back().closed = segments.closesSubPath;
        }
    }

    simplifyPoints (path, tolerance);
}

void PathSimplifier::simplifyRounded (const std::vector<juce::Point<float>>& corners, float cornerRadius, float tolerance,
                                      juce::Path& path)
{
    points.clear();
    runs.clear();
    if (corners.size() >= 2)
    {
        addRounded (corners, cornerRadius, tolerance);
        runs.push_back ({ 0, points.size(), false });
    }
    simplifyPoints (path, tolerance);
}

void PathSimplifier::simplifyPoints (juce::Path& path, float tolerance)
{
    xs.resize (points.size());
    ys.resize (points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
    {
        xs[i] = points[i].x;
        ys[i] = points[i].y;
    }
    kept.assign (points.size(), 0);
    for (const auto& run : runs)
        markKept (run, tolerance);

    path.clear();
    for (const auto& run : runs)
    {
        path.startNewSubPath (points[run.first]);
        for (std::size_t i = run.first + 1; i < run.end; ++i)
            if (kept[i])
                path.lineTo (points[i]);
        if (run.closed)
            path.closeSubPath();
    }
}

namespace
{
// A quadratic piece from `start` through `control` to `end`, flattened as
// juce::PathFlatteningIterator flattens it (with the same float arithmetic, so the points are the
// same): halved while the middle of the curve lies farther than the tolerance from the control
// point and halving still moves it, else ended by two lines, to the middle and to the end.
void flattenQuadratic (juce::Point<float> start, juce::Point<float> control, juce::Point<float> end, float toleranceSquared,
                       std::vector<juce::Point<float>>& points)
{
    const float m1x = (start.x + control.x) * 0.5f;
    const float m1y = (start.y + control.y) * 0.5f;
    const float m2x = (control.x + end.x) * 0.5f;
    const float m2y = (control.y + end.y) * 0.5f;
    const float m3x = (m1x + m2x) * 0.5f;
    const float m3y = (m1y + m2y) * 0.5f;
    const float errorX = m3x - control.x;
    const float errorY = m3y - control.y;
    const bool outsideTolerance = errorX * errorX + errorY * errorY > toleranceSquared;
    const bool canBeHalved = (m3x != m1x && m3x != m2x) || (m3y != m1y && m3y != m2y);
    if (outsideTolerance && canBeHalved)
    {
        flattenQuadratic (start, { m1x, m1y }, { m3x, m3y }, toleranceSquared, points);
        flattenQuadratic ({ m3x, m3y }, { m2x, m2y }, end, toleranceSquared, points);
        return;
    }
    points.push_back ({ m3x, m3y });
    points.push_back (end);
}
} // namespace

void PathSimplifier::addRounded (const std::vector<juce::Point<float>>& corners, float cornerRadius, float tolerance)
{
    // The rounded path is the polyline with each corner cut back along both of its lines by the
    // radius (at most half a line) and the two cuts joined by a quadratic piece through the
    // corner; below a hundredth of a pixel the polyline is left as it is. The lengths and the cut
    // positions are worked out as the rounding does (in double precision, from float differences).
    points.push_back (corners[0]);
    if (cornerRadius <= 0.01f)
    {
        points.insert (points.end(), corners.begin() + 1, corners.end());
        return;
    }
    const float toleranceSquared = tolerance * tolerance;
    // How far along a line of this length each of its ends is cut back (none for no length).
    const auto cutOf = [cornerRadius] (double length) { return length > 0 ? std::min (0.5, cornerRadius / length) : 0.0; };
    // The end of the last line: where the next corner's rounding begins, once that is known.
    auto lineEnd = corners[1];
    // Both corners of a line cut it by the same fraction: the differences of its ends are exact
    // negatives of each other, so their lengths are equal.
    double cutBefore = cutOf (std::hypot ((double) (corners[0].x - corners[1].x), (double) (corners[0].y - corners[1].y)));
    for (std::size_t i = 2; i < corners.size(); ++i)
    {
        const auto start = corners[i - 2];
        const auto join = corners[i - 1];
        const auto end = corners[i];
        if (cutBefore > 0.0)
            lineEnd = { (float) (join.x - (join.x - start.x) * cutBefore), (float) (join.y - (join.y - start.y) * cutBefore) };
        // A line no longer than two radii is cut at its middle from both ends: the point is most
        // often the last one again, which the simplification could never keep apart from it.
        if (lineEnd != points.back())
            points.push_back (lineEnd);
        const double cutAfter = cutOf (std::hypot ((double) (end.x - join.x), (double) (end.y - join.y)));
        if (cutAfter > 0.0)
            flattenQuadratic (lineEnd, join, { (float) (join.x + (end.x - join.x) * cutAfter), (float) (join.y + (end.y - join.y) * cutAfter) },
                              toleranceSquared, points);
        lineEnd = end;
        cutBefore = cutAfter;
    }
    points.push_back (lineEnd);
}

namespace
{
using Float8 = float __attribute__ ((vector_size (32)));

// The squared distance of a point `offset` from the chord's start to the chord as a segment, so
// a path that doubles back keeps its turn; one that is not a number becomes -1 (never kept). The
// same arithmetic for single floats and for vectors of them (taken and given by reference: a
// vector passed by value would be passed differently with and without AVX).
template <typename Value>
inline void squaredDistanceToChord (const Value& offsetX, const Value& offsetY, float chordX, float chordY, float divisor,
                                    float alongScale, Value& squared) noexcept
{
    auto along = (offsetX * chordX + offsetY * chordY) / divisor;
    along = along < 0.0f ? Value {} : along;
    along = along > 1.0f ? Value {} + 1.0f : along;
    along = along * alongScale;
    const auto awayX = offsetX - chordX * along;
    const auto awayY = offsetY - chordY * along;
    const auto sum = awayX * awayX + awayY * awayY;
    squared = sum == sum ? sum : Value {} - 1.0f;
}

struct Farthest
{
    std::size_t index = 0;
    float squaredDistance = -1.0f;
};

// The first of `count` points farthest from the chord from `start` (`chord` long), with its
// squared distance, eight points at a time, in one pass. The distances (0 or more, or -1) are
// compared as integers: such floats keep their order as integers, and an integer maximum
// vectorises where a float one may not. Against working out all distances first and then finding
// the first largest in two more passes, the visualizer bench's curve geometry of a moving
// harmonic-29 mix takes 57 instead of 84 us (load 5).
HALVO_PIXEL_LOOP Farthest farthestFromChord (const float* __restrict xs, const float* __restrict ys, std::size_t count,
                                             juce::Point<float> start, juce::Point<float> chord) noexcept
{
    using Int8 = std::int32_t __attribute__ ((vector_size (32)));
    const float chordLengthSquared = chord.x * chord.x + chord.y * chord.y;
    // Without length the chord is a point: every offset counts whole.
    const float alongScale = chordLengthSquared > 0.0f ? 1.0f : 0.0f;
    const float divisor = chordLengthSquared > 0.0f ? chordLengthSquared : 1.0f;
    std::int32_t largest = std::numeric_limits<std::int32_t>::min();
    std::size_t index = 0;
    std::size_t i = 0;
    if (count >= 8)
    {
        // Each lane keeps the first largest of the points it sees, then the lanes are compared.
        Int8 lanesLargest = Int8 {} + std::numeric_limits<std::int32_t>::min();
        Int8 lanesIndex = {};
        Int8 at = { 0, 1, 2, 3, 4, 5, 6, 7 };
        for (; i + 8 <= count; i += 8, at += 8)
        {
            Float8 x, y, squared;
            std::memcpy (&x, xs + i, sizeof (x));
            std::memcpy (&y, ys + i, sizeof (y));
            squaredDistanceToChord (x - start.x, y - start.y, chord.x, chord.y, divisor, alongScale, squared);
            Int8 bits;
            std::memcpy (&bits, &squared, sizeof (bits));
            const Int8 farther = bits > lanesLargest;
            lanesLargest = farther ? bits : lanesLargest;
            lanesIndex = farther ? at : lanesIndex;
        }
        std::int32_t largestOf[8], indexOf[8];
        std::memcpy (largestOf, &lanesLargest, sizeof (largestOf));
        std::memcpy (indexOf, &lanesIndex, sizeof (indexOf));
        for (int lane = 0; lane < 8; ++lane)
            if (largestOf[lane] > largest || (largestOf[lane] == largest && (std::size_t) indexOf[lane] < index))
            {
                largest = largestOf[lane];
                index = (std::size_t) indexOf[lane];
            }
    }
    for (; i < count; ++i)
    {
        float squared;
        squaredDistanceToChord (xs[i] - start.x, ys[i] - start.y, chord.x, chord.y, divisor, alongScale, squared);
        if (const auto bits = std::bit_cast<std::int32_t> (squared); bits > largest)
        {
            largest = bits;
            index = i;
        }
    }
    return { index, std::bit_cast<float> (largest) };
}
} // namespace

// Ramer-Douglas-Peucker: keep the point farthest from the chord while it is farther than the
// tolerance, then look at both halves.
void PathSimplifier::markKept (const Run& run, float tolerance)
{
    if (run.end <= run.first)
        return;
    kept[run.first] = 1;
    kept[run.end - 1] = 1;
    pending.clear();
    if (run.end - run.first > 2)
        pending.push_back ({ run.first, run.end - 1 });

    const float limit = tolerance * tolerance;
    while (! pending.empty())
    {
        const auto [from, to] = pending.back();
        pending.pop_back();
        const auto farthest = farthestFromChord (xs.data() + from + 1, ys.data() + from + 1, to - from - 1, points[from],
                                                 points[to] - points[from]);
        if (farthest.squaredDistance > limit)
        {
            const std::size_t farthestIndex = from + 1 + farthest.index;
            kept[farthestIndex] = 1;
            if (farthestIndex - from > 1)
                pending.push_back ({ from, farthestIndex });
            if (to - farthestIndex > 1)
                pending.push_back ({ farthestIndex, to });
        }
    }
}

} // namespace ui_core
