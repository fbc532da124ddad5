#pragma once

#include "dsp_core/AnchorPoint.h"
#include "dsp_core/spline/SplineTypes.h"

#include <vector>

namespace dsp_core::spline
{

/** The cubic Hermite segment from a to b at x (t clamped to [0, 1]); a.y when a and b share x. */
double evaluateHermite (const AnchorPoint& a, const AnchorPoint& b, double x) noexcept;

/** Index of the anchor starting the segment that holds x: -1 below the first anchor (or with no
    anchors), count - 1 beyond the last. Anchors must be sorted by x. */
int findSegment (const std::vector<AnchorPoint>& anchors, double x) noexcept;

/** The spline at x, constant below the first and above the last anchor; 0 without anchors. */
double evaluateSpline (const std::vector<AnchorPoint>& anchors, double x) noexcept;

/** Renders the spline at count ascending positions in one pass over positions and segments. */
void renderToTable (const std::vector<AnchorPoint>& anchors, const double* positions, double* output,
                    int count = laneTableSize) noexcept;

/** The 16384 x positions of a lane table. */
std::vector<double> makeLaneGrid();

/** Moves gesture anchors to their place at morph (clamped to [0, 1]), keeps them ordered,
    computes Monotone tangents with the default settings and renders 16384 samples.
    False, with both outputs untouched, when there are no anchors. */
bool renderSplineLane (const std::vector<AnchorPoint>& anchors, double morph,
                       std::vector<AnchorPoint>& outAnchors, std::vector<double>& outTable);

} // namespace dsp_core::spline
