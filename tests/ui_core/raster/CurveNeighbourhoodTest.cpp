#include "support/MovingMixCurve.h"
#include "ui_core/raster/CurveNeighbourhood.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace curve_neighbourhood_test_cases {

namespace
{
using test_support::MixMotion;

struct Line { float x1, y1, x2, y2; };

// The squared distance of a point from the nearest of the lines.
float nearestSquared (const std::vector<Line>& lines, float x, float y)
{
    float best = std::numeric_limits<float>::max();
    for (const auto& l : lines)
    {
        const double dx = l.x2 - l.x1, dy = l.y2 - l.y1;
        const double length = dx * dx + dy * dy;
        const double t = length > 0.0 ? std::clamp (((x - l.x1) * dx + (y - l.y1) * dy) / length, 0.0, 1.0) : 0.0;
        const double ox = x - (l.x1 + t * dx), oy = y - (l.y1 + t * dy);
        best = std::min (best, (float) (ox * ox + oy * oy));
    }
    return best;
}

// Every pixel within the reach of a moving curve (steep runs a few columns wide a row, flat runs
// many, ends past the image's edges) is visited once with its distance from the nearest point of
// the polyline, and the offset to that point agrees with the distance.
TEST (CurveNeighbourhood, EveryPixelWithinReachGetsItsDistanceFromTheNearestSegment)
{
    struct Case { MixMotion kind; int width, height; float reach; };
    const Case cases[] = {
        { MixMotion::harmonic29, 150, 110, 1.3f },
        { MixMotion::jagged, 150, 110, 1.3f },
        { MixMotion::smooth, 37, 70, 5.5f },
        { MixMotion::harmonic29, 61, 33, 9.0f },  // wider than a vector of columns a row
    };
    ui_core::CurveNeighbourhood neighbourhood;  // kept from case to case, as a painter keeps it
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("kind " + std::to_string ((int) c.kind) + ", " + std::to_string (c.width) + " wide");
        for (int frame = 0; frame < 3; ++frame)
        {
            juce::Path path;
            const auto points = test_support::movingMixCurve (c.kind, frame);
            for (std::size_t i = 0; i < points.size(); ++i)
            {
                // A little past the image on every side.
                const juce::Point<float> at ((float) (points[i].x * 0.55 + 0.5) * (float) c.width,
                                             (float) (0.5 - points[i].y * 0.55) * (float) c.height);
                if (i == 0)
                    path.startNewSubPath (at);
                else
                    path.lineTo (at);
            }
            std::vector<Line> lines;
            for (juce::PathFlatteningIterator it (path); it.next();)
                lines.push_back ({ it.x1, it.y1, it.x2, it.y2 });

            neighbourhood.prepare (path, {}, c.reach, c.width, c.height);
            std::vector<int> visits ((std::size_t) c.height, 0);
            std::vector<float> found ((std::size_t) (c.width * c.height), std::numeric_limits<float>::max());
            neighbourhood.forEachRow ([&] (int y, ui_core::RowSpan span, const float* squared, const float* ox, const float* oy)
            {
                ASSERT_TRUE (y >= 0 && y < c.height && span.begin >= 0 && span.end <= c.width);
                ++visits[(std::size_t) y];
                for (int x = span.begin; x < span.end; ++x)
                {
                    found[(std::size_t) (y * c.width + x)] = squared[x];
                    if (squared[x] < c.reach * c.reach)
                        ASSERT_NEAR (ox[x] * ox[x] + oy[x] * oy[x], squared[x], 1.0e-3f) << x << "," << y;
                }
            });
            for (int y = 0; y < c.height; ++y)
            {
                ASSERT_LE (visits[(std::size_t) y], 1) << "row " << y;
                for (int x = 0; x < c.width; ++x)
                {
                    const float expected = nearestSquared (lines, (float) x + 0.5f, (float) y + 0.5f);
                    const float got = found[(std::size_t) (y * c.width + x)];
                    if (expected < c.reach * c.reach - 1.0e-3f || got < c.reach * c.reach)
                        ASSERT_NEAR (got, expected, 1.0e-3f * std::max (1.0f, expected)) << "frame " << frame << " at " << x << "," << y;
                }
            }
        }
    }
}

} // namespace
} // namespace curve_neighbourhood_test_cases
