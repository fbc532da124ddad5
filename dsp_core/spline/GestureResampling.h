#pragma once

#include "dsp_core/AnchorPoint.h"

#include <vector>

namespace dsp_core::spline
{

/** Number of samples of a resampled morph gesture. */
constexpr int gestureSampleCount = 64;

/**
    Turns a recorded path of offsets (starting at (0, 0)) into 64 samples at equal arc-length
    steps along a Catmull-Rom curve through the recorded points, from (0, 0) to the path's end.
    Empty when the path has fewer than two distinct points or no length.
*/
std::vector<GestureSample> resampleGesture (const std::vector<GestureSample>& path);

} // namespace dsp_core::spline
