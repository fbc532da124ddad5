/*
 * Checks that evaluateWithSlope() agrees with evaluate() and evaluateSlope() on the same table,
 * then that TransferCurve follows a crossfade between two tables. The first test sweeps inputs
 * inside, at and far beyond the ends of [-1, 1]. The second publishes a new curve and steps the
 * fade by hand.
 */
#include "dsp_core/audio_pipeline/TransferCurveLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace dsp_core;
using namespace dsp_core::audio_pipeline;

// The combined lookup must give what the table's own value and slope functions give, up to
// rounding, for every extrapolation rule and the soft-clip knee.
TEST (TransferCurveLookupTest, EqualsTheTablesValueAndSlopeInEveryMode)
{
    auto table = std::make_unique<TransferTable>();
    for (int k = 0; k < TransferTable::tableSize; ++k)
    {
        const double x = 2.0 * k / 16383.0 - 1.0;
        // The squared term makes the ends unequal, about -0.864 and 1.064, so mixing up the two
        // sides would show.
        table->samples[static_cast<size_t> (k)] = std::tanh (2.0 * x) + 0.1 * x * x;
    }

    const double inf = std::numeric_limits<double>::infinity();
    const double xs[] { -1.0e12, -inf, -3.0, -1.5, -1.0001, -1.0, -0.9999, -0.97, -0.5, 0.0, 1e-9, 0.3,
                        0.951, 0.99, 1.0, 1.02, 1.03, 1.7, 2.5, 40.0, inf, 1.0e12 };

    for (int mode : { 0, 1, 2, 5 })
    {
        for (bool softClip : { false, true })
        {
            table->extrapolationMode = mode;
            table->softClipEnabled = softClip;
            // Called once samples, mode and soft clip are all in place, and before anything is
            // evaluated.
            table->updateEndSlopes();
            for (double x : xs)
            {
                const auto both = table->evaluateWithSlope (x);
                const double value = table->evaluate (x), slope = table->evaluateSlope (x);
                // The tolerance is absolute near zero and grows with the value, since inputs as
                // large as 1e12 may extrapolate to huge results.
                EXPECT_NEAR (both.value, value, 1e-12 * (1.0 + std::abs (value))) << "mode " << mode << " soft " << softClip << " x " << x;
                EXPECT_NEAR (both.slope, slope, 1e-9 * (1.0 + std::abs (slope))) << "mode " << mode << " soft " << softClip << " x " << x;
            }
        }
    }

    const auto nan = table->evaluateWithSlope (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (nan.value, 0.0);
    EXPECT_EQ (nan.slope, 0.0);
}

TEST (TransferCurveLookupTest, CurveFollowsTheCrossfadeForTheValueAndTheActiveTableForTheSlope)
{
    auto tables = std::make_unique<TransferTableSet>();
    tables->setSampleRate (48000.0);
    std::vector<double> doubled (TransferTable::tableSize);
    for (int k = 0; k < TransferTable::tableSize; ++k)
        doubled[static_cast<size_t> (k)] = 2.0 * (2.0 * k / 16383.0 - 1.0);
    tables->publish (doubled.data(), static_cast<int> (doubled.size()), 1, false);
    tables->acquireLatestTable();
    // A whole fade takes 240 steps, 5 ms at 48 kHz. After 120 both curves weigh the same: (0.25 +
    // 0.5) / 2 = 0.375.
    for (int i = 0; i < 120; ++i)
        tables->advanceFade(); // half way

    // Reads the live tables and keeps no snapshot, so the same object gives 0.5 once the fade
    // below is complete.
    const TransferCurve curve { *tables };
    const auto halfway = curve (0.25);
    EXPECT_NEAR (halfway.value, tables->evaluate (0.25), 1e-15);
    EXPECT_NEAR (halfway.value, 0.375, 1e-9);              // between 0.25 and 0.5
    EXPECT_NEAR (halfway.slope, 2.0, 1e-9);                 // the table faded to

    for (int i = 0; i < 120; ++i)
        tables->advanceFade();
    EXPECT_NEAR (curve (0.25).value, 0.5, 1e-12);
}
