/*
 * Moves a skier leftwards over a sampled curve with simple physics. Starting puts it at rest at
 * the right end; each tick then runs one slope step, alternates the pose and counts time until the
 * state turns to ending, which lasts half a second before going idle. A slope step first moves the
 * skier freely under drag and gravity, then either leaves it in the air or sets it on the curve
 * and follows the tangent.
 */
#include "transfer_function_editor/SkiRun.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor
{

void SkiRun::start() noexcept
{
    state = onSlope;
    x = 1.0;
    y = curveHeightAt (1.0);
    vx = vy = speed = 0.0;
    onGround = fast = flip = false;
    frameTime = 0.0;
    tilt = std::atan2 ((curveHeightAt (1.0) - curveHeightAt (0.999)) / 0.001, 1.0) * 0.5;
    elapsed = endTime = 0.0;
}

bool SkiRun::tick (double dt) noexcept
{
    switch (state)
    {
        case onSlope:
        case inAir:
            slopeStep (dt);
            frameTime += dt;
            if (frameTime >= frameSeconds)
            {
                frameTime = 0.0;
                flip = ! flip;
            }
            elapsed += dt;
            // Checked after the slope step, which assigns the state itself and would otherwise
            // overwrite the ending.
            if (elapsed >= maxRunSeconds)
                state = ending;
            return true;

        case ending:
            endTime += dt;
            if (endTime >= endingSeconds)
            {
                state = idle;
                return false;
            }
            return true;

        default:
            state = idle;
            return false;
    }
}

double SkiRun::curveHeightAt (double x01) const noexcept
{
    // NaN positions (a broken run) read the left end rather than an undefined index.
    x01 = std::isnan (x01) ? 0.0 : std::clamp (x01, 0.0, 1.0);
    const double p = x01 * (curvePoints - 1);
    // At x01 = 0.5 p is 511.5, so the result lies halfway between points 511 and 512; at 1.0 both
    // indexes are 1023.
    const int i0 = std::clamp (static_cast<int> (std::floor (p)), 0, curvePoints - 1);
    const int i1 = std::clamp (static_cast<int> (std::ceil (p)), 0, curvePoints - 1);
    const double f = p - i0;
    const double v = (1.0 - f) * curve[static_cast<size_t> (i0)] + f * curve[static_cast<size_t> (i1)];
    return (v + 1.0) / 2.0;
}

double SkiRun::curveSlopeAt (double x01) const noexcept
{
    // The slope is a backward difference, so closer than 0.001 to the left end the ground counts
    // as flat.
    if (x01 - 0.001 < 0.0)
        return 0.0;
    return (curveHeightAt (x01) - curveHeightAt (x01 - 0.001)) / 0.001;
}

void SkiRun::updatePose (double newSpeed) noexcept
{
    // Hysteresis, so the pose does not flicker around one speed.
    fast = fast ? newSpeed >= fastPoseOff : newSpeed >= fastPoseOn;
}

void SkiRun::easeTilt (double slope, double dt) noexcept
{
    // At 30 steps a second this closes about 27% of the gap per step, towards half the slope's
    // angle.
    tilt += (std::atan2 (slope, 1.0) * 0.5 - tilt) * 8.0 * dt;
}

void SkiRun::slopeStep (double dt) noexcept
{
    // Air drag and gravity act on the free velocity.
    double nvx = vx + (-2.5 * vx * std::abs (vx)) * dt;
    double nvy = vy + (-0.5 * vy * std::abs (vy) - gravity) * dt;

    const double nx = x + nvx * dt;
    const double ny = y + nvy * dt;
    const bool wasOnGround = onGround;
    const double h = curveHeightAt (nx);

    if (ny >= h)
    {
        x = nx;
        y = ny;
        vx = nvx;
        vy = nvy;
        speed = std::hypot (vx, vy);
        state = inAir;
        updatePose (speed);
        if (y - h <= 0.08)
            easeTilt (curveSlopeAt (x), dt);
        if (x <= 0.0 || y < -0.5 || x < -0.5)
            state = ending;
        onGround = false;
        return;
    }

    const double s = curveSlopeAt (nx);
    const double n = std::sqrt (s * s + 1.0);
    // Unit tangent pointing left: (-1, 0) on flat ground, and also downwards where the curve rises
    // to the right.
    const double tx = -1.0 / n;
    const double ty = -s / n;

    x = nx;
    y = h;

    // Only the part of the velocity that goes into the slope is taken away.
    const double c = (1.0 / n) * nvy - (s / n) * nvx;
    // c is the velocity along the upward normal (-s / n, 1 / n); a negative one points into the
    // slope.
    if (c < 0.0)
    {
        nvx -= c * ty;
        nvy -= c * (1.0 / n);
    }

    // While grounded the stored speed carries on; a landing instead takes the velocity's part
    // along the slope.
    double v = wasOnGround ? speed : std::abs (nvx * tx + nvy * ty);
    // Positive downhill, negative on a climb. Below cruise speed a push is added that grows on
    // climbs, so the skier does not stall: at rest on flat ground it is 0.5 * 0.23 = 0.115 per
    // second.
    const double g = gravity * s / n;
    v += (-slopeDrag * v + g) * dt;
    if (v < cruiseSpeed)
        v += (std::max (-g, 0.0) * 8.0 + 0.5) * (cruiseSpeed - v) * dt;

    v = std::clamp (v, 0.0, maxSlopeSpeed);
    vx = v * tx;
    vy = v * ty;
    speed = v;
    state = onSlope;
    updatePose (v);
    easeTilt (s, dt);
    onGround = true;

    if (x <= 0.0 || y < -0.5)
        state = ending;
}

} // namespace transfer_function_editor
