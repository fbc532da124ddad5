/*
 * Checks the functions that edit a lane curve, a vector of samples spread evenly over x from -1 to
 * 1. The editing functions work in place, so a test builds a small or full-size curve, calls one
 * function and compares the same vector with hand-worked values or with a copy taken beforehand.
 * findZeroCrossing instead reads a const curve and returns whether one interval crosses zero and
 * at which x. The helpers at the top supply the straight line and the sample positions.
 */
#include "dsp_core/CurveOperations.h"

#include <gtest/gtest.h>

#include <cmath>

namespace curve_ops = dsp_core::curve_ops;

namespace
{
constexpr int laneSize = 16384;

// Dividing by n - 1 puts the first sample at -1 and the last at 1. n must be at least 2, as n = 1
// would divide zero by zero.
std::vector<double> identityCurve (int n = laneSize)
{
    std::vector<double> curve ((size_t) n);
    for (int i = 0; i < n; ++i)
        curve[(size_t) i] = (2.0 * i) / (n - 1) - 1.0;
    return curve;
}

double positionOf (int i, int n = laneSize) { return (2.0 * i) / (n - 1) - 1.0; }
} // namespace

TEST (CurveOps, NormalizePeakScalesToUnitPeakUnlessNearlySilent)
{
    std::vector<double> quiet { 0.1, -0.25, 0.2 };
    curve_ops::normalizePeak (quiet);
    // The peak is the magnitude 0.25, so the gain is 4. A power of two only shifts the exponent,
    // which is why exact comparison works here.
    EXPECT_EQ (quiet, (std::vector<double> { 0.4, -1.0, 0.8 }));

    std::vector<double> silent (8, 5e-11);
    curve_ops::normalizePeak (silent);
    EXPECT_EQ (silent, std::vector<double> (8, 5e-11));

    std::vector<double> empty;
    curve_ops::normalizePeak (empty);
    EXPECT_TRUE (empty.empty());
}

TEST (CurveOps, SmoothKeepsLinesAndClamps)
{
    auto line = identityCurve();
    curve_ops::smooth (line, 100);
    const auto reference = identityCurve();
    for (size_t i = 0; i < line.size(); i += 97)
        EXPECT_NEAR (line[i], reference[i], 1e-9) << i;
    // A window at either end reaches past the curve. The line survives there because the missing
    // samples continue the end slope; repeating the end value would pull both ends inwards.
    EXPECT_NEAR (line.front(), -1.0, 1e-9);
    EXPECT_NEAR (line.back(), 1.0, 1e-9);

    std::vector<double> loud { 2.0, -3.0, 0.5 };
    // Radius 0 averages nothing, so this shows the clamp to [-1, 1] alone.
    curve_ops::smooth (loud, 0);
    EXPECT_EQ (loud, (std::vector<double> { 1.0, -1.0, 0.5 }));
}

TEST (CurveOps, SmoothLimitsTheRadiusAndExtendsTheEndSlopes)
{
    // n = 3, radius 300 -> r = 1. End slopes 0.1 (clamped from 0.5) and -0.1.
    std::vector<double> curve { 0.0, 0.5, 0.0 };
    curve_ops::smooth (curve, 300);
    // The sample before the start is 0.0 - 0.1 = -0.1, which joins 0.0 and 0.5 in the average. The
    // far end mirrors this with its own slope.
    EXPECT_NEAR (curve[0], (-0.1 + 0.0 + 0.5) / 3.0, 1e-15);
    EXPECT_NEAR (curve[1], (0.0 + 0.5 + 0.0) / 3.0, 1e-15);
    EXPECT_NEAR (curve[2], (0.5 + 0.0 - 0.1) / 3.0, 1e-15);

    std::vector<double> single { 4.0 };
    curve_ops::smooth (single, 5);
    // One sample has no slope to extend. It stays as it is, and even the clamp is not applied to
    // 4.0.
    EXPECT_EQ (single, std::vector<double> { 4.0 });
}

