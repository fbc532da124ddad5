#include "dsp_core/TransferTableSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using dsp_core::ExtrapolationMode;
using dsp_core::TransferTable;
using dsp_core::TransferTableSet;

constexpr int clampMode = static_cast<int> (ExtrapolationMode::Clamp);
constexpr int linearMode = static_cast<int> (ExtrapolationMode::Linear);

void publishConstant (TransferTableSet& set, double value, int mode = clampMode)
{
    const std::vector<double> samples ((size_t) TransferTable::tableSize, value);
    set.publish (samples.data(), (int) samples.size(), mode, false);
}

// Runs `frames` frames of constant input through the set, one channel per input value, and
// returns the output of every frame and channel.
std::vector<std::vector<double>> run (TransferTableSet& set, const std::vector<double>& inputs, int frames)
{
    std::vector<std::vector<double>> channels (inputs.size(), std::vector<double> ((size_t) frames));
    std::vector<double*> pointers;
    for (size_t c = 0; c < inputs.size(); ++c)
    {
        std::fill (channels[c].begin(), channels[c].end(), inputs[c]);
        pointers.push_back (channels[c].data());
    }
    set.processBlock (pointers.data(), (int) pointers.size(), frames);
    return channels;
}

std::unique_ptr<TransferTableSet> makeSet (double sampleRate = 48000.0)
{
    auto set = std::make_unique<TransferTableSet>();
    set->setSampleRate (sampleRate);
    return set;
}

TEST (TransferTableSet, StartsWithTheIdentityAndNothingPublished)
{
    TransferTableSet set;
    EXPECT_FALSE (set.isTableReady());
    EXPECT_FALSE (set.isFading());
    EXPECT_EQ (set.getFadeLength(), 441);
    EXPECT_DOUBLE_EQ (set.evaluate (0.3), 0.3);

    set.acquireLatestTable(); // nothing to take
    EXPECT_FALSE (set.isFading());
}

TEST (TransferTableSet, FadeLengthIsFiveMillisecondsOfTheSampleRate)
{
    const std::vector<std::pair<double, int>> cases { { 44100.0, 220 }, { 48000.0, 240 }, { 96000.0, 480 },
                                                      { 192000.0, 960 }, { 22050.0, 110 } };
    for (auto [rate, length] : cases)
    {
        TransferTableSet set;
        set.setSampleRate (rate);
        EXPECT_EQ (set.getFadeLength(), length) << rate;
    }

    // A nonsensical rate keeps the last good one.
    TransferTableSet set;
    set.setSampleRate (48000.0);
    for (double bad : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        set.setSampleRate (bad);
        EXPECT_EQ (set.getFadeLength(), 240);
        EXPECT_DOUBLE_EQ (set.getSampleRate(), 48000.0);
    }
}

TEST (TransferTableSet, FirstTableFadesInFromTheIdentityWithASmoothstep)
{
    auto set = makeSet (48000.0);
    publishConstant (*set, 0.5);
    ASSERT_TRUE (set->isTableReady());

    const auto out = run (*set, { 0.0, -0.5 }, 300);
    EXPECT_FALSE (set->isTableReady());

    for (int n = 0; n < 300; ++n)
    {
        const double u = std::min (1.0, n / 240.0);
        const double s = (3.0 - 2.0 * u) * u * u;
        EXPECT_NEAR (out[0][(size_t) n], s * 0.5, 1e-12) << n;
        EXPECT_NEAR (out[1][(size_t) n], s * 0.5 + (1.0 - s) * -0.5, 1e-12) << n;
    }

    // The fade takes exactly 240 frames: still moving at 239, settled from 240 on.
    EXPECT_LT (out[0][239], 0.5);
    EXPECT_EQ (out[0][240], 0.5);
    EXPECT_NEAR (out[0][120], 0.25, 1e-12); // halfway is half the mix
    EXPECT_FALSE (set->isFading());
}

