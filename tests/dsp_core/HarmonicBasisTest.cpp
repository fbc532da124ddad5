/*
 * Checks the harmonic curves and the basis that tabulates them and sums them by weight. A built
 * basis reads its tables at the grid point nearest to x, while an unbuilt one computes the curves
 * directly at x. Expected values therefore come from the closed formulas, taken at a grid position
 * where tables are involved. Tests of the large basis share one const instance; those that need
 * another range or state build their own.
 */
#include "dsp_core/HarmonicBasis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using dsp_core::HarmonicBasis;

namespace
{
constexpr int lastIndex = HarmonicBasis::tableSize - 1;

double gridX (int k) { return (2.0 * k) / lastIndex - 1.0; }

// Inverse of gridX for x within [-1, 1]; it does not clamp, so positions beyond the range need
// their expected value written out.
int nearestIndex (double x) { return (int) std::lround ((x + 1.0) * lastIndex * 0.5); }

// Weights are indexed by harmonic number, with a slot for harmonic 0, so the array holds
// maxHarmonic + 1 entries.
std::vector<double> singleWeight (int maxHarmonic, int harmonic)
{
    std::vector<double> weights ((size_t) maxHarmonic + 1, 0.0);
    weights[(size_t) harmonic] = 1.0;
    return weights;
}

// The basis takes a while to build; share one across the tests.
const HarmonicBasis& builtBasis()
{
    // Built on the first call and const from then on, so no test can alter it for the next.
    static const HarmonicBasis basis = [] {
        HarmonicBasis b (200);
        b.build (-1.0, 1.0);
        return b;
    }();
    return basis;
}
} // namespace

