#pragma once

#include "dsp_core/spline/SplineTypes.h"

#include <vector>

namespace dsp_core::spline
{

/** How closely a sampled curve follows f(-x) = -f(x), compared around its centre sample.
    A curve whose centre sample is beyond 0.1 is not odd (correlation 0). */
OddSymmetryResult classifyOddSymmetry (const std::vector<double>& samples, const OddSymmetryOptions& options);

/** Correlation in [0, 1] between a and the negation of b; two (nearly) constant zero halves
    count as perfectly mirrored. Different lengths or empty inputs give 0. */
double mirrorCorrelation (const std::vector<double>& a, const std::vector<double>& b);

} // namespace dsp_core::spline
