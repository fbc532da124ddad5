#include "ui_core/PathSimplifier.h"

#include "ui_core/PixelLoops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
// Each point's squared distance to the chord from `start` (`chord` long) as a segment, so a path
// that doubles back keeps its turn; a distance that is not a number becomes -1 (never kept).
// Branch-free, so that it vectorises.
HALVO_PIXEL_LOOP void squaredDistancesToChord (const juce::Point<float>* __restrict points, std::size_t count,
                                               juce::Point<float> start, juce::Point<float> chord,
                                               float* __restrict distances) noexcept
{
    const float chordLengthSquared = chord.x * chord.x + chord.y * chord.y;
    const bool hasLength = chordLengthSquared > 0.0f;
    for (std::size_t i = 0; i < count; ++i)
    {
        const float offsetX = points[i].x - start.x;
        const float offsetY = points[i].y - start.y;
        const float along = hasLength ? std::clamp ((offsetX * chord.x + offsetY * chord.y) / chordLengthSquared, 0.0f, 1.0f)
                                      : 0.0f;
        const float awayX = offsetX - chord.x * along;
        const float awayY = offsetY - chord.y * along;
        const float squared = awayX * awayX + awayY * awayY;
        distances[i] = squared == squared ? squared : -1.0f;
    }
}

// The index of the first largest of `count` distances (each 0 or more, or -1): as integers, such
// floats keep their order, and an integer maximum vectorises where a float one may not.
HALVO_PIXEL_LOOP std::size_t firstFarthest (const float* __restrict distances, std::size_t count) noexcept
{
    const auto* bits = reinterpret_cast<const std::int32_t*> (distances);
    std::int32_t largest = std::numeric_limits<std::int32_t>::min();
    for (std::size_t i = 0; i < count; ++i)
        largest = std::max (largest, bits[i]);
    std::size_t index = 0;
    while (index + 1 < count && bits[index] != largest)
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
        squaredDistancesToChord (points.data() + from + 1, count, points[from], points[to] - points[from], distances.data());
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
