/*
 * Pins down the arithmetic between parameter values and the audio code: decibels to gain,
 * modulation depths, hysteresis curves, the envelope's high-pass and choice indices, plus the
 * plain settings struct. decibelsToGain is first checked against known values and then serves as
 * the reference for WholeDecibelGains and HeldDecibelsGain, which must match it bit for bit. The
 * other tests compare with literal values, largely at the ends of a range and just beyond them.
 * The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "plugin/BlockParameterMath.h"
#include "plugin/PluginSettings.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace plugin_core;

TEST (BlockParameterMath, DecibelsToGainWithSilenceAtMinusOneHundred)
{
    EXPECT_DOUBLE_EQ (decibelsToGain (0.0), 1.0);
    EXPECT_DOUBLE_EQ (decibelsToGain (20.0), 10.0);
    EXPECT_DOUBLE_EQ (decibelsToGain (-36.0), std::pow (10.0, -1.8));
    EXPECT_DOUBLE_EQ (decibelsToGain (-99.9), std::pow (10.0, -99.9 * 0.05));
    // Silence is a hard cut: the power formula would still give 1e-5 at -100 dB, and -99.9 dB just
    // above keeps its 1.01e-5.
    EXPECT_EQ (decibelsToGain (-100.0), 0.0);
    EXPECT_EQ (decibelsToGain (-500.0), 0.0);
}

TEST (BlockParameterMath, WholeDecibelGainsAreDecibelsToGainToTheBit)
{
    // Whole dB inside the table, levels between them, outside it, the silence below -100 dB, a
    // negative zero and a NaN: each is what decibelsToGain makes of it.
    const WholeDecibelGains gains (-36, 36);
    // 36.5 on either side is just outside the table though its neighbour 36 is inside. 1.0e300
    // does not fit an int, so the range has to be checked before a level is converted to an index.
    std::vector<double> levels { -0.0, -36.5, 36.5, -37.0, 37.0, -150.0, 1.0e300, std::nan ("") };
    // Runs from -40 to 40 dB, past both ends of the table; every tenth step falls on a whole dB or
    // within rounding of one.
    for (int step = -400; step <= 400; ++step)
        levels.push_back (step * 0.1);
    for (const double decibels : levels)
    {
        const double expected = decibelsToGain (decibels), taken = gains (decibels);
        // Bytes are compared because == fails between two NaNs and cannot tell 0.0 from -0.0.
        EXPECT_EQ (std::memcmp (&expected, &taken, sizeof (double)), 0) << decibels;
    }

    // This range straddles the cut-off, so whole levels from -100 dB down must give exact zero
    // while those above follow the formula.
    const WholeDecibelGains silent (-120, -90);
    EXPECT_EQ (silent (-100.0), 0.0);
    EXPECT_EQ (silent (-95.0), std::pow (10.0, -95.0 * 0.05));
}

TEST (BlockParameterMath, HeldDecibelsGainIsDecibelsToGainToTheBitWhateverCameBefore)
{
    // Levels in the order a grid point reads them: held, moved by less than a step, through the
    // silence, the two zeros, a NaN held, and back.
    const double levels[] = { 0.0, 0.0, -6.0, -6.0, -6.0000000000000009, -6.0, -100.0, -99.999, -100.0, -0.0, 0.0,
                              std::nan (""), std::nan (""), 12.5, 0.0 };
    // One object takes the whole sequence, so each answer comes right after the previous level; a
    // new object for each level could not reveal a stale gain.
    HeldDecibelsGain held;
    for (const double decibels : levels)
    {
        const double expected = decibelsToGain (decibels), taken = held (decibels);
        EXPECT_EQ (std::memcmp (&expected, &taken, sizeof (double)), 0) << decibels;
    }
}

TEST (BlockParameterMath, ModulatedValueScalesDepthsByRangeAndClamps)
{
    // Expected is base + (d1 * m1 + d2 * m2) * (max - min), clamped to min..max. Third row: 0 +
    // (0.5 - 0.25) * 72 = 18. Fourth row: 0.5 + 2 * 1 = 2.5, cut to 1.
    struct Case { double base, d1, m1, d2, m2, min, max, expected; };
    const Case cases[] = {
        { 100, -1, 1, 0, 0, 0, 100, 0 },          // full negative depth empties the mix
        { 0, 0.25, 0.5, 0, 0, -36, 36, 9 },       // 0.125 of a 72 dB range
        { 0, 0.5, 1, -0.25, 1, -36, 36, 18 },     // both slots add
        { 0.5, 1, 1, 1, 1, 0, 1, 1 },             // pushed past the top: clamped
        { 0.5, -1, 1, -1, 1, 0, 1, 0 },           // and past the bottom
        { 1, 0.3, 0, -0.7, 0, 0, 2, 1 },          // silent modulators leave the base
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (modulatedValue (c.base, c.d1, c.m1, c.d2, c.m2, c.min, c.max), c.expected)
            << c.base << " " << c.d1 << " " << c.m1 << " " << c.d2 << " " << c.m2;
}

TEST (BlockParameterMath, HysteresisMakeupGainFollowsItsTable)
{
    const double table[] = { 1.0, 1.039, 1.081, 1.126, 1.175, 1.229, 1.288, 1.352, 1.424, 1.504, 1.593 };
    // A tolerance is needed because k * 0.1 is not exact: 3 * 0.1 lands slightly above 0.3 and so
    // slightly past its table entry.
    for (int k = 0; k <= 10; ++k)
        EXPECT_NEAR (hysteresisMakeupGain (true, k * 0.1), table[k], 1e-12) << k;

    // Between entries the gain is a straight line, so 0.05 gives 1.0195, halfway from 1.0 to
    // 1.039.
    EXPECT_NEAR (hysteresisMakeupGain (true, 0.05), (1.0 + 1.039) / 2, 1e-12);
    EXPECT_NEAR (hysteresisMakeupGain (true, 0.95), (1.504 + 1.593) / 2, 1e-12);
    // Outside 0..1 the end entries hold, and with hysteresis off the gain is 1 whatever the second
    // argument.
    EXPECT_DOUBLE_EQ (hysteresisMakeupGain (true, 3.0), 1.593);
    EXPECT_DOUBLE_EQ (hysteresisMakeupGain (true, -1.0), 1.0);
    EXPECT_DOUBLE_EQ (hysteresisMakeupGain (false, 0.7), 1.0);
}

TEST (BlockParameterMath, HysteresisReversibilityNarrowsWithWidth)
{
    // The line is 0.98 - 0.93 * width with width clamped to 0..1, so the result stays between 0.05
    // and 0.98.
    EXPECT_DOUBLE_EQ (hysteresisReversibility (0.0), 0.98);
    EXPECT_DOUBLE_EQ (hysteresisReversibility (0.5), 0.98 - 0.465);
    EXPECT_DOUBLE_EQ (hysteresisReversibility (1.0), 0.98 - 0.93);
    EXPECT_DOUBLE_EQ (hysteresisReversibility (2.0), 0.98 - 0.93);
    EXPECT_DOUBLE_EQ (hysteresisReversibility (-1.0), 0.98);
}

TEST (BlockParameterMath, EnvelopeHighPassIsOnFromTwentyHertz)
{
    EXPECT_FALSE (envelopeHighPassEnabled (0.0));
    EXPECT_FALSE (envelopeHighPassEnabled (19.0));
    EXPECT_TRUE (envelopeHighPassEnabled (20.0));
    EXPECT_TRUE (envelopeHighPassEnabled (500.0));
    EXPECT_DOUBLE_EQ (envelopeHighPassCutoff (20.0), 20.0);
    EXPECT_DOUBLE_EQ (envelopeHighPassCutoff (250.0), 250.0);
    // The cutoff stops at 500 Hz, so 900 comes back as 500.
    EXPECT_DOUBLE_EQ (envelopeHighPassCutoff (900.0), 500.0);
}

TEST (BlockParameterMath, ChoicesTruncateTowardZero)
{
    EXPECT_EQ (choiceIndex (0.0f), 0);
    // Rounding to nearest would give 2 here and pick the wrong choice.
    EXPECT_EQ (choiceIndex (1.9f), 1);
    EXPECT_EQ (choiceIndex (2.0f), 2);
}

TEST (PluginSettings, DefaultsAndOverflowBehaviour)
{
    const PluginSettings settings;
    EXPECT_EQ (settings.oversampling, 0);
    EXPECT_TRUE (settings.dcBlocking);
    EXPECT_EQ (settings.overflowMode, OverflowMode::Hard);
    EXPECT_FALSE (settings.gainLink);
    EXPECT_FALSE (settings.hysteresis);
    EXPECT_FALSE (settings.autoNormalize);

    using dsp_core::ExtrapolationMode;
    struct Case { OverflowMode mode; ExtrapolationMode extrapolation; bool softClip, surge; };
    // Hard and Soft share an extrapolation, as do Linear and Surge, so only the softClip and surge
    // flags tell the modes of each pair apart.
    const Case cases[] = {
        { OverflowMode::Hard, ExtrapolationMode::Clamp, false, false },
        { OverflowMode::Soft, ExtrapolationMode::Clamp, true, false },
        { OverflowMode::Linear, ExtrapolationMode::Linear, false, false },
        { OverflowMode::Mirror, ExtrapolationMode::Mirror, false, false },
        { OverflowMode::Surge, ExtrapolationMode::Linear, false, true },
    };
    for (const auto& c : cases)
    {
        const auto behaviour = behaviourOf (c.mode);
        EXPECT_EQ (behaviour.extrapolation, c.extrapolation) << (int) c.mode;
        EXPECT_EQ (behaviour.softClip, c.softClip) << (int) c.mode;
        EXPECT_EQ (behaviour.surge, c.surge) << (int) c.mode;
    }
}

TEST (PluginSettings, CopiesLikePlainData)
{
    PluginSettings a;
    a.oversampling = 3;
    a.overflowMode = OverflowMode::Mirror;
    a.hysteresis = true;
    PluginSettings b = a;
    EXPECT_EQ (b.oversampling, 3);
    EXPECT_EQ (b.overflowMode, OverflowMode::Mirror);
    EXPECT_TRUE (b.hysteresis);
    b.dcBlocking = false;
    // dcBlocking starts out true, so the false read from a below can only have come from b through
    // the assignment.
    a = b;
    EXPECT_FALSE (a.dcBlocking);
}