TEST (TransferTableSet, TheNewestOfTwoPublishedTablesIsTaken)
{
    auto set = makeSet();
    publishConstant (*set, 0.1);
    publishConstant (*set, 0.2);

    set->acquireLatestTable();
    EXPECT_FALSE (set->isTableReady());
    for (double value : set->activeTable().samples)
        ASSERT_EQ (value, 0.2);
}

TEST (TransferTableSet, APublishDuringAFadeStartsFromTheAudibleMix)
{
    auto set = makeSet (48000.0);
    publishConstant (*set, 0.2);
    const auto first = run (*set, { 0.0 }, 100);
    ASSERT_TRUE (set->isFading());

    publishConstant (*set, 0.8);
    const auto second = run (*set, { 0.0 }, 300);

    // The audible value at the pickup is what the old fade would have played next.
    const double u = 100.0 / 240.0;
    const double frozen = (3.0 - 2.0 * u) * u * u * 0.2;
    EXPECT_NEAR (second[0][0], frozen, 1e-12);
    EXPECT_LT (std::abs (second[0][0] - first[0][99]), 0.01);

    // From there it rises smoothly to the new table over a full fade.
    for (int n = 1; n < 300; ++n)
        EXPECT_GE (second[0][(size_t) n], second[0][(size_t) n - 1]) << n;
    EXPECT_LT (second[0][239], 0.8);
    EXPECT_NEAR (second[0][240], 0.8, 1e-12);
}

TEST (TransferTableSet, APublishDuringAFadeNeverChangesHowTheAudibleTablesRead)
{
    // Identity tables played at 1.5, beyond the table: Clamp gives 1.0, Mirror 0.5. Whatever
    // arrives during a fade, the output moves on from the audible value without a jump.
    constexpr int mirrorMode = static_cast<int> (ExtrapolationMode::Mirror);
    struct Case
    {
        const char* name;
        int fadedFrom, fadedTo, arriving;
    };
    const Case cases[] = {
        { "a fade within Clamp, then a Mirror table", clampMode, clampMode, mirrorMode },
        { "a fade from Clamp to Mirror, then a Clamp table", clampMode, mirrorMode, clampMode },
        { "a fade from Clamp to Mirror, then a Mirror table", clampMode, mirrorMode, mirrorMode },
    };

    std::vector<double> ramp ((size_t) TransferTable::tableSize);
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = 2.0 * (double) k / TransferTable::lastIndex - 1.0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto set = makeSet (48000.0);
        set->publish (ramp.data(), (int) ramp.size(), c.fadedFrom, false);
        run (*set, { 1.5 }, 300);
        // A slightly steeper table, so that a fade within one mode moves the output as well.
        std::vector<double> steeper (ramp);
        for (auto& v : steeper)
            v *= 0.9;
        set->publish (steeper.data(), (int) steeper.size(), c.fadedTo, false);
        auto output = run (*set, { 1.5 }, 100)[0];
        ASSERT_TRUE (set->isFading());

        set->publish (ramp.data(), (int) ramp.size(), c.arriving, false);
        for (int block = 0; block < 8; ++block)
        {
            const auto rest = run (*set, { 1.5 }, 100)[0];
            output.insert (output.end(), rest.begin(), rest.end());
        }

        // A full fade between the two extremes moves at most 1.5 x 0.5 / 240 per sample.
        for (size_t n = 1; n < output.size(); ++n)
            ASSERT_LT (std::abs (output[n] - output[n - 1]), 0.004) << "sample " << n;
        EXPECT_NEAR (output.back(), c.arriving == mirrorMode ? 0.5 : 1.0, 1e-12);
    }
}

