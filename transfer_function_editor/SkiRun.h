#pragma once

#include <array>
#include <cstdint>

namespace transfer_function_editor
{

// The slope physics of the ski game, free of any component or timer so that a run can be stepped
// by hand. The slope is the 1024-point display curve (y in [-1, 1] at evenly spaced x from -1 to
// 1); positions are normalised, 0 to 1 left to right and bottom to top. The skier always travels
// leftwards: it starts at the right end and the run ends at the left end, below the plot, or
// after maxRunSeconds, followed by a short ending.
class SkiRun
{
public:
    static constexpr int curvePoints = 1024;
    using Curve = std::array<double, curvePoints>;

    enum State : std::uint8_t
    {
        idle = 0,
        onSlope = 2,
        inAir = 3,
        ending = 4
    };

    static constexpr double stepSeconds = 1.0 / 30.0;
    static constexpr double maxRunSeconds = 100.0;
    static constexpr double endingSeconds = 0.5;
    static constexpr double frameSeconds = 0.75;
    static constexpr double gravity = 0.6;
    static constexpr double cruiseSpeed = 0.23;
    static constexpr double maxSlopeSpeed = 1.5;
    static constexpr double slopeDrag = 0.25;
    static constexpr double fastPoseOn = 0.27;
    static constexpr double fastPoseOff = 0.18;

    // The curve is read on every step, never copied: the display feed may update it mid-run.
    explicit SkiRun (const Curve& slope) noexcept : curve (slope) {}

    void start() noexcept;
    void stop() noexcept { state = idle; }
    // One timer step; returns false when the run has finished (state back to idle).
    bool tick (double dt) noexcept;
    // One slope step of the physics (states onSlope and inAir).
    void slopeStep (double dt) noexcept;

    double curveHeightAt (double x01) const noexcept;
    double curveSlopeAt (double x01) const noexcept;

    std::uint8_t state = idle;
    double x = 0.0, y = 0.0;
    double vx = 0.0, vy = 0.0;
    double speed = 0.0;
    bool onGround = false;
    bool fast = false;
    bool flip = false;
    double frameTime = 0.0;
    double tilt = 0.0;
    double elapsed = 0.0;
    double endTime = 0.0;

private:
    void updatePose (double newSpeed) noexcept;
    void easeTilt (double slope, double dt) noexcept;

    const Curve& curve;
};

} // namespace transfer_function_editor
