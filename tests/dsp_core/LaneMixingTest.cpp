/*
 * Tests the ways a LaneMixer turns its lanes into one output table: a weighted sum (blend), a
 * crossfade between neighbouring lanes (scan) and a chain in which lanes shape one another's
 * results (series). The tests set up lanes, render into a pre-filled buffer and compare it with a
 * curve computed here from formulas or from the lanes' own tables. Some comparisons allow a
 * tolerance; others demand equal values, because the order of floating-point operations is part of
 * what they check. keepLanes must run before a test sets weights, since it zeroes them.
 */
#include "dsp_core/LaneMixing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace lane_mixing_test_cases {

using dsp_core::LaneMixer;

namespace
{
constexpr int tableSize = LaneMixer::tableSize;

// Index 0 maps to exactly -1 and index tableSize - 1 to exactly 1, so both ends of the range are
// sampled.
double gridX (int k) { return (2.0 * k) / (tableSize - 1) - 1.0; }

std::vector<double> curveOf (const std::function<double (double)>& f)
{
    std::vector<double> curve ((size_t) tableSize);
    for (int k = 0; k < tableSize; ++k)
        curve[(size_t) k] = f (gridX (k));
    return curve;
}

// Needs at least one non-zero sample: a zero peak makes the factor infinite, and 0 times infinity
// is NaN.
std::vector<double> normalised (std::vector<double> curve)
{
    double peak = 0.0;
    for (double v : curve)
        peak = std::max (peak, std::abs (v));
    // Multiplying by the reciprocal can differ in the last bit from dividing by the peak.
    for (double& v : curve)
        v *= 1.0 / peak;
    return curve;
}

// Only lanes 0..count-1 remain, each with weights zeroed.
void keepLanes (LaneMixer& mixer, int count)
{
    // Removing from the end keeps the lower indices stable. No lanes are added, so count must not
    // exceed what the mixer already has. Curves and modulation depths stay as they were.
    while (mixer.numLanes > count)
        mixer.removeLane (mixer.numLanes - 1);
    for (int i = 0; i < count; ++i)
    {
        mixer.setLaneAmplitude (i, 0.0);
        mixer.setLaneBlendDepth (i, 0.0);
    }
}

// A failed ASSERT leaves only this function, so the caller carries on. Stopping at the first bad
// sample gives one message instead of thousands.
void expectCurvesNear (const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    // Must come first, because the loop indexes both vectors by the size of actual.
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t k = 0; k < actual.size(); ++k)
        ASSERT_NEAR (actual[k], expected[k], tolerance) << "k=" << k << " x=" << gridX ((int) k);
}

class LaneMixingTest : public ::testing::Test
{
protected:
    // Takes the render method as a member pointer, so tests can pass it around in case tables and
    // compare two methods on the same mixer state.
    std::vector<double> render (void (LaneMixer::*mix) (double*) const)
    {
        std::vector<double> out ((size_t) tableSize, 123.0); // stale content must not leak through
        (mixer.*mix) (out.data());
        return out;
    }

    LaneMixer mixer;
};
} // namespace

//==============================================================================
TEST (LaneMixingHelpers, WeightAddsInTheFixedOrder)
{
    // The terms are 0.5 * 0.5 = 0.25 for the blend, 0.25 for the amplitude, then -0.1 and 0.1 for
    // the two modulation slots, about 0.5 in total. Exact equality holds the function to this
    // order of additions, as another order may round differently.
    LaneMixer::Lane lane;
    lane.amplitude = 0.25;
    lane.blendDepth = 0.5;
    lane.modulationDepth[0] = -0.5;
    lane.modulationDepth[1] = 1.0;
    EXPECT_EQ (dsp_core::lane_mixing::laneWeight (lane, 0.5, 0.2, 0.1), 0.5 * 0.5 + 0.25 + 0.2 * -0.5 + 0.1 * 1.0);
}

TEST (LaneMixingHelpers, LinearLookupInterpolatesAndStaysInTheTable)
{
    const auto ramp = curveOf ([] (double x) { return 3.0 * x; });
    EXPECT_EQ (dsp_core::lane_mixing::lookupLinear (ramp.data(), -1.0), -3.0);
    EXPECT_EQ (dsp_core::lane_mixing::lookupLinear (ramp.data(), 1.0), 3.0);
    // A ramp is linear between grid points too, so interpolation should reproduce it up to
    // rounding at a position off the grid.
    EXPECT_NEAR (dsp_core::lane_mixing::lookupLinear (ramp.data(), 0.123456), 3.0 * 0.123456, 1e-12);
    // An infinite position must not become a table index; the result only has to be finite.
    EXPECT_TRUE (std::isfinite (dsp_core::lane_mixing::lookupLinear (ramp.data(), std::numeric_limits<double>::infinity())));
}