TEST (CurveOps, SmoothAveragesASpike)
{
    std::vector<double> curve (101, 0.0);
    curve[50] = 0.9;
    curve_ops::smooth (curve, 2);
    // Radius 2 averages five samples, so the spike spreads as 0.9 / 5 = 0.18 over indices 48 to
    // 52. The windows at 47 and 53 end at 49 and start at 51, so they miss it.
    for (int i = 48; i <= 52; ++i)
        EXPECT_NEAR (curve[(size_t) i], 0.18, 1e-15) << i;
    EXPECT_EQ (curve[47], 0.0);
    EXPECT_EQ (curve[53], 0.0);
}

TEST (CurveOps, LinearizePullsTowardsTheIdentity)
{
    auto line = identityCurve();
    curve_ops::linearize (line);
    const auto reference = identityCurve();
    for (size_t i = 0; i < line.size(); i += 101)
        EXPECT_NEAR (line[i], reference[i], 1e-15);

    std::vector<double> zero (laneSize, 0.0);
    // Averaging zero with the identity gives x/2, whose peak is 0.5; normalizing then doubles it
    // back to x.
    curve_ops::linearize (zero);
    for (size_t i = 0; i < zero.size(); i += 101)
        EXPECT_NEAR (zero[i], reference[i], 1e-15);

    std::vector<double> constant (5, 1.0); // x/2 + 1/2, peak 1 at the top end
    curve_ops::linearize (constant);
    EXPECT_EQ (constant, (std::vector<double> { 0.0, 0.25, 0.5, 0.75, 1.0 }));
}

TEST (CurveOps, WarpMovesOnePointAndKeepsTheEnds)
{
    std::vector<double> curve ((size_t) laneSize);
    for (int i = 0; i < laneSize; ++i)
        curve[(size_t) i] = std::sin (3.0 * positionOf (i)) * 0.7;
    const auto original = curve;

    curve_ops::warpHorizontal (curve, 0.0, 0.05);
    EXPECT_EQ (curve.front(), original.front());
    EXPECT_NEAR (curve.back(), original.back(), 1e-12);

    // Sample nearest x = 0.05 now shows what was near x = 0 (within one grid step of the slope).
    const int target = (int) std::lround ((0.05 + 1.0) * 0.5 * (laneSize - 1));
    // The stretch from -1 to 0.05 now shows what lay between -1 and 0, hence the factor 1 / 1.05.
    // This formula holds only left of the moved point: the target is 8601.075 rounded to 8601,
    // just below 0.05.
    const double sourceX = (positionOf (target) + 1.0) * (1.0 / 1.05) - 1.0;
    EXPECT_NEAR (curve[(size_t) target], std::sin (3.0 * sourceX) * 0.7, 1e-7);
}

TEST (CurveOps, WarpLimitsPositionsAndIgnoresNoOps)
{
    auto a = identityCurve (1001);
    auto b = a;
    // A source position of 1.0 is limited to 0.95, so both calls must give identical samples.
    curve_ops::warpHorizontal (a, 1.0, 0.0);
    curve_ops::warpHorizontal (b, 0.95, 0.0);
    EXPECT_EQ (a, b);

    auto c = identityCurve (1001);
    const auto original = c;
    curve_ops::warpHorizontal (c, 0.3, 0.3);
    EXPECT_EQ (c, original);
    curve_ops::warpHorizontal (c, std::nan (""), 0.3);
    EXPECT_EQ (c, original);
}

