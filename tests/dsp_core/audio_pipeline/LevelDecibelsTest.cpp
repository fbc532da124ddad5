#include "dsp_core/audio_pipeline/LevelDecibels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace level_decibels_test_cases {

using namespace dsp_core::audio_pipeline;

namespace
{
// The levels a follower takes the decibels of, (10^-6, 1), and the edges of the logarithm's
// mantissa split: a sweep of 10^-6.5 to 1 in 2^-12 decades, the neighbours of powers of 2 and 10,
// of sqrt(1/2) and sqrt(2), of the floor's level and of 1, and random mantissas at every exponent.
std::vector<double> levelsToCompare()
{
    std::vector<double> levels;
    for (int i = 0; i <= 6.5 * 4096; ++i)
        levels.push_back (std::pow (10.0, -i / 4096.0));

    std::vector<double> edges { 1.0, 1.0e-6, std::sqrt (0.5), std::sqrt (2.0), 0.1, 0.5 };
    for (int e = -20; e <= 0; ++e)
        edges.push_back (std::ldexp (1.0, e));
    for (int e = -20; e <= 0; ++e)
        edges.push_back (std::ldexp (std::sqrt (2.0), e));
    for (int d = -6; d <= 0; ++d)
        edges.push_back (std::pow (10.0, d));
    for (const double edge : edges)
    {
        double below = edge, above = edge;
        for (int step = 0; step < 64; ++step)
        {
            levels.push_back (below = std::nextafter (below, 0.0));
            levels.push_back (above = std::nextafter (above, 2.0));
        }
    }

    std::mt19937_64 random (5);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    for (int e = -21; e <= 0; ++e)
        for (int i = 0; i < 2000; ++i)
            levels.push_back (std::ldexp (mantissa (random), e));
    return levels;
}
} // namespace

TEST (LevelDecibelsTest, MatchesTwentyTimesStdLog10)
{
    // The follower's bound is 1e-9 dB; the function itself is within a few 1e-14 dB, and a
    // polynomial one term short would miss this by two orders of magnitude.
    constexpr double tolerance = 1.0e-12;
    double worst = 0.0;
    for (const double level : levelsToCompare())
    {
        const double expected = 20.0 * std::log10 (level);
        const double actual = decibelsOfPositiveNormal (level);
        ASSERT_NEAR (actual, expected, tolerance) << "level " << level;
        worst = std::max (worst, std::abs (actual - expected));
    }
    RecordProperty ("worst_dB", std::to_string (worst));
}

TEST (LevelDecibelsTest, ExactWhereTheLogarithmIsExact)
{
    EXPECT_EQ (decibelsOfPositiveNormal (1.0), 0.0);
    for (int e = -40; e <= 40; ++e) // k ln 2 with k ln2Hi exact: as close as std::log gets
        EXPECT_NEAR (naturalLogOfPositiveNormal (std::ldexp (1.0, e)), std::log (std::ldexp (1.0, e)), 2.0e-14) << e;
}

TEST (LevelDecibelsTest, NaturalLogOfTheWholeNormalRange)
{
    // Not only the levels: any positive normal double, from the least to the greatest.
    std::mt19937_64 random (9);
    std::uniform_real_distribution<double> mantissa (1.0, 2.0);
    for (int e = -1022; e <= 1023; ++e)
    {
        const double x = std::ldexp (mantissa (random), e);
        const double expected = std::log (x);
        EXPECT_NEAR (naturalLogOfPositiveNormal (x), expected, 2.0 * std::numeric_limits<double>::epsilon() * std::abs (expected) + 1.0e-300) << x;
    }
    EXPECT_NEAR (naturalLogOfPositiveNormal (std::numeric_limits<double>::min()), std::log (std::numeric_limits<double>::min()), 1.0e-12);
    EXPECT_NEAR (naturalLogOfPositiveNormal (std::numeric_limits<double>::max()), std::log (std::numeric_limits<double>::max()), 1.0e-12);
}

} // namespace level_decibels_test_cases