TEST (HarmonicCurve, OddHarmonicsRiseThroughOriginEvenOnesAreChebyshev)
{
    struct Case { int n; double x; double expected; };
    const Case cases[] = {
        { 0, 0.3, 0.0 },   { 1, 0.3, 0.3 },    { 1, 2.0, 1.0 },   // x clamped to [-1, 1]
        { 2, 0.0, -1.0 },  { 2, 1.0, 1.0 },    { 4, 1.0, 1.0 },
        { 3, 0.5, 1.0 },   // T_3(0.5) would be -1
        { 3, -0.5, -1.0 }, { 5, -1.0, -1.0 },  { 5, 1.0, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (dsp_core::harmonicCurveValue (c.n, c.x), c.expected, 1e-12) << "n=" << c.n << " x=" << c.x;
}

TEST (HarmonicBasis, BuildsOneTablePerHarmonicOnTheLaneGrid)
{
    const auto& basis = builtBasis();
    ASSERT_TRUE (basis.isBuilt());
    EXPECT_EQ (basis.getTableSize(), 16384);
    EXPECT_EQ (basis.getTable (201), nullptr);
    EXPECT_EQ (basis.getTable (-1), nullptr);

    // Exact comparison: a table entry must hold the same double that the direct function gives at
    // that grid position.
    for (int n : { 0, 1, 2, 7, 200 })
        for (int k : { 0, 1, 4000, 8191, 16383 })
            EXPECT_EQ (basis.getTable (n)[k], dsp_core::harmonicCurveValue (n, gridX (k)));
}

TEST (HarmonicBasis, EvaluatesAtTheNearestGridPoint)
{
    const auto& basis = builtBasis();
    // Harmonic 1 is x itself, so the result reveals which grid point was read.
    const auto first = singleWeight (200, 1);

    struct Case { double x; double expected; };
    const Case cases[] = {
        { -1.0, -1.0 },
        { 1.0, 1.0 },
        { 0.1234567, gridX (nearestIndex (0.1234567)) },
        { -0.3, gridX (nearestIndex (-0.3)) },
        { 1.7, 1.0 },   // beyond the range: end samples
        { -5.0, -1.0 },
        { std::numeric_limits<double>::infinity(), 1.0 },
        { -std::numeric_limits<double>::infinity(), -1.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (basis.evaluate (c.x, first), c.expected) << "x=" << c.x;

    const auto third = singleWeight (200, 3);
    // 0.5 falls a quarter step above index 12287. The curve peaks at 0.5 and is flat there, so
    // that offset hardly changes the value.
    EXPECT_NEAR (basis.evaluate (0.5, third), 1.0, 1e-6);
    EXPECT_EQ (basis.evaluate (0.5, third), std::sin (3.0 * std::asin (gridX (nearestIndex (0.5)))));
}

TEST (HarmonicBasis, SumsWeightedHarmonicsAndIgnoresWeightZero)
{
    const auto& basis = builtBasis();
    std::vector<double> weights (201, 0.0);
    weights[0] = 100.0;
    weights[1] = 0.5;
    weights[2] = -0.25;

    // Taking x from the grid removes the error of moving to the nearest point, which allows the
    // tight tolerance.
    const double x = gridX (5000);
    EXPECT_NEAR (basis.evaluate (x, weights), 0.5 * x - 0.25 * (2.0 * x * x - 1.0), 1e-14);
}

TEST (HarmonicBasis, RefusesWeightArraysMissingAHarmonic)
{
    const auto& basis = builtBasis();
    // Harmonics 0 to 200 need 201 weights. With 200 the result is zero, not a partial sum.
    std::vector<double> oneShort (200, 1.0);
    EXPECT_EQ (basis.evaluate (0.3, oneShort), 0.0);
    EXPECT_EQ (basis.evaluate (0.3, {}), 0.0);
}

TEST (HarmonicBasis, NaNPositionGivesZero)
{
    EXPECT_EQ (builtBasis().evaluate (std::nan (""), std::vector<double> (201, 1.0)), 0.0);

    HarmonicBasis unbuilt (3);
    EXPECT_EQ (unbuilt.evaluate (std::nan (""), std::vector<double> (4, 1.0)), 0.0);
}

TEST (HarmonicBasis, UnbuiltBasisComputesTheCurvesDirectly)
{
    HarmonicBasis basis (3);
    EXPECT_FALSE (basis.isBuilt());
    EXPECT_EQ (basis.getTableSize(), 0);

    // The 9.0 belongs to harmonic 0 and must not appear in the sum.
    const std::vector<double> weights { 9.0, 1.0, 0.5, 2.0 };
    const double x = 0.37;
    const double expected = 1.0 * x + 0.5 * std::cos (2.0 * std::acos (x)) + 2.0 * std::sin (3.0 * std::asin (x));
    EXPECT_DOUBLE_EQ (basis.evaluate (x, weights), expected);
    EXPECT_DOUBLE_EQ (basis.evaluate (3.0, weights), basis.evaluate (1.0, weights)); // clamped

    HarmonicBasis empty (0);
    EXPECT_EQ (empty.evaluate (0.5, { 1.0 }), 0.0); // fewer than two weights
}

TEST (HarmonicBasis, OtherRangesAndSmallBasesUseTheirOwnGrid)
{
    HarmonicBasis small (40);
    small.build (-1.0, 1.0);
    EXPECT_EQ (small.getTable (41), nullptr);
    // A table depends on its harmonic and range, not on how many harmonics the basis holds.
    EXPECT_EQ (small.getTable (40)[123], builtBasis().getTable (40)[123]);

    HarmonicBasis half (2);
    half.build (0.0, 1.0);
    // Index 0 now stands for x = 0, not -1, and the last index still for x = 1.
    EXPECT_EQ (half.getTable (1)[0], 0.0);
    EXPECT_EQ (half.getTable (2)[16383], 1.0);
}

TEST (HarmonicBasis, BuildingTwiceKeepsTheFirstTables)
{
    HarmonicBasis basis (2);
    basis.build (-1.0, 1.0);
    // Had this second range taken effect, the first sample of harmonic 1 would be 0.0.
    basis.build (0.0, 1.0);

    EXPECT_EQ (basis.getTable (1)[0], -1.0);
    EXPECT_EQ (basis.getTable (1)[16383], 1.0);
}
