/*
 * Slides a SkiRun over small hand-made curves and checks its state, position, speed and pose after
 * fixed time steps. A function is sampled into the display points, the run is built on them,
 * start() puts it on the slope, and tick(dt) moves it on until it goes from sliding or flying to
 * ending and then to idle. Some tests also write the run's public fields between calls, to reach a
 * speed or an elapsed time without simulating the way there.
 */
#include "transfer_function_editor/SkiRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{

using transfer_function_editor::SkiRun;

// Converts tick counts to seconds: 90 ticks make three seconds, so one tick is 1/30 s.
constexpr double dt = SkiRun::stepSeconds;

SkiRun::Curve curveOf (const std::function<double (double)>& f)
{
    SkiRun::Curve curve {};
    // Dividing by curvePoints - 1 puts the first sample at -1 and the last at +1, so both ends of
    // the slope are real samples.
    for (int i = 0; i < SkiRun::curvePoints; ++i)
        curve[static_cast<size_t> (i)] = f (-1.0 + 2.0 * i / (SkiRun::curvePoints - 1));
    return curve;
}

// Steps until the run leaves the slope and air states, or the step budget runs out.
int runUntilEnding (SkiRun& run, int maxSteps)
{
    int steps = 0;
    // A result equal to maxSteps can mean that the budget ran out, so callers have to check the
    // state too.
    while ((run.state == SkiRun::onSlope || run.state == SkiRun::inAir) && steps < maxSteps)
    {
        run.tick (dt);
        ++steps;
    }
    return steps;
}

TEST (SkiRun, CurveReadsInterpolateAndClampTheDisplayPoints)
{
    const auto identity = curveOf ([] (double x) { return x; });
    const SkiRun run (identity);

    struct Case { double x01; double height; };
    // A position of 0..1 maps to -1..1 on the curve, and the value maps back to a height of 0..1:
    // 0.25 reads -0.5, which is height 0.25. NaN reads as the left end.
    for (const auto& c : { Case { 0.0, 0.0 }, Case { 1.0, 1.0 }, Case { 0.5, 0.5 }, Case { -3.0, 0.0 },
                           Case { 7.0, 1.0 }, Case { 0.25, 0.25 }, Case { std::nan (""), 0.0 } })
        EXPECT_NEAR (run.curveHeightAt (c.x01), c.height, 1e-9) << c.x01;

    EXPECT_NEAR (run.curveSlopeAt (0.5), 1.0, 1e-6);
    EXPECT_EQ (run.curveSlopeAt (0.0005), 0.0) << "no slope left of the first thousandth";
}

TEST (SkiRun, StartPutsTheSkierOnTheRightEndTiltedHalfTheSlopeAngle)
{
    const auto identity = curveOf ([] (double x) { return x; });
    SkiRun run (identity);
    run.start();

    EXPECT_EQ (run.state, SkiRun::onSlope);
    EXPECT_EQ (run.x, 1.0);
    EXPECT_NEAR (run.y, 1.0, 1e-12);
    EXPECT_NEAR (run.tilt, std::atan (1.0) * 0.5, 1e-6);
    EXPECT_EQ (run.speed, 0.0);
    // The flag is separate from the state: a fresh run is onSlope before it has touched the
    // ground.
    EXPECT_FALSE (run.onGround);
}

TEST (SkiRun, OnTheIdentityCurveTheSkierSlidesDownToTheLeftEndAndEnds)
{
    const auto identity = curveOf ([] (double x) { return x; });
    SkiRun run (identity);
    run.start();

    double previousX = run.x;
    bool alwaysLeftwards = true;
    double topSpeed = 0.0;
    while (run.state == SkiRun::onSlope || run.state == SkiRun::inAir)
    {
        run.tick (dt);
        alwaysLeftwards = alwaysLeftwards && run.x <= previousX;
        previousX = run.x;
        topSpeed = std::max (topSpeed, run.speed);
        // Bounds the loop as well, and shows that the run ended at the left edge and not through
        // the time cap.
        ASSERT_LT (run.elapsed, SkiRun::maxRunSeconds);
    }

    EXPECT_TRUE (alwaysLeftwards);
    EXPECT_EQ (run.state, SkiRun::ending);
    EXPECT_LE (run.x, 0.0);
    EXPECT_LE (topSpeed, SkiRun::maxSlopeSpeed);
    EXPECT_TRUE (run.fast) << "a long downhill run reaches the fast pose";
}

TEST (SkiRun, OnAFlatCurveTheSpeedSettlesWhereDragAndCruisePushBalance)
{
    const auto flat = curveOf ([] (double) { return 0.0; });
    SkiRun run (flat);
    run.start();

    // 200 ticks are 6.7 s or five time constants, which leaves about 0.7 percent of the final
    // 0.153 missing: 0.001, inside the tolerance.
    for (int i = 0; i < 200; ++i)
        run.tick (dt);

    // 0.25 v = 0.5 (0.23 - v); approached with a time constant of 4/3 s.
    EXPECT_NEAR (run.speed, 0.115 / 0.75, 2e-3);
    EXPECT_EQ (run.state, SkiRun::onSlope);
    EXPECT_LT (run.x, 1.0);
    EXPECT_NEAR (run.y, 0.5, 1e-12) << "it sits on the curve";
    EXPECT_FALSE (run.fast);
}

