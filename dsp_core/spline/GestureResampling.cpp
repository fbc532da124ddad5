/*
 * Resamples a recorded path in three steps: drop points that repeat, sum the straight distances
 * between the rest, then interpolate at equal fractions of that total. The summed distances tell
 * which pair of points holds each target and how far along it lies.
 */
#include "dsp_core/spline/GestureResampling.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::spline
{

namespace
{

double distance (const GestureSample& a, const GestureSample& b) noexcept
{
    return std::hypot (b.x - a.x, b.y - a.y);
}

double catmullRom (double p0, double p1, double p2, double p3, double u) noexcept
{
    // At u = 0 this is p1 and at u = 1 it is p2; p0 and p3 only shape the slopes there.
    return 0.5 * (2.0 * p1 + (p2 - p0) * u + (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * u * u
                  + (3.0 * p1 - p0 - 3.0 * p2 + p3) * u * u * u);
}

} // namespace

std::vector<GestureSample> resampleGesture (const std::vector<GestureSample>& path)
{
    if (path.empty())
        return {};

    std::vector<GestureSample> kept { path.front() };
    // Compared with the last kept point, not the previous recorded one, so a very slow drift is
    // still kept once it adds up.
    for (size_t i = 1; i < path.size(); ++i)
        if (distance (path[i], kept.back()) > 1e-9)
            kept.push_back (path[i]);

    const auto count = static_cast<int> (kept.size());
    if (count < 2)
        return {};

    std::vector<double> arc (kept.size(), 0.0);
    for (size_t i = 1; i < kept.size(); ++i)
        arc[i] = arc[i - 1] + distance (kept[i], kept[i - 1]);

    const auto length = arc.back();
    // Written as a negation so that a NaN length is rejected too.
    if (! (length >= 1e-9))
        return {};

    std::vector<GestureSample> gesture;
    gesture.reserve (static_cast<size_t> (gestureSampleCount));
    gesture.push_back ({ 0.0, 0.0 });

    for (int k = 1; k < gestureSampleCount; ++k)
    {
        const auto target = (static_cast<double> (k) / (gestureSampleCount - 1)) * length;

        // Finds the last point at or before the target. With arc {0, 1, 3} and target 2, j = 1 and
        // u = 0.5. The final target equals the length, where the clamp steps back to the last
        // segment and u = 1 gives the end point.
        const auto firstBeyond = std::upper_bound (arc.begin(), arc.end(), target);
        auto j = static_cast<int> (firstBeyond - arc.begin()) - 1;
        j = std::clamp (j, 0, count - 2);

        const auto segment = arc[static_cast<size_t> (j + 1)] - arc[static_cast<size_t> (j)];
        const auto u = segment <= 1e-12 ? 0.0 : (target - arc[static_cast<size_t> (j)]) / segment;

        // The end points stand in for the neighbours missing at either end.
        const auto& p0 = kept[static_cast<size_t> (std::max (j - 1, 0))];
        const auto& p1 = kept[static_cast<size_t> (j)];
        const auto& p2 = kept[static_cast<size_t> (j + 1)];
        const auto& p3 = kept[static_cast<size_t> (std::min (j + 2, count - 1))];

        gesture.push_back ({ catmullRom (p0.x, p1.x, p2.x, p3.x, u), catmullRom (p0.y, p1.y, p2.y, p3.y, u) });
    }

    return gesture;
}

} // namespace dsp_core::spline