//==============================================================================
TEST_F (LaneMixingTest, BlendOfTheDefaultLanesIsTheIdentity)
{
    // By default only lane 0, the identity, is audible. Its peak is already 1, so normalising
    // changes nothing and exact equality is possible.
    const auto out = render (&LaneMixer::renderBlend);
    for (int k = 0; k < tableSize; ++k)
        ASSERT_EQ (out[(size_t) k], gridX (k)) << k;
}

TEST_F (LaneMixingTest, BlendCases)
{
    const auto identity = curveOf ([] (double x) { return x; });
    // Lane 1's default curve. It reaches -1 at x = 1, so its peak is 1 and it can serve as an
    // expected result without being normalised.
    const auto third = curveOf ([] (double x) { return std::sin (3.0 * std::asin (x)); });

    struct Case
    {
        const char* name;
        std::function<void (LaneMixer&)> setup;
        std::vector<double> expected;
    };
    // Lane 0 starts at amplitude 1, which the first two cases rely on. With blend amount 0.5,
    // lanes 1, 2, 3 and on get weights 0.5, 0.25, 0.125, so their default blend depths halve from
    // 1. In the modulation case lane 1 weighs 0.5 * 0.4 = 0.2 and is alone, so normalising brings
    // back its full curve.
    const Case cases[] = {
        { "lanes 0 and 1 at amplitude 1",
          [] (LaneMixer& m) { m.setLaneAmplitude (1, 1.0); },
          normalised (curveOf ([] (double x) { return x + std::sin (3.0 * std::asin (x)); })) },
        { "morph adds blend depth: lane 1 at 0.5 x 1",
          [] (LaneMixer& m) { m.setBlendAmount (0.5); },
          normalised (curveOf ([] (double x) { return x + 0.5 * std::sin (3.0 * std::asin (x)) + 0.25 * std::sin (5.0 * std::asin (x)) + 0.125 * std::sin (7.0 * std::asin (x)) + 0.0625 * std::sin (9.0 * std::asin (x)) + 0.03125 * std::sin (11.0 * std::asin (x)) + 0.015625 * std::sin (13.0 * std::asin (x)) + 0.0078125 * std::sin (15.0 * std::asin (x)) + 0.00390625 * std::sin (17.0 * std::asin (x)) + 0.001953125 * std::sin (19.0 * std::asin (x)); })) },
        { "modulation adds depth x value",
          [] (LaneMixer& m) { m.setLaneAmplitude (0, 0.0); m.setLaneModulationDepth (1, 1, 0.5); m.setModulationValue (1, 0.4); },
          third },
        { "negative weights count as zero",
          [] (LaneMixer& m) { m.setLaneAmplitude (1, -3.0); },
          identity },
        { "quiet result is scaled up to peak 1",
          [] (LaneMixer& m) { m.setLaneAmplitude (0, 0.001); },
          identity },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new mixer for each case, because the setups change weights that the next case expects
        // at their defaults.
        LaneMixer m;
        c.setup (m);
        std::vector<double> out ((size_t) tableSize, 123.0);
        m.renderBlend (out.data());
        expectCurvesNear (out, c.expected, 1e-12);
    }
}

TEST_F (LaneMixingTest, BlendWithEveryWeightNegligibleIsSilentAndNotNormalised)
{
    // Normalising would scale even this tiny weight back up to a full identity. The exact zeros
    // show that such a weight is dropped, unlike the 0.001 in BlendCases, which is scaled up.
    mixer.setLaneAmplitude (0, 1e-12);
    const auto out = render (&LaneMixer::renderBlend);
    EXPECT_EQ (out, std::vector<double> ((size_t) tableSize, 0.0));
}

TEST_F (LaneMixingTest, BlendAddsShortTablesOverTheirLengthOnly)
{
    keepLanes (mixer, 2);
    mixer.setLaneAmplitude (0, 1.0);
    mixer.setLaneAmplitude (1, 1.0);
    // Writes the table directly to make it shorter than the grid. Only samples 0 to 2 get the
    // extra 1.0, so sample 0 becomes -1 + 1 = 0, and later samples keep lane 0's value alone.
    mixer.lanes[1].table.assign (3, 1.0);

    const auto out = render (&LaneMixer::renderBlend);
    std::vector<double> expected = curveOf ([] (double x) { return x; });
    for (int k = 0; k < 3; ++k)
        expected[(size_t) k] += 1.0;
    expectCurvesNear (out, normalised (expected), 1e-15);
}