TEST (SkiRun, ASharpDropLaunchesTheSkierAndItLandsWithTheProjectedSpeed)
{
    // A steep downhill run-in, then a cliff, then a flat bottom.
    const auto cliff = curveOf ([] (double x) { return x > 0.3 ? 0.2 + (x - 0.3) * 1.5 : (x > 0.25 ? 0.2 : -0.9); });
    SkiRun run (cliff);
    run.start();

    bool flew = false, landedAfterFlight = false;
    double speedBeforeLanding = 0.0;
    for (int i = 0; i < 3000 && run.state != SkiRun::ending; ++i)
    {
        const bool wasInAir = run.state == SkiRun::inAir;
        // Read before the tick, because landing replaces the flight velocity with the speed along
        // the slope.
        const double vx = run.vx, vy = run.vy;
        run.tick (dt);
        flew = flew || run.state == SkiRun::inAir;
        if (wasInAir && run.state == SkiRun::onSlope && ! landedAfterFlight)
        {
            landedAfterFlight = true;
            speedBeforeLanding = std::hypot (vx, vy);
            EXPECT_LE (run.speed, speedBeforeLanding + 0.05) << "only the tangential part survives";
            EXPECT_NEAR (run.y, run.curveHeightAt (run.x), 1e-12);
        }
    }

    // The landing checks sit inside a branch, so without these two flags a run that never left the
    // ground would pass.
    EXPECT_TRUE (flew);
    EXPECT_TRUE (landedAfterFlight);
}

TEST (SkiRun, ThePoseSwitchesWithHysteresis)
{
    const auto flat = curveOf ([] (double) { return 0.0; });
    SkiRun run (flat);
    run.start();

    struct Case { bool fastBefore; double v; bool fastAfter; };
    // The pose turns fast between 0.26 and 0.28 and slow again between 0.17 and 0.19. Between the
    // two bands the earlier pose stays, which is why each case also sets the pose before the step.
    for (const auto& c : { Case { false, 0.26, false }, Case { false, 0.28, true }, Case { true, 0.19, true },
                           Case { true, 0.17, false } })
    {
        // A landing step on a flat slope keeps the given speed apart from one drag step.
        run.x = 0.5;
        run.y = 0.5;
        run.onGround = true;
        // Divides by the drag factor of one step in advance, so that the step's own drag brings
        // the speed back to c.v.
        run.speed = c.v / (1.0 - SkiRun::slopeDrag * dt);
        run.vx = -run.speed;
        run.vy = 0.0;
        run.fast = c.fastBefore;
        run.slopeStep (dt);
        EXPECT_EQ (run.fast, c.fastAfter) << c.v << " from " << c.fastBefore;
    }
}

TEST (SkiRun, ARunNeverOutlastsTheCapAndTheEndingTakesHalfASecond)
{
    // A gentle uphill to the left: the cruise push keeps the skier moving, but slowly.
    const auto uphill = curveOf ([] (double x) { return -0.8 * x; });
    SkiRun run (uphill);
    run.start();
    run.x = 1.0;

    const int steps = runUntilEnding (run, 100000);
    EXPECT_LE (steps * dt, SkiRun::maxRunSeconds + dt);
    ASSERT_EQ (run.state, SkiRun::ending);

    int endingSteps = 0;
    // The tick that reaches idle returns false and is not counted by the loop, hence the
    // endingSteps + 1 below.
    while (run.tick (dt))
        ++endingSteps;
    EXPECT_EQ (run.state, SkiRun::idle);
    // Half a second of steps, give or take the rounding of the summed step lengths.
    EXPECT_GE ((endingSteps + 1) * dt, SkiRun::endingSeconds - 1e-9);
    EXPECT_LE ((endingSteps + 1) * dt, SkiRun::endingSeconds + dt + 1e-9);
}

TEST (SkiRun, TheElapsedCapEndsARunThatWouldGoOn)
{
    const auto flat = curveOf ([] (double) { return 0.0; });
    SkiRun run (flat);
    run.start();
    // Half a step before the cap, so a single tick passes it while the skier is still near the
    // right end.
    run.elapsed = SkiRun::maxRunSeconds - dt / 2;

    run.tick (dt);
    EXPECT_EQ (run.state, SkiRun::ending);
}

TEST (SkiRun, FramesAlternateEveryThreeQuartersOfASecond)
{
    const auto flat = curveOf ([] (double) { return 0.0; });
    SkiRun run (flat);
    run.start();

    int flips = 0;
    bool last = run.flip;
    // 0.75 s is 22.5 ticks, so a flip needs 23. Flips fall on ticks 23, 46 and 69, and a fourth at
    // 92 would come too late.
    for (int i = 0; i < 90; ++i) // three seconds
    {
        run.tick (dt);
        flips += run.flip != last ? 1 : 0;
        last = run.flip;
    }
    EXPECT_EQ (flips, 3) << "floating-point steps reach 0.75 s after 23 ticks, so three flips in 90";
}

} // namespace
