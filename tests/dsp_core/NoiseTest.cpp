/*
 * Checks the one-dimensional noise functions against precomputed values and their general rules:
 * zeros at whole numbers, a bound of 0.5, repeatable results, and finite output for extreme input.
 */
#include "dsp_core/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace noise = dsp_core::noise;

TEST (Noise, ValueNoiseMatchesHandComputedValues)
{
    // g(0) = -1 since fmix32(0) = 0; g(1) from fmix32(1) = 0x514e28b7.
    struct Case { double x; std::uint32_t seed; double expected; };
    const Case cases[] = {
        { 0.5, 0u, -0.15879943120731027 },
        { -1.25, 7u, -0.2822722608318706 },
        { 3.75, 123u, -0.25262192413667545 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (noise::valueNoise (c.x, c.seed), c.expected, 1e-15) << c.x;
}

TEST (Noise, ValueNoiseIsZeroOnTheLatticeAndBounded)
{
    for (double x : { -3.0, -1.0, 0.0, 1.0, 2.0, 1e6 })
        EXPECT_EQ (noise::valueNoise (x, 42u), 0.0) << x;

    // Steps from -50 to about 56.5, covering negative and positive positions. The second call must
    // return the identical value.
    for (int i = 0; i < 5000; ++i)
    {
        const double x = -50.0 + i * 0.0213;
        const double v = noise::valueNoise (x, 9u);
        EXPECT_LE (std::abs (v), 0.5) << x;
        EXPECT_EQ (v, noise::valueNoise (x, 9u));
    }
    EXPECT_NE (noise::valueNoise (0.5, 1u), noise::valueNoise (0.5, 2u));
}

TEST (Noise, NonFiniteOrHugePositionsGiveZero)
{
    EXPECT_EQ (noise::valueNoise (std::nan (""), 1u), 0.0);
    EXPECT_EQ (noise::valueNoise (std::numeric_limits<double>::infinity(), 1u), 0.0);
    EXPECT_EQ (noise::valueNoise (-1e300, 1u), 0.0);
    // This lies above the signed 32-bit maximum of 2147483647, yet a double still holds the .5
    // exactly.
    EXPECT_TRUE (std::isfinite (noise::valueNoise (3e9 + 0.5, 1u))); // beyond 32-bit lattice indices
}

TEST (Noise, FractalNoiseSumsOctaves)
{
    EXPECT_EQ (noise::fractalNoise (0.37, 5u, 1, 0.5), noise::valueNoise (0.37, 5u));

    const double x = 0.37;
    // Each octave doubles the position, adds 1 to the seed and halves the weight; 1 + 0.5 + 0.25 =
    // 1.75 is the divisor.
    const double expected = (noise::valueNoise (x, 5u) + 0.5 * noise::valueNoise (2.0 * x, 6u)
                             + 0.25 * noise::valueNoise (4.0 * x, 7u)) / 1.75;
    EXPECT_DOUBLE_EQ (noise::fractalNoise (x, 5u, 3, 0.5), expected);

    EXPECT_EQ (noise::fractalNoise (x, 5u, 0, 0.5), 0.0);
    // With gain -1 the two weights, 1 and -1, sum to zero, which must not cause a division by
    // zero.
    EXPECT_TRUE (std::isfinite (noise::fractalNoise (x, 5u, 2, -1.0)));
}
