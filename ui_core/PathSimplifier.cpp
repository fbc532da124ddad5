#include "ui_core/PathSimplifier.h"

#include "ui_core/PixelLoops.h"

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
using Float8 = float __attribute__ ((vector_size (32)));

// The squared distance of a point `offset` from the chord's start to the chord as a segment, so
// a path that doubles back keeps its turn; one that is not a number becomes -1 (never kept). The
// same arithmetic for single floats and for vectors of them.
template <typename Value>
inline Value squaredDistanceToChord (Value offsetX, Value offsetY, float chordX, float chordY, float divisor,
                                     float alongScale) noexcept
{
    auto along = (offsetX * chordX + offsetY * chordY) / divisor;
    along = along < 0.0f ? Value {} : along;
    along = along > 1.0f ? Value {} + 1.0f : along;
    along = along * alongScale;
    const auto awayX = offsetX - chordX * along;
    const auto awayY = offsetY - chordY * along;
    const auto squared = awayX * awayX + awayY * awayY;
    return squared == squared ? squared : Value {} - 1.0f;
}

// Each point's squared distance to the chord from `start` (`chord` long), eight at a time.
HALVO_PIXEL_LOOP void squaredDistancesToChord (const float* __restrict xs, const float* __restrict ys, std::size_t count,
                                               juce::Point<float> start, juce::Point<float> chord,
                                               float* __restrict distances) noexcept
{
    const float chordLengthSquared = chord.x * chord.x + chord.y * chord.y;
    // Without length the chord is a point: every offset counts whole.
    const float alongScale = chordLengthSquared > 0.0f ? 1.0f : 0.0f;
    const float divisor = chordLengthSquared > 0.0f ? chordLengthSquared : 1.0f;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        Float8 x, y;
        std::memcpy (&x, xs + i, sizeof (x));
        std::memcpy (&y, ys + i, sizeof (y));
        const auto squared = squaredDistanceToChord (x - start.x, y - start.y, chord.x, chord.y, divisor, alongScale);
        std::memcpy (distances + i, &squared, sizeof (squared));
    }
    for (; i < count; ++i)
        distances[i] = squaredDistanceToChord (xs[i] - start.x, ys[i] - start.y, chord.x, chord.y, divisor, alongScale);
}

// The index of the first largest of `count` distances (each 0 or more, or -1): as integers, such
// floats keep their order, and an integer maximum vectorises where a float one may not.
HALVO_PIXEL_LOOP std::size_t firstFarthest (const float* __restrict distances, std::size_t count) noexcept
{
    using Int8 = std::int32_t __attribute__ ((vector_size (32)));
    const auto bitsAt = [distances] (std::size_t i) { return std::bit_cast<std::int32_t> (distances[i]); };
    std::int32_t largest = std::numeric_limits<std::int32_t>::min();
    for (std::size_t i = 0; i < count; ++i)
        largest = std::max (largest, bitsAt (i));
    // Eight at a time to the block that holds it, then within that block.
    std::size_t block = 0;
    for (; block + 8 <= count; block += 8)
    {
        Int8 values;
        std::memcpy (&values, distances + block, sizeof (values));
        const Int8 found = values == largest;
        std::uint64_t lanes[4];
        std::memcpy (lanes, &found, sizeof (lanes));
        if ((lanes[0] | lanes[1] | lanes[2] | lanes[3]) != 0)
            break;
    }
    std::size_t index = block;
    while (index + 1 < count && bitsAt (index) != largest)
        ++index;
    return index;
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
    distances.resize (points.size());
    while (! pending.empty())
    {
        const auto [from, to] = pending.back();
        pending.pop_back();
        const std::size_t count = to - from - 1;
        squaredDistancesToChord (xs.data() + from + 1, ys.data() + from + 1, count, points[from], points[to] - points[from],
                                 distances.data());
        const std::size_t farthestIndex = from + 1 + firstFarthest (distances.data(), count);
        if (distances[farthestIndex - from - 1] > limit)
        {
            kept[farthestIndex] = 1;
            if (farthestIndex - from > 1)
                pending.push_back ({ from, farthestIndex });
            if (to - farthestIndex > 1)
                pending.push_back ({ farthestIndex, to });
        }
    }
}

} // namespace ui_core
