#pragma once

#include <vector>

namespace dsp_core
{

/** One point of an anchor's morph gesture: an offset from the anchor's home position. */
struct GestureSample
{
    double x = 0.0;
    double y = 0.0;
};

/** A control point of a spline lane. Anchor lists are kept sorted by x. */
struct AnchorPoint
{
    double x = 0.0;
    double y = 0.0;
    bool hasCustomTangent = false;
    double tangent = 0.0;
    /** Offsets from (homeX, homeY) that the anchor follows while Morph goes from 0 to 1;
        only counts with at least two samples. */
    std::vector<GestureSample> gesture;
    double homeX = 0.0;
    double homeY = 0.0;

    bool hasMorphGesture() const noexcept { return gesture.size() >= 2; }
};

} // namespace dsp_core