TEST (TransferTableSet, EvaluateDoesNotAdvanceTheFade)
{
    auto set = makeSet();
    publishConstant (*set, 0.5);
    set->acquireLatestTable();

    for (int i = 0; i < 1000; ++i)
        EXPECT_DOUBLE_EQ (set->evaluate (0.0), 0.0); // weight 0 of the new table
    EXPECT_EQ (set->getFadeCounter(), 0);

    set->advanceFade();
    EXPECT_EQ (set->getFadeCounter(), 1);
    EXPECT_GT (set->evaluate (0.0), 0.0);
}

TEST (TransferTableSet, ShorterSampleRateEndsAFadeAlreadyPastItsLength)
{
    auto set = makeSet (96000.0);
    publishConstant (*set, 0.5);
    run (*set, { 0.0 }, 300);
    ASSERT_TRUE (set->isFading()); // 300 of 480

    set->setSampleRate (48000.0); // 240 <= 300
    EXPECT_FALSE (set->isFading());
    EXPECT_DOUBLE_EQ (set->evaluate (0.0), 0.5);
}

TEST (TransferTableSet, ARestartPlaysTheLatestTableAtOnceWhateverFadeWasDueOrUnderWay)
{
    // A restart of the stream carries no crossfade across it: neither one to a table published
    // while stopped, nor one half done, nor one between tables of unlike modes.
    struct Case
    {
        const char* name;
        int framesBeforeLatest; // frames played with an earlier table fading in, or -1 for none
        int latestMode;
    };
    const Case cases[] { { "published while stopped", -1, clampMode }, { "half-done fade", 100, clampMode },
                         { "fade between unlike modes", 100, linearMode } };

    for (const auto& c : cases)
    {
        auto set = makeSet();
        if (c.framesBeforeLatest >= 0)
        {
            publishConstant (*set, 0.2);
            run (*set, { 0.0 }, c.framesBeforeLatest);
            ASSERT_TRUE (set->isFading()) << c.name;
        }
        publishConstant (*set, 0.7, c.latestMode);

        set->settle();
        EXPECT_FALSE (set->isFading()) << c.name;
        EXPECT_FALSE (set->isTableReady()) << c.name;
        const auto out = run (*set, { 0.0, -0.9 }, 4);
        for (const auto& channel : out)
            for (double y : channel)
                EXPECT_EQ (y, 0.7) << c.name;
    }
}

TEST (TransferTableSet, ATableEqualToTheOnePlayingChangesNoSample)
{
    // The same content published again (a state sent again, a render of unchanged lanes) plays on
    // bit for bit: a fade between equal tables would not be exact.
    std::vector<double> curve ((size_t) TransferTable::tableSize);
    for (size_t k = 0; k < curve.size(); ++k)
        curve[k] = std::tanh (3.0 * (2.0 * (double) k / TransferTable::lastIndex - 1.0)) + 0.1;

    auto set = makeSet();
    set->publish (curve.data(), (int) curve.size(), clampMode, false);
    set->settle();
    const std::vector<double> inputs { 0.123456789, -0.7654321, 0.5 };
    const auto before = run (*set, inputs, 1);

    set->publish (curve.data(), (int) curve.size(), clampMode, false);
    const auto after = run (*set, inputs, 8);
    EXPECT_FALSE (set->isFading());
    for (size_t ch = 0; ch < inputs.size(); ++ch)
        for (double y : after[ch])
            EXPECT_EQ (y, before[ch][0]) << "input " << inputs[ch];
}