TEST_F (LaneMixingTest, BlendOfManyLanesKeepsTheOrderOfAdditions)
{
    // Lanes of different scales, so that the order of the additions shows in the last bits.
    keepLanes (mixer, 1);
    // Starting from a single lane gives nine in total. Their curves need no setting here, because
    // the expected sum reads the mixer's own tables.
    for (int i = 1; i < 9; ++i)
        mixer.addLane();
    for (int i = 0; i < 9; ++i)
        mixer.setLaneAmplitude (i, 1.0 / (1 + 3 * i));

    // Adds whole lanes in index order, starting from zero, so each sample sees the same sequence
    // of additions that the mixer is held to.
    std::vector<double> expected ((size_t) tableSize, 0.0);
    for (int i = 0; i < 9; ++i)
    {
        const double w = mixer.lanes[(size_t) i].amplitude.load();
        for (int k = 0; k < tableSize; ++k)
            expected[(size_t) k] += w * mixer.lanes[(size_t) i].table[(size_t) k];
    }
    double peak = 0.0;
    for (double v : expected)
        peak = std::max (peak, std::abs (v));
    // The scale is computed once and multiplied in. Dividing each sample by the peak could round
    // differently and break the exact comparison below.
    const double scale = 1.0 / peak;
    for (double& v : expected)
        v *= scale;

    EXPECT_EQ (render (&LaneMixer::renderBlend), expected);
}

//==============================================================================
TEST_F (LaneMixingTest, ScanCases)
{
    // The explicit return type makes this a reference to the mixer's table; without it the lambda
    // would return a copy of the vector.
    const auto lane = [this] (int i) -> const std::vector<double>& { return mixer.lanes[(size_t) i].table; };
    std::vector<double> average ((size_t) tableSize);
    for (int k = 0; k < tableSize; ++k)
        average[(size_t) k] = 0.5 * lane (4)[(size_t) k] + 0.5 * lane (5)[(size_t) k];

    struct Case { double position; std::vector<double> expected; };
    // With ten lanes the position maps to p = position * 9, so 0.5 gives 4.5, halfway between
    // lanes 4 and 5. The single lanes already peak at 1 and need no normalising here.
    const Case cases[] = {
        { 0.0, lane (0) },
        { 1.0, lane (9) },
        { 0.5, normalised (average) }, // p = 4.5
        { std::nan (""), lane (0) },   // an unset position reads as the first lane
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        mixer.scanPosition = c.position;
        expectCurvesNear (render (&LaneMixer::renderScan), c.expected, 1e-12);
    }
}

TEST_F (LaneMixingTest, ScanIgnoresWeightsAndNormalisesASingleLane)
{
    // Leaves the lane with zero weight, which would make a blend silent; scan must still output
    // it. The peak of 0.25 is scaled to 1, turning 0.25 * x * x into x * x.
    keepLanes (mixer, 1);
    mixer.setLaneCurve (0, curveOf ([] (double x) { return 0.25 * x * x; }));
    mixer.scanPosition = 0.7;
    expectCurvesNear (render (&LaneMixer::renderScan), curveOf ([] (double x) { return x * x; }), 1e-15);
}

TEST_F (LaneMixingTest, ScanTreatsMissingSamplesAsZero)
{
    keepLanes (mixer, 2);
    mixer.setLaneCurve (0, curveOf ([] (double) { return 1.0; }));
    mixer.lanes[1].table.assign (2, -1.0);
    // Halfway between two lanes, samples 0 and 1 are 0.5 * 1 + 0.5 * -1 = 0. From sample 2 on,
    // lane 1 has no data, giving 0.5 * 1 + 0 = 0.5, which normalising raises to 1.
    mixer.scanPosition = 0.5;

    const auto out = render (&LaneMixer::renderScan);
    EXPECT_EQ (out[0], 0.0);
    EXPECT_EQ (out[1], 0.0);
    EXPECT_EQ (out[2], 1.0);
    EXPECT_EQ (out[16383], 1.0);
}