TEST (CurveOps, FindZeroCrossingCases)
{
    struct Case { double y0, y1; bool found; double x; };
    const int i = 100;
    const Case cases[] = {
        { -0.2, 0.6, true, 2.0 * (i + 0.25) / (laneSize - 1) - 1.0 },
        { 0.3, 0.4, false, 0.0 },
        { 0.3, 0.0, true, positionOf (i + 1) },
        { 0.0, 0.7, true, positionOf (i) },
        { 0.5, -0.5, true, 2.0 * (i + 0.5) / (laneSize - 1) - 1.0 },
        { 0.3, std::nan (""), false, 0.0 },
        { std::nan (""), 0.0, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        std::vector<double> curve ((size_t) laneSize, 1.0);
        curve[(size_t) i] = c.y0;
        curve[(size_t) i + 1] = c.y1;
        const auto result = curve_ops::findZeroCrossing (curve, i, laneSize);
        EXPECT_EQ (result.found, c.found) << c.y0 << " " << c.y1;
        if (c.found)
            EXPECT_NEAR (result.x, c.x, 1e-15) << c.y0 << " " << c.y1;
    }
}

TEST (CurveOps, FindZeroCrossingRejectsIntervalsOutsideTheCurve)
{
    const std::vector<double> curve { -1.0, 1.0, -1.0 };
    EXPECT_FALSE (curve_ops::findZeroCrossing (curve, -1, 3).found);
    // Interval i needs samples i and i + 1, so with three samples the last valid i is 1.
    EXPECT_FALSE (curve_ops::findZeroCrossing (curve, 2, 3).found);
    EXPECT_FALSE (curve_ops::findZeroCrossing (curve, 2, 100).found); // n larger than the curve
    EXPECT_TRUE (curve_ops::findZeroCrossing (curve, 1, 3).found);
}

TEST (CurveOps, RecentreZeroCrossing)
{
    const int n = 21;
    const int c = n / 2;

    // Sign change right after the centre: no rotation, only the centre sample is zeroed.
    std::vector<double> curve ((size_t) n);
    for (int i = 0; i < n; ++i)
        curve[(size_t) i] = i <= c ? -0.5 - i * 0.01 : 0.5;
    auto expected = curve;
    expected[(size_t) c] = 0.0;
    curve_ops::recentreZeroCrossing (curve, n);
    EXPECT_EQ (curve, expected);

    // No crossing at all.
    std::vector<double> positive ((size_t) n, 0.25);
    curve_ops::recentreZeroCrossing (positive, n);
    auto expectedPositive = std::vector<double> ((size_t) n, 0.25);
    expectedPositive[(size_t) c] = 0.0;
    EXPECT_EQ (positive, expectedPositive);

    // Crossings at c - 5 and c + 5: the lower wins, and the curve rotates right by 5.
    std::vector<double> twoCrossings ((size_t) n);
    // With c = 10, samples 0 to 5 and 16 to 20 are positive and 6 to 15 negative, so both
    // crossings lie 5 from the centre. The magnitudes all differ, so a wrong shift cannot pass
    // unnoticed.
    for (int i = 0; i < n; ++i)
        twoCrossings[(size_t) i] = (i <= c - 5 || i > c + 5) ? 1.0 + i : -1.0 - i;
    const auto before = twoCrossings;
    curve_ops::recentreZeroCrossing (twoCrossings, n);
    for (int j = 0; j < n; ++j)
    {
        // Sample 0 takes old sample (0 - 5 + 21) % 21 = 16. Adding n first matters because % keeps
        // the sign of a negative left operand.
        const double want = j == c ? 0.0 : before[(size_t) ((j - 5 + n) % n)];
        EXPECT_EQ (twoCrossings[(size_t) j], want) << j;
    }
}

TEST (CurveOps, RecentreLeavesCurvesOfTheWrongSizeAlone)
{
    std::vector<double> curve { 1.0, -1.0, 1.0 };
    curve_ops::recentreZeroCrossing (curve, 4);
    // The centre sample keeps its -1.0 as well: a size mismatch skips the zeroing, not just the
    // rotation.
    EXPECT_EQ (curve, (std::vector<double> { 1.0, -1.0, 1.0 }));

    std::vector<double> empty;
    curve_ops::recentreZeroCrossing (empty, 0);
    EXPECT_TRUE (empty.empty());
}
