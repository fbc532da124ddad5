#pragma once

#include "dsp_core/AnchorPoint.h"
#include "dsp_core/spline/SplineTypes.h"

#include <map>
#include <set>
#include <vector>

namespace dsp_core::spline
{

/** New positions of the moved anchors after ordering them against their neighbours. */
struct ConstrainedMoves
{
    std::map<int, double> x;
    std::map<int, double> y;
};

/**
    Places the moved anchors at their requested positions while keeping every anchor at least gap
    to the right of its left neighbour and gap to the left of its right neighbour; a moved first
    anchor stays at x = -1 and a moved last one at x = 1, and y is clamped to [-1, 1].
    Indices outside the anchor list or without a request are skipped; a non-finite requested
    coordinate keeps the anchor's current one.
*/
ConstrainedMoves constrainAnchorMoves (const std::map<int, SplinePoint>& requested,
                                       const std::vector<AnchorPoint>& anchors,
                                       const std::set<int>& moved,
                                       double gap);

/** The editor's name for constrainAnchorMoves. */
inline ConstrainedMoves resolveAnchorTargets (const std::map<int, SplinePoint>& targets,
                                              const std::vector<AnchorPoint>& anchors,
                                              const std::set<int>& indices,
                                              double spacing)
{
    return constrainAnchorMoves (targets, anchors, indices, spacing);
}

/** Each coordinate moved to the nearest multiple of step, halves away from zero; step <= 0 keeps the point. */
SplinePoint snapToGrid (SplinePoint point, double step) noexcept;

/** Both coordinates of every point negated: the gesture of the odd-symmetric partner anchor. */
std::vector<GestureSample> mirrorPoints (const std::vector<GestureSample>& points);

} // namespace dsp_core::spline
