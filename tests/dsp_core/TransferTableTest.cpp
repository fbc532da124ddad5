/*
 * Fills transfer curves in memory and checks what TransferTable returns inside [-1, 1], past both
 * ends and for inputs that are not finite. Two helpers set the samples, the mode and the soft-clip
 * flag, then compute the end slopes; the tests read the result through evaluate, evaluateSlope,
 * evaluateCrossfaded or the slope fields. Many cases use the identity curve, because its output
 * shows directly how the input was clamped, continued, folded or bent. The slopes are stored
 * state, so samples changed at the ends need another updateEndSlopes before the continuation is
 * read.
 */
#include "dsp_core/TransferTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace transfer_table_test_cases {

namespace
{
using dsp_core::ExtrapolationMode;
using dsp_core::TransferTable;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// The table keeps its mode as a plain int, which lets the tests also pass values outside the enum,
// such as 7 or -1.
constexpr int clampMode = static_cast<int> (ExtrapolationMode::Clamp);
constexpr int linearMode = static_cast<int> (ExtrapolationMode::Linear);
constexpr int mirrorMode = static_cast<int> (ExtrapolationMode::Mirror);

// Relies on a newly constructed table already holding the identity samples. The mode is set before
// updateEndSlopes because the slopes depend on it: they are 0 for Clamp and Mirror.
std::unique_ptr<TransferTable> identityTable (int mode, bool softClip = false)
{
    auto table = std::make_unique<TransferTable>();
    table->extrapolationMode = mode;
    table->softClipEnabled = softClip;
    table->updateEndSlopes();
    return table;
}

// Takes a plain function pointer, so a lambda passed here must not capture anything.
std::unique_ptr<TransferTable> tableOf (double (*f) (double), int mode)
{
    auto table = std::make_unique<TransferTable>();
    // Sample k belongs to x = 2k / lastIndex - 1: k = 0 gives -1 and k = lastIndex gives exactly
    // 1. The 2.0 comes first so that the division is done in double, not int.
    for (int k = 0; k < TransferTable::tableSize; ++k)
        table->samples[(size_t) k] = f (2.0 * k / TransferTable::lastIndex - 1.0);
    table->extrapolationMode = mode;
    // Must follow both the samples and the mode, as the slopes are derived from the two.
    table->updateEndSlopes();
    return table;
}

TEST (TransferTable, FreshTableIsTheIdentityInEveryMode)
{
    for (int mode : { clampMode, linearMode, mirrorMode, 7 })
    {
        const auto table = identityTable (mode);
        // The step puts x between samples rather than on them. After 145 steps x is 0.9865 and the
        // next would pass 1, so the loop does not reach the upper end, which is checked by itself
        // below.
        for (double x = -1.0; x <= 1.0; x += 0.0137)
            EXPECT_NEAR (table->evaluate (x), x, 1e-12) << "mode " << mode << " x " << x;
        EXPECT_DOUBLE_EQ (table->evaluate (-1.0), -1.0) << "mode " << mode;
        EXPECT_DOUBLE_EQ (table->evaluate (1.0), 1.0) << "mode " << mode;
    }
}

TEST (TransferTable, EndsAndBeyondForEachExtrapolationMode)
{
    struct Case
    {
        int mode;
        bool softClip;
        double x;
        double expected;
    };

    // For Mirror, 1.5 folds at 1 to 2 - 1.5 = 0.5, 3.0 folds to 2 - 3 = -1, and 5.0 is one full
    // period past 1. With soft clip on, -50 becomes -1 before the lookup, so Linear has nothing
    // left to continue and its output limit plays no part.
    const std::vector<Case> cases {
        // Clamp holds the end samples.
        { clampMode, false, 1.0, 1.0 },
        { clampMode, false, -1.0, -1.0 },
        { clampMode, false, 3.0, 1.0 },
        { clampMode, false, -3.0, -1.0 },
        { clampMode, false, 1.001, 1.0 },
        // Linear continues the end slope (2/16383 per step on the identity).
        { linearMode, false, 3.0, 3.0 },
        { linearMode, false, -3.0, -3.0 },
        { linearMode, false, 1.25, 1.25 },
        { linearMode, false, 40.0, TransferTable::linearOutputLimit }, // +24 dB bound
        { linearMode, false, -40.0, -TransferTable::linearOutputLimit },
        // Mirror folds back with a period of 4 units of x.
        { mirrorMode, false, 1.5, 0.5 },
        { mirrorMode, false, 3.0, -1.0 },
        { mirrorMode, false, -1.5, -0.5 },
        { mirrorMode, false, -3.0, 1.0 },
        { mirrorMode, false, 5.0, 1.0 },
        // Soft clip bends the input before the lookup: beyond the knee it is exactly ±1.
        { clampMode, true, 0.9, 0.9 },
        { clampMode, true, 2.0, 1.0 },
        { linearMode, true, 2.0, 1.0 },
        { mirrorMode, true, 2.0, 1.0 },
        { linearMode, true, -50.0, -1.0 },
        { mirrorMode, true, -2.0, -1.0 },
    };

    for (const auto& c : cases)
    {
        const auto table = identityTable (c.mode, c.softClip);
        EXPECT_NEAR (table->evaluate (c.x), c.expected, 1e-9)
            << "mode " << c.mode << " softClip " << c.softClip << " x " << c.x;
    }
}

TEST (TransferTable, SoftClipKneeIsContinuousAndBounded)
{
    // The start of the knee still returns its input unchanged; the bend begins above 0.95.
    EXPECT_DOUBLE_EQ (TransferTable::softClip (0.95), 0.95);
    EXPECT_DOUBLE_EQ (TransferTable::softClip (-0.5), -0.5);
    EXPECT_DOUBLE_EQ (TransferTable::softClip (TransferTable::softClipKneeEnd), 1.0);
    EXPECT_DOUBLE_EQ (TransferTable::softClip (-TransferTable::softClipKneeEnd), -1.0);
    EXPECT_DOUBLE_EQ (TransferTable::softClip (inf), 1.0);
    EXPECT_DOUBLE_EQ (TransferTable::softClip (-inf), -1.0);

    // Continuous value and slope at both ends of the knee, monotone and never above 1 inside.
    const double h = 1e-7;
    // One-sided differences stay on the knee's side of each joint: forward from 0.95, where the
    // slope must match the straight part (1), and backward from the knee end, where it must match
    // the flat part (0). A kink at either joint would show here as a wrong slope.
    EXPECT_NEAR ((TransferTable::softClip (0.95 + h) - TransferTable::softClip (0.95)) / h, 1.0, 1e-5);
    const double end = TransferTable::softClipKneeEnd;
    EXPECT_NEAR ((TransferTable::softClip (end) - TransferTable::softClip (end - h)) / h, 0.0, 1e-5);

    double previous = TransferTable::softClip (0.95);
    // The scan runs from just inside the knee up to 1.1; comparing with the previous value catches
    // a dip that the two end checks would miss.
    for (double x = 0.951; x < 1.1; x += 0.001)
    {
        const double y = TransferTable::softClip (x);
        EXPECT_GE (y, previous);
        EXPECT_LE (y, 1.0);
        previous = y;
    }
}

TEST (TransferTable, LinearModeSilencesNonFiniteResults)
{
    // Any mode value other than Clamp and Mirror follows the Linear rule.
    for (int mode : { linearMode, 5, -1 })
    {
        auto table = identityTable (mode);
        // This is the x of sample 100, about -0.98779, so the spoiled sample takes part in the
        // lookup. The end samples stay as they were, which is why the slopes are not computed
        // again.
        const double x = 2.0 * 100 / TransferTable::lastIndex - 1.0;
        table->samples[100] = nan;
        EXPECT_EQ (table->evaluate (x), 0.0) << "mode " << mode;
        table->samples[100] = inf;
        // An infinite sample gives 0, not the output limit. An infinite input to a sound Linear
        // table is different: it does give the limit.
        EXPECT_EQ (table->evaluate (x), 0.0) << "mode " << mode;
    }
}

TEST (TransferTable, SteepLinearTableIsBoundedFarOut)
{
    // Continued without a bound, this line would reach 100000 at x = 1000.
    auto table = tableOf ([] (double x) { return 100.0 * x; }, linearMode);
    EXPECT_DOUBLE_EQ (table->evaluate (1000.0), TransferTable::linearOutputLimit);
    EXPECT_DOUBLE_EQ (table->evaluate (-1000.0), -TransferTable::linearOutputLimit);

    // A jump at the ends is continued with at most 16 per index step.
    table->samples[0] = -1000.0;
    // The neighbour of this sample is about 99.99, so the curve jumps by some 900 in one index
    // step. It also rises by about 900 from sample 0 to sample 1, so both slopes are limited to
    // the same positive value.
    table->samples[TransferTable::lastIndex] = 1000.0;
    // Without this call the slopes would still be those of the 100x line, about 0.0122 per index
    // step.
    table->updateEndSlopes();
    EXPECT_DOUBLE_EQ (table->slopeHigh, TransferTable::endSlopeLimit);
    EXPECT_DOUBLE_EQ (table->slopeLow, TransferTable::endSlopeLimit);
}

TEST (TransferTable, EndSlopesExistOnlyInLinearMode)
{
    for (int mode : { clampMode, mirrorMode })
    {
        // A steep curve makes the zeros meaningful: Linear mode would find about 0.0122 per step
        // here.
        auto table = tableOf ([] (double x) { return 100.0 * x; }, mode);
        EXPECT_EQ (table->slopeLow, 0.0);
        EXPECT_EQ (table->slopeHigh, 0.0);
    }

    auto table = identityTable (linearMode);
    // The stored slopes are per index step, not per unit of x: the identity rises by 2 over 16383
    // steps, about 0.000122 each.
    EXPECT_NEAR (table->slopeLow, 2.0 / TransferTable::lastIndex, 1e-15);
    EXPECT_NEAR (table->slopeHigh, 2.0 / TransferTable::lastIndex, 1e-15);
}

// Non-finite and enormous inputs must neither hit an undefined float-to-int conversion nor
// produce a non-finite sample.
TEST (TransferTable, NonFiniteAndHugeInputsGiveFiniteValues)
{
    // 3e9 is finite but above the largest 32-bit int (2147483647), so it tests the index
    // conversion apart from the infinities. The smallest denormal does the same for values next to
    // zero.
    const std::vector<double> inputs { nan, -nan, inf, -inf, 1e300, -1e300, 3e9, -3e9,
                                       std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min() };

    for (int mode : { clampMode, linearMode, mirrorMode })
    {
        for (bool softClip : { false, true })
        {
            const auto table = identityTable (mode, softClip);
            // A falling partner gives the crossfade two different curves to mix, with opposite
            // values at the same x.
            const auto other = tableOf ([] (double x) { return -x; }, mode);

            for (double x : inputs)
            {
                SCOPED_TRACE (testing::Message() << "mode " << mode << " softClip " << softClip << " x " << x);
                EXPECT_TRUE (std::isfinite (table->evaluate (x)));
                EXPECT_TRUE (std::isfinite (table->evaluateSlope (x)));
                EXPECT_TRUE (std::isfinite (TransferTable::evaluateCrossfaded (*other, *table, x, 0.4, 0.6)));
            }

            // NaN has no sign and no position on the curve, so value, slope and crossfade all
            // answer 0 in each mode, with and without soft clip.
            EXPECT_EQ (table->evaluate (nan), 0.0);
            EXPECT_EQ (table->evaluateSlope (nan), 0.0);
            EXPECT_EQ (TransferTable::evaluateCrossfaded (*other, *table, nan, 0.5, 0.5), 0.0);
        }
    }

    // Infinities behave like any far-out input of their sign.
    EXPECT_DOUBLE_EQ (identityTable (clampMode)->evaluate (inf), 1.0);
    EXPECT_DOUBLE_EQ (identityTable (clampMode)->evaluate (-inf), -1.0);
    // Linear answers an infinite input with its output limit, sign kept, and not with the 0 it
    // gives for a NaN input.
    EXPECT_DOUBLE_EQ (identityTable (linearMode)->evaluate (inf), TransferTable::linearOutputLimit);
    EXPECT_DOUBLE_EQ (identityTable (linearMode)->evaluate (-inf), -TransferTable::linearOutputLimit);
}

TEST (TransferTable, SlopeOfTheInterpolant)
{
    struct Case
    {
        int mode;
        bool softClip;
        double x;
        double expected;
    };

    // These slopes are per unit of x, so the identity gives 1, unlike slopeLow and slopeHigh,
    // which count per index step. Mirror gives -1 at 1.5 because the folded position 2 - x falls
    // as x grows.
    const std::vector<Case> cases {
        { clampMode, false, 0.0, 1.0 },
        { clampMode, false, -0.73, 1.0 },
        { linearMode, false, 0.5, 1.0 },
        { mirrorMode, false, 0.99, 1.0 },
        { clampMode, false, 2.0, 0.0 },  // flat beyond the end
        { linearMode, false, 2.0, 1.0 }, // end slope continued
        { mirrorMode, false, 1.5, -1.0 }, // reflected
        { clampMode, true, 0.5, 1.0 },
        { clampMode, true, 2.0, 0.0 }, // past the knee
        { linearMode, true, -2.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto table = identityTable (c.mode, c.softClip);
        EXPECT_NEAR (table->evaluateSlope (c.x), c.expected, 1e-6)
            << "mode " << c.mode << " softClip " << c.softClip << " x " << c.x;
    }

    // Inside the knee the slope is the knee's derivative times the table's slope.
    const auto soft = identityTable (clampMode, true);
    const double x = 0.99;
    const double h = 1e-7;
    // The central difference goes through evaluate, so it includes the soft clip and the lookup
    // together, and evaluateSlope must agree with that product.
    const double numeric = (soft->evaluate (x + h) - soft->evaluate (x - h)) / (2.0 * h);
    EXPECT_NEAR (soft->evaluateSlope (x), numeric, 1e-4);
}

TEST (TransferTable, SlopeMatchesTheValueOfACurvedTable)
{
    const auto table = tableOf ([] (double x) { return std::sin (3.0 * x); }, clampMode);
    const double h = 1e-6;
    // Starting at -0.9 and stopping short of 0.9 keeps x - h and x + h inside the table, so the
    // mode has no influence.
    for (double x = -0.9; x < 0.9; x += 0.173)
    {
        const double numeric = (table->evaluate (x + h) - table->evaluate (x - h)) / (2.0 * h);
        EXPECT_NEAR (table->evaluateSlope (x), numeric, 1e-4) << "x " << x;
        // Straight lines between samples could be off by about 1.7e-8 on this curve (step squared
        // / 8 times a second derivative of 9), so 1e-9 asks for a better interpolant than that.
        EXPECT_NEAR (table->evaluate (x), std::sin (3.0 * x), 1e-9) << "x " << x;
    }
}

TEST (TransferTable, CrossfadeMixesTheControlPoints)
{
    // Both curves stay below the output limit at the tested points: x * x continues with slope -2
    // to about 3 at x = -2. A limited value would break the equality with the weighted sum below.
    const auto a = tableOf ([] (double x) { return x * x; }, linearMode);
    const auto b = tableOf ([] (double x) { return std::tanh (2.0 * x); }, linearMode);

    for (double x : { -2.0, -1.0, -0.4, 0.0, 0.31, 1.0, 1.7 })
    {
        SCOPED_TRACE (x);
        EXPECT_DOUBLE_EQ (TransferTable::evaluateCrossfaded (*a, *b, x, 1.0, 0.0), a->evaluate (x));
        EXPECT_DOUBLE_EQ (TransferTable::evaluateCrossfaded (*a, *b, x, 0.0, 1.0), b->evaluate (x));
        // Interpolation is linear in the samples, so mixing the samples first must equal mixing
        // the two results, apart from rounding.
        EXPECT_NEAR (TransferTable::evaluateCrossfaded (*a, *b, x, 0.25, 0.75),
                     0.25 * a->evaluate (x) + 0.75 * b->evaluate (x), 1e-12);
    }
}

TEST (TransferTable, CrossfadeReadsEachTableWithItsOwnModeAndSoftClip)
{
    // A change of overflow handling fades in like a change of curve: during the fade each table
    // continues (and soft-clips) the input as it does on its own.
    struct Case
    {
        int fromMode;
        bool fromSoftClip;
        int toMode;
        bool toSoftClip;
        double x;
        double expected; // at equal weights
    };
    // In the first case Clamp holds 1.0 and Mirror folds 1.5 to 0.5, so equal weights give 0.75.
    // Reading both tables with one shared mode would give 1.0 or 0.5 instead.
    const Case cases[] = {
        { clampMode, false, mirrorMode, false, 1.5, 0.5 * 1.0 + 0.5 * 0.5 },
        { mirrorMode, false, clampMode, false, -1.5, 0.5 * -0.5 + 0.5 * -1.0 },
        { clampMode, false, linearMode, false, 1.5, 0.5 * 1.0 + 0.5 * 1.5 },
        { linearMode, false, clampMode, true, 2.0, 0.5 * 2.0 + 0.5 * 1.0 },
        { clampMode, true, clampMode, false, 0.99, 0.5 * TransferTable::softClip (0.99) + 0.5 * 0.99 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fromMode << "/" << c.fromSoftClip << " -> " << c.toMode << "/" << c.toSoftClip);
        // Both tables hold the same identity samples, so a difference between them can come only
        // from mode or soft clip.
        const auto from = identityTable (c.fromMode, c.fromSoftClip);
        const auto to = identityTable (c.toMode, c.toSoftClip);
        EXPECT_NEAR (TransferTable::evaluateCrossfaded (*from, *to, c.x, 0.5, 0.5), c.expected, 1e-9);
        // At the ends of a fade the mix must equal the one table alone, or the output would jump
        // when the fade starts or finishes.
        EXPECT_NEAR (TransferTable::evaluateCrossfaded (*from, *to, c.x, 1.0, 0.0), from->evaluate (c.x), 1e-12);
        EXPECT_NEAR (TransferTable::evaluateCrossfaded (*from, *to, c.x, 0.0, 1.0), to->evaluate (c.x), 1e-12);
    }
}

} // namespace

} // namespace transfer_table_test_cases