//==============================================================================
TEST_F (LaneMixingTest, SeriesCases)
{
    const auto sine = curveOf ([] (double x) { return 0.5 * std::sin (3.0 * std::asin (x)); });

    struct Case
    {
        const char* name;
        std::function<void (LaneMixer&)> setup;
        std::function<double (double)> expected;
        double tolerance;
    };
    // The cases fix the input gain at three weights: 0 gives 0.25, 0.5 gives 1 and 1 gives 4, with
    // the driven input clamped to -1..1. The cubic case has a looser tolerance because gain 0.25
    // reads between grid points, where linear interpolation misses the cubic slightly, and
    // normalising enlarges that error 64 times.
    const Case cases[] = {
        { "one lane at weight 0.5 is that lane, normalised",
          [&] (LaneMixer& m) { keepLanes (m, 1); m.setLaneCurve (0, sine); m.setLaneAmplitude (0, 0.5); },
          [] (double x) { return std::sin (3.0 * std::asin (x)); }, 1e-12 },
        { "weight 1 drives the lane with gain 4",
          [] (LaneMixer& m) { keepLanes (m, 1); m.setLaneCurve (0, curveOf ([] (double x) { return x; })); m.setLaneAmplitude (0, 1.0); },
          [] (double x) { return std::clamp (4.0 * x, -1.0, 1.0); }, 1e-12 },
        { "weight 0 gives gain 0.25",
          [] (LaneMixer& m) { keepLanes (m, 1); m.setLaneCurve (0, curveOf ([] (double x) { return x * x * x; })); },
          [] (double x) { return std::pow (0.25 * x, 3.0) / std::pow (0.25, 3.0); }, 1e-6 },
        { "lanes compose in index order: lane 1 (gain 4) after lane 0 (0.5 x)",
          [] (LaneMixer& m) {
              keepLanes (m, 2);
              m.setLaneCurve (0, curveOf ([] (double x) { return 0.5 * x; }));
              // Weight 0.5 means gain 1, so lane 0 passes on 0.5 * x. Lane 1 then multiplies by 4,
              // giving 2 * x, which clamps beyond |x| = 0.5.
              m.setLaneAmplitude (0, 0.5);
              m.setLaneCurve (1, curveOf ([] (double x) { return x; }));
              m.setLaneAmplitude (1, 1.0);
          },
          [] (double x) { return std::clamp (2.0 * x, -1.0, 1.0); }, 1e-12 },
        { "weights above 1 act as 1, morph counts too",
          [] (LaneMixer& m) {
              keepLanes (m, 1); m.setLaneCurve (0, curveOf ([] (double x) { return x; }));
              // The weight is 0.5 + 1.0 * 1.0 = 1.5. It must act as 1 and give gain 4, not a
              // higher one.
              m.setLaneAmplitude (0, 0.5); m.setLaneBlendDepth (0, 1.0); m.setBlendAmount (1.0);
          },
          [] (double x) { return std::clamp (4.0 * x, -1.0, 1.0); }, 1e-12 },
        { "empty tables leave the identity",
          [] (LaneMixer& m) { keepLanes (m, 2); m.lanes[0].table.clear(); m.lanes[1].table.clear(); },
          [] (double x) { return x; }, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LaneMixer m;
        c.setup (m);
        std::vector<double> out ((size_t) tableSize, 123.0);
        m.renderSeries (out.data());
        expectCurvesNear (out, curveOf (c.expected), c.tolerance);
    }
}

TEST_F (LaneMixingTest, SeriesSurvivesNonFiniteSamplesAndShortTables)
{
    keepLanes (mixer, 3);
    auto curve = curveOf ([] (double x) { return x; });
    curve[4000] = std::nan ("");
    curve[9000] = std::numeric_limits<double>::infinity();
    mixer.setLaneCurve (0, curve);
    // Weight 0.5 gives gain 1, so lane 0 is read at the grid points themselves and the two bad
    // samples are reached.
    mixer.setLaneAmplitude (0, 0.5);
    // Here the weight is NaN rather than a sample, so the gain derived from it must not spoil the
    // output either.
    mixer.setLaneAmplitude (1, std::nan (""));
    mixer.lanes[2].table.assign (100, 0.5);

    const auto out = render (&LaneMixer::renderSeries);
    for (int k = 0; k < tableSize; ++k)
        ASSERT_TRUE (std::isfinite (out[(size_t) k])) << k;
}

//==============================================================================
TEST_F (LaneMixingTest, RenderByModeDispatchesOnTheMixerMode)
{
    // These settings keep the modes apart: blend sums lanes 0 and 1, while scan at 1.0 reads the
    // last lane. With matching outputs a wrong dispatch would go unnoticed.
    mixer.setLaneAmplitude (1, 1.0);
    mixer.scanPosition = 1.0;

    struct Case { int mode; void (LaneMixer::*mix) (double*) const; };
    // Values that are not a known mode, here 7 and -1, must fall back to blend.
    const Case cases[] = {
        { LaneMixer::Blend, &LaneMixer::renderBlend },
        { LaneMixer::Scan, &LaneMixer::renderScan },
        { LaneMixer::Series, &LaneMixer::renderSeries },
        { 7, &LaneMixer::renderBlend },
        { -1, &LaneMixer::renderBlend },
    };
    for (const auto& c : cases)
    {
        mixer.mixerMode = c.mode;
        EXPECT_EQ (render (&LaneMixer::renderByMode), render (c.mix)) << c.mode;
    }
}

//==============================================================================
// renderSeries works in blocks, with vector lookups and a shortcut for blocks pinned to one value;
// it must give exactly what the plain lane-by-lane form gives.
TEST (LaneMixingSeriesForms, BlockedSeriesEqualsTheStraightforwardFormOnVariedLanes)
{
    struct Case
    {
        const char* name;
        int lanes;
        std::function<double (int lane, double x)> curve;
        std::function<double (int lane)> amplitude;
        // Optional, and run after the common setup, so its changes to tables and weights are not
        // overwritten.
        std::function<void (LaneMixer&)> extra;
    };

    // The blend settings below add 0.1 * 0.5 = 0.05 to each amplitude. In the third case
    // amplitudes run from 0 to 1.2, so weights reach 1.25 and pass the upper limit; in the last,
    // 1.05 acts as 1 and the repeated gain drives values onto the ends.
    const Case cases[] = {
        { "driven tanh chain (blocks pin to the ends)", 100,
          [] (int i, double x) { return std::tanh ((1.0 + 0.05 * i) * x) + 0.01 * std::sin (i * x); },
          [] (int i) { return 0.3 + 0.004 * i; }, {} },
        { "gentle folds, no clamping", 37,
          [] (int i, double x) { return std::sin ((1.0 + 0.1 * (i % 7)) * x) * 0.9; },
          [] (int) { return 0.5; }, {} },
        { "non-monotone with full-scale ends and weights beyond 1", 64,
          [] (int i, double x) { return std::cos (3.0 * x + i) * (i % 3 == 0 ? 1.0 : -1.0); },
          [] (int i) { return (i % 5) * 0.3; }, {} },
        { "short, empty and non-finite tables mixed in", 12,
          [] (int i, double x) { return std::tanh (2.0 * x) * (i % 2 == 0 ? 1.0 : 0.5); },
          [] (int i) { return 0.2 + 0.07 * i; },
          [] (LaneMixer& m) {
              // This damage does not reach the next case, which keeps only four lanes and sets
              // their curves and amplitudes again.
              m.lanes[3].table.assign (700, 0.25);
              m.lanes[5].table.clear();
              m.lanes[7].table[16383] = std::numeric_limits<double>::infinity();
              m.lanes[8].table[8000] = std::nan ("");
              m.setLaneAmplitude (9, std::nan (""));
          } },
        { "ends of the grid exactly: weight 1 lanes of the identity", 4,
          [] (int, double x) { return x; },
          [] (int) { return 1.0; }, {} },
    };

    LaneMixer m; // one mixer (its harmonic basis is costly to build), fully re-set per case
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Lane counts go both up and down between cases, so one of these two loops does the work
        // and the other is skipped.
        while (m.numLanes < c.lanes)
            m.addLane();
        while (m.numLanes > c.lanes)
            m.removeLane (m.numLanes - 1);

        for (int i = 0; i < c.lanes; ++i)
        {
            m.setLaneCurve (i, curveOf ([&] (double x) { return c.curve (i, x); }));
            m.setLaneAmplitude (i, c.amplitude (i));
            m.setLaneBlendDepth (i, 0.1);
        }
        m.setBlendAmount (0.5);
        if (c.extra)
            c.extra (m);

        // Different fill values make a sample that neither form writes show up as 123 against -7.
        std::vector<double> blocked ((size_t) tableSize, 123.0), plain ((size_t) tableSize, -7.0);
        m.renderSeries (blocked.data());
        dsp_core::lane_mixing::renderSeriesStraightforward (m, plain.data());

        for (int k = 0; k < tableSize; ++k)
        {
            const double a = blocked[(size_t) k], b = plain[(size_t) k];
            // NaN never equals itself, so two NaNs are accepted explicitly. Other values must
            // compare equal, with no tolerance.
            ASSERT_TRUE (a == b || (std::isnan (a) && std::isnan (b))) << "k=" << k << " " << a << " vs " << b;
        }
    }
}

} // namespace lane_mixing_test_cases