TEST (TransferTableSet, ATableThatDiffersAnywhereIsTakenAndOneThatPlaysAlikeIsNot)
{
    // Whether a table sent is taken depends on every sample's value, wherever it lies and
    // however small the difference: not on a sample's sign of zero.
    struct Case
    {
        const char* name;
        size_t index;
        double value;
        bool taken;
    };
    const Case cases[] = { { "the same table", 0, 0.0, false },
                           { "the first sample", 0, 0.25, true },
                           { "one sample between sparse points", 4097, 1.0e-12, true },
                           { "the last sample", TransferTable::lastIndex, -0.5, true },
                           { "a zero of the other sign", 8191, -0.0, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<double> curve ((size_t) TransferTable::tableSize);
        for (size_t k = 0; k < curve.size(); ++k)
            curve[k] = k == 8191 ? 0.0 : 0.5 * std::sin ((double) k * 0.001);

        auto set = makeSet();
        set->publish (curve.data(), (int) curve.size(), clampMode, false);
        set->settle();
        if (c.value != 0.0 || std::signbit (c.value))
            curve[c.index] = c.value;
        set->publish (curve.data(), (int) curve.size(), clampMode, false);
        run (*set, { 0.0 }, 1);
        EXPECT_EQ (set->isFading(), c.taken);
    }
}

TEST (TransferTableSet, EveryChannelIsProcessed)
{
    auto set = makeSet();
    publishConstant (*set, 0.25);
    run (*set, { 0.0 }, 1000);

    const auto out = run (*set, { 0.1, 0.2, 0.3 }, 16);
    for (const auto& channel : out)
        for (double value : channel)
            EXPECT_DOUBLE_EQ (value, 0.25);

    set->processBlock (nullptr, 0, 16); // no channels: nothing to do
}

TEST (TransferTableSet, PublishPadsSilencesNonFiniteSamplesAndStampsTheEnds)
{
    auto set = makeSet();
    std::vector<double> samples (100, 0.5);
    samples[0] = std::numeric_limits<double>::quiet_NaN();
    samples[1] = std::numeric_limits<double>::infinity();
    set->publish (samples.data(), (int) samples.size(), linearMode, true);
    set->acquireLatestTable();

    const auto& table = set->activeTable();
    EXPECT_EQ (table.samples[0], 0.0);
    EXPECT_EQ (table.samples[1], 0.0);
    EXPECT_EQ (table.samples[99], 0.5);
    EXPECT_EQ (table.samples[100], 0.0);
    EXPECT_EQ (table.samples[TransferTable::lastIndex], 0.0);
    EXPECT_EQ (table.extrapolationMode, linearMode);
    EXPECT_TRUE (table.softClipEnabled);
    EXPECT_EQ (table.slopeLow, 0.0);
    EXPECT_EQ (table.slopeHigh, 0.0);
}

// The writer's slot must never be one the audio thread plays or fades from, whether or not a
// fade is running when the audio thread takes a table.
TEST (TransferTableSet, TheWriterOnlyEverGetsASlotTheAudioThreadDoesNotRead)
{
    auto set = makeSet (48000.0);
    const std::vector<int> framesBetweenPickups { 0, 50, 300, 10, 10, 500, 0, 0, 239, 1 };
    double marker = 1.0;

    for (int frames : framesBetweenPickups)
    {
        set->publishWith ([&] (TransferTable& slot)
        {
            EXPECT_NE (&slot, &set->activeTable());
            EXPECT_NE (&slot, set->fadeSourceTable());
            slot.samples.fill (marker);
        });
        run (*set, { 0.0 }, 1); // pickup
        EXPECT_EQ (set->activeTable().samples[0], marker);
        run (*set, { 0.0 }, frames);
        marker += 1.0;
    }
}

TEST (TransferTableSet, AcquireDuringAWriteNeitherWaitsNorTakesTheUnfinishedTable)
{
    auto set = makeSet();
    publishConstant (*set, 0.1); // published, not taken

    set->publishWith ([&] (TransferTable& slot)
    {
        slot.samples.fill (0.7);
        // The older table was withdrawn for this write and the new one is not finished: the
        // audio side finds nothing to take and returns at once.
        set->acquireLatestTable();
        EXPECT_FALSE (set->isFading());
        EXPECT_DOUBLE_EQ (set->activeTable().samples[0], -1.0);
    });

    set->acquireLatestTable();
    EXPECT_TRUE (set->isFading());
    EXPECT_EQ (set->activeTable().samples[0], 0.7);
}

} // namespace
