#pragma once

#include "dsp_core/AnchorPoint.h"
#include "dsp_core/spline/SplineTypes.h"

#include <vector>

namespace dsp_core::spline
{

// Each rule overwrites the tangent of every anchor (hasCustomTangent is not consulted), clamps
// it to [minTangent, maxTangent] and does nothing for fewer than two anchors. Anchors must be
// sorted by x.

/** Shape-preserving harmonic mean with overshoot damping and a width limit for wide segments. */
void computeTangentsSmooth (std::vector<AnchorPoint>& anchors, const SplineSettings& settings);

/** Fritsch-Carlson: no overshoot between anchors; the end tangents are the end secants. */
void computeTangentsMonotone (std::vector<AnchorPoint>& anchors, const SplineSettings& settings);

/** Akima's slope weighting. */
void computeTangentsAkima (std::vector<AnchorPoint>& anchors, const SplineSettings& settings);

/** Central differences, one-sided at the ends. */
void computeTangentsCatmullRom (std::vector<AnchorPoint>& anchors, const SplineSettings& settings);

/** Same rule as computeTangentsAkima (tangent mode 2 under its other name). */
inline void computeTangentsFiniteDifference (std::vector<AnchorPoint>& anchors, const SplineSettings& settings)
{
    computeTangentsAkima (anchors, settings);
}

/** The rule selected by settings.tangentMode; unknown values select Smooth. */
void computeTangents (std::vector<AnchorPoint>& anchors, const SplineSettings& settings);

} // namespace dsp_core::spline
