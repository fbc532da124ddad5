#include "ui_core/PathSimplifier.h"

#include <algorithm>
#include <cmath>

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
        const auto start = points[from];
        const auto chord = points[to] - start;
        const float chordLengthSquared = chord.x * chord.x + chord.y * chord.y;

        float farthest = -1.0f;
        std::size_t farthestIndex = from;
        for (std::size_t i = from + 1; i < to; ++i)
        {
            // Distance to the chord as a segment, so a path that doubles back keeps its turn.
            const auto offset = points[i] - start;
            const float along = chordLengthSquared > 0.0f
                                    ? std::clamp ((offset.x * chord.x + offset.y * chord.y) / chordLengthSquared, 0.0f, 1.0f)
                                    : 0.0f;
            const auto away = offset - chord * along;
            const float distanceSquared = away.x * away.x + away.y * away.y;
            if (distanceSquared > farthest)
            {
                farthest = distanceSquared;
                farthestIndex = i;
            }
        }
        if (farthest > limit)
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
