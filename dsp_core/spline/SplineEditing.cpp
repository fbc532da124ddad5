/*
 * Helpers for editing anchors and gesture paths. constrainAnchorMoves keeps moved anchors in order
 * with two sweeps, one setting the least distance from the left neighbour and one from the right.
 * It leaves the anchors themselves alone and returns the new coordinates by index.
 */
#include "dsp_core/spline/SplineEditing.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::spline
{

ConstrainedMoves constrainAnchorMoves (const std::map<int, SplinePoint>& requested,
                                       const std::vector<AnchorPoint>& anchors,
                                       const std::set<int>& moved,
                                       double gap)
{
    const auto count = static_cast<int> (anchors.size());

    std::set<int> indices;
    ConstrainedMoves result;

    for (const auto index : moved)
    {
        const auto request = requested.find (index);
        // Skipped indices get no entry in the result, so callers must not assume one for each
        // moved index.
        if (index < 0 || index >= count || request == requested.end())
            continue;

        const auto& anchor = anchors[static_cast<size_t> (index)];
        indices.insert (index);
        // A NaN or infinite coordinate falls back to the anchor's present one.
        result.x[index] = std::isfinite (request->second.x) ? request->second.x : anchor.x;
        result.y[index] = std::isfinite (request->second.y) ? request->second.y : anchor.y;
    }

    auto& xs = result.x;
    auto& ys = result.y;

    for (auto it = indices.begin(); it != indices.end(); ++it)
    {
        const auto k = *it;
        if (k == 0)
        {
            xs[k] = -1.0;
            continue;
        }

        // Ascending order means a moved left neighbour already has its new x; an unmoved one
        // counts where it stands.
        const auto left = indices.count (k - 1) != 0 ? xs[k - 1] : anchors[static_cast<size_t> (k - 1)].x;
        xs[k] = std::max (left + gap, xs[k]);
    }

    // Runs second, so the right-hand limit wins where both cannot hold. With anchors at -1, 0 and
    // 1 and a gap of 0.001, a request of x = 2 for the middle one passes the first sweep and ends
    // at 0.999.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
    {
        const auto k = *it;
        if (k == count - 1)
        {
            xs[k] = 1.0;
        }
        else
        {
            const auto right = indices.count (k + 1) != 0 ? xs[k + 1] : anchors[static_cast<size_t> (k + 1)].x;
            xs[k] = std::min (right - gap, xs[k]);
        }

        ys[k] = std::clamp (ys[k], -1.0, 1.0);
    }

    return result;
}

SplinePoint snapToGrid (SplinePoint point, double step) noexcept
{
    // A zero, negative or NaN step leaves the point as it is.
    if (! (step > 0.0))
        return point;

    return { std::round (point.x / step) * step, std::round (point.y / step) * step };
}

std::vector<GestureSample> mirrorPoints (const std::vector<GestureSample>& points)
{
    std::vector<GestureSample> mirrored;
    mirrored.reserve (points.size());

    // Negating both coordinates turns the path half a turn about the origin and keeps its order.
    for (const auto& point : points)
        mirrored.push_back ({ -point.x, -point.y });

    return mirrored;
}

} // namespace dsp_core::spline
