#include "dsp_core/AutoLevelState.h"
#include "dsp_core/audio_pipeline/AutoLevelStages.h"
#include "dsp_core/audio_pipeline/DCBlockingFilter.h"
#include "dsp_core/audio_pipeline/DryWetMixStage.h"
#include "dsp_core/audio_pipeline/GainStage.h"
#include "dsp_core/audio_pipeline/OversamplingWrapper.h"
#include "dsp_core/audio_pipeline/SurgeStage.h"

#include "PipelineTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace dsp_core::audio_pipeline;
using namespace pipeline_test;

// ---- Gain --------------------------------------------------------------------------------------

TEST (GainStageTest, RampsLinearlyOverTenMilliseconds)
{
    struct Case
    {
        double rate, from, to;
    };
    const Case cases[] { { 48000.0, 0.0, 1.0 }, { 44100.0, 1.0, 0.25 }, { 96000.0, 2.0, 0.0 } };

    for (const auto& c : cases)
    {
        GainStage gain;
        gain.setGainLinear (c.from);
        gain.prepareToPlay (c.rate, 4096, 2);
        gain.setGainLinear (c.to);

        const int steps = static_cast<int> (std::floor (0.01 * c.rate));
        auto buffer = makeConstant (2, steps + 10, 1.0);
        gain.process (buffer);

        const double step = (c.to - c.from) / steps;
        for (int i : { 0, steps / 2, steps - 2 })
        {
            EXPECT_NEAR (buffer.getSample (0, i), c.from + step * (i + 1), 1e-12) << c.rate << " sample " << i;
            EXPECT_EQ (buffer.getSample (1, i), buffer.getSample (0, i)); // one gain per frame
        }
        EXPECT_DOUBLE_EQ (buffer.getSample (0, steps - 1), c.to);
        EXPECT_DOUBLE_EQ (buffer.getSample (1, steps + 9), c.to);
    }
}

TEST (GainStageTest, GainIsZeroUntilSetAndResetJumpsToTarget)
{
    GainStage gain;
    gain.prepareToPlay (48000.0, 64, 1);
    auto buffer = makeConstant (1, 64, 1.0);
    gain.process (buffer);
    EXPECT_EQ (buffer.getSample (0, 63), 0.0);

    gain.setGainLinear (0.5);
    gain.reset();
    buffer = makeConstant (1, 4, 1.0);
    gain.process (buffer);
    EXPECT_EQ (buffer.getSample (0, 0), 0.5);
}

TEST (GainStageTest, UnpreparedStageLeavesAudioAlone)
{
    GainStage gain;
    auto buffer = makeConstant (1, 4, 0.7);
    gain.process (buffer);
    EXPECT_EQ (buffer.getSample (0, 3), 0.7);
}

// ---- Dry/wet -----------------------------------------------------------------------------------

TEST (DryWetMixStageTest, MixesDryAndProcessedByAmount)
{
    struct Case
    {
        double mix, expected; // input 1.0, inner multiplies by 3
    };
    const Case cases[] { { 0.0, 1.0 }, { 0.5, 2.0 }, { 1.0, 3.0 } };

    for (const auto& c : cases)
    {
        DryWetMixStage stage (std::make_unique<ScaleStage> (3.0));
        stage.prepareToPlay (48000.0, 1024, 2);
        stage.setMix (c.mix);

        auto settle = makeConstant (2, 1024, 1.0); // longer than the 10 ms ramp
        stage.process (settle);
        auto buffer = makeConstant (2, 256, 1.0);
        stage.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_DOUBLE_EQ (buffer.getSample (ch, 255), c.expected) << "mix " << c.mix;
    }
}

TEST (DryWetMixStageTest, RampStartsFullyWetAfterFirstPrepare)
{
    DryWetMixStage stage (std::make_unique<ScaleStage> (3.0));
    stage.prepareToPlay (48000.0, 1024, 1);
    stage.setMix (0.0);
    auto buffer = makeConstant (1, 480, 1.0);
    stage.process (buffer);

    EXPECT_NEAR (buffer.getSample (0, 0), 3.0 - 2.0 / 480.0, 1e-12);
    EXPECT_NEAR (buffer.getSample (0, 239), 2.0, 1e-12);
    EXPECT_DOUBLE_EQ (buffer.getSample (0, 479), 1.0);
}

TEST (DryWetMixStageTest, LeavingFullyWetRampsFromTheProcessedSignalToTheMix)
{
    // Fully wet blocks keep no dry copy; the block that starts a ramp must still have its own.
    DryWetMixStage stage (std::make_unique<ScaleStage> (3.0));
    stage.prepareToPlay (48000.0, 480, 1);
    auto wet = makeConstant (1, 480, 1.0);
    stage.process (wet);
    EXPECT_EQ (wet.getSample (0, 479), 3.0);

    stage.setMix (0.0);
    auto buffer = makeSine (1, 480, 0.5, 100.0, 48000.0);
    const auto input = buffer;
    stage.process (buffer);
    for (int i : { 0, 100, 239, 479 })
    {
        const double w = 1.0 - (i + 1) / 480.0;
        EXPECT_NEAR (buffer.getSample (0, i), (1.0 - w) * input.getSample (0, i) + w * 3.0 * input.getSample (0, i), 1e-12) << i;
    }
}

TEST (DryWetMixStageTest, NameAndLatencyComeFromTheInnerStage)
{
    DryWetMixStage stage (std::make_unique<ScaleStage> (1.0, 7, "Inner"));
    EXPECT_EQ (stage.getName(), "DryWetMix(Inner)");
    EXPECT_EQ (stage.getLatencySamples(), 7);
}

// ---- Oversampling ------------------------------------------------------------------------------

TEST (OversamplingWrapperTest, LatencyPerFactorIsTheTruncatedOversamplerLatencyPlusScaledInner)
{
    for (int index = 0; index < 5; ++index)
    {
        OversamplingWrapper wrapper (std::make_unique<ScaleStage> (1.0, 40), index);
        wrapper.prepareToPlay (48000.0, 512, 2);

        juce::dsp::Oversampling<double> reference (2, static_cast<size_t> (index),
                                                   juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
        const int expected = static_cast<int> (reference.getLatencyInSamples()) + 40 / (1 << index);
        EXPECT_EQ (wrapper.getLatencySamples(), expected) << "factor index " << index;
        if (index == 0)
        {
            EXPECT_EQ (expected, 40); // 1x adds nothing
        }
        else
        {
            EXPECT_GT (expected, 40 / (1 << index));
        }
    }
}

TEST (OversamplingWrapperTest, ReportedLatencyMatchesTheMeasuredDelay)
{
    // Phase delay of a low sine through the up/down filters, in host samples.
    const double hz = 100.0, fs = 48000.0, omega = 2.0 * juce::MathConstants<double>::pi * hz / fs;
    for (int index = 1; index < 5; ++index)
    {
        OversamplingWrapper wrapper (std::make_unique<ScaleStage> (1.0), index);
        wrapper.prepareToPlay (fs, 4800, 1);
        auto buffer = makeSine (1, 4800, 0.5, hz, fs);
        wrapper.process (buffer);
        buffer = makeSine (1, 4800, 0.5, hz, fs, 4800);
        wrapper.process (buffer);

        double inPhase = 0.0, quadrature = 0.0;
        for (int i = 0; i < 4800; ++i) // ten whole cycles
        {
            const double t = omega * (i + 4800);
            inPhase += buffer.getSample (0, i) * std::sin (t);
            quadrature += buffer.getSample (0, i) * std::cos (t);
        }
        const double delay = -std::atan2 (quadrature, inPhase) / omega;
        EXPECT_GE (delay, wrapper.getLatencySamples()) << "factor index " << index;
        EXPECT_LT (delay, wrapper.getLatencySamples() + 1.0) << "factor index " << index;
    }
}

TEST (OversamplingWrapperTest, FactorOnePassesTheBlockUnchangedToTheInnerStage)
{
    auto inner = std::make_unique<ScaleStage> (1.0);
    auto* innerRaw = inner.get();
    OversamplingWrapper wrapper (std::move (inner), 0);
    wrapper.prepareToPlay (44100.0, 128, 2);
    EXPECT_EQ (innerRaw->preparedRate, 44100.0);
    EXPECT_EQ (innerRaw->preparedBlock, 128);

    auto buffer = makeNoise (2, 128, 0.9);
    const auto original = buffer;
    wrapper.process (buffer);
    EXPECT_EQ (innerRaw->lastBlockSize, 128);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 128; ++i)
            EXPECT_EQ (buffer.getSample (c, i), original.getSample (c, i));
    EXPECT_EQ (wrapper.getLatencySamples(), 0);
    EXPECT_EQ (wrapper.getName(), "1x(Scale)");
}

TEST (OversamplingWrapperTest, RequestedFactorStartsInTheNextBlockAndChangesWithoutADip)
{
    auto inner = std::make_unique<ScaleStage> (1.0);
    auto* innerRaw = inner.get();
    OversamplingWrapper wrapper (std::move (inner), 0);
    wrapper.prepareToPlay (48000.0, 64, 2);
    auto buffer = makeConstant (2, 64, 0.5);
    for (int block = 0; block < 4; ++block)
        wrapper.process (buffer);
    const int preparesBefore = innerRaw->prepareCount;

    wrapper.setFactorIndex (3);
    EXPECT_EQ (wrapper.getFactorIndex(), 3);     // latency and name follow the request at once
    EXPECT_EQ (wrapper.getActiveFactorIndex(), 0); // the running chain is untouched until then
    EXPECT_EQ (innerRaw->prepareCount, preparesBefore);
    EXPECT_EQ (wrapper.getName(), "8x(Scale)");
    EXPECT_EQ (wrapper.getLatencySamples(), wrapper.getLatencySamplesFor (3));

    // The change starts in the next block and runs the new factor, settled on the input before it,
    // once a longer delay has glided in: a steady input stays steady through the change, whichever
    // way the delay moves and however short the block.
    struct Step
    {
        int factorIndex, blockLength;
    };
    for (const Step step : { Step { 3, 64 }, Step { 0, 64 }, Step { 4, 64 }, Step { 0, 3 }, Step { 2, 1 } })
    {
        SCOPED_TRACE (juce::String (step.factorIndex) + ", block " + juce::String (step.blockLength));
        wrapper.setFactorIndex (step.factorIndex);
        for (int block = 0; block == 0 || wrapper.isChanging(); ++block)
        {
            ASSERT_LT (block, 48000 / step.blockLength) << "the change never ends";
            auto samples = makeConstant (2, step.blockLength, 0.5);
            wrapper.process (samples);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < step.blockLength; ++i)
                    EXPECT_NEAR (samples.getSample (c, i), 0.5, 1.0e-3) << "block " << block << ", sample " << i;
        }
        EXPECT_EQ (wrapper.getActiveFactorIndex(), step.factorIndex);
        EXPECT_EQ (wrapper.getAddedDelay(), 0.0);
        EXPECT_EQ (innerRaw->preparedRate, 48000.0 * (1 << step.factorIndex));
        EXPECT_EQ (innerRaw->preparedBlock, 64 << step.factorIndex);
    }

    wrapper.setFactorIndex (9); // clamped
    EXPECT_EQ (wrapper.getFactorIndex(), 4);
}

namespace
{
// A chain with nothing of its own that a prepare clears: the wrapper still runs a new factor
// alongside the old one, as it does around the processor's chain.
struct NothingToCarry final : OversamplingWrapper::CarriedState
{
    void keep (int) noexcept override {}
    void takeBack (int) noexcept override {}
};

// One block of a factor change: the samples the inner chain ran in it, and whether it started
// after the handover (the old factor no longer running, the new one playing alone).
struct ChangeBlockWork
{
    long long innerSamples = 0;
    bool afterHandover = false;
};

// Every block from the request until the change is over, at host blocks of `blockLength`; empty
// if it never ends.
std::vector<ChangeBlockWork> workOfChange (int from, int to, int blockLength)
{
    auto inner = std::make_unique<ScaleStage> (1.0);
    auto* innerRaw = inner.get();
    OversamplingWrapper wrapper (std::move (inner), from);
    wrapper.setCarriedState (std::make_unique<NothingToCarry>());
    wrapper.prepareToPlay (48000.0, blockLength, 2);
    auto block = makeConstant (2, blockLength, 0.5);
    for (int i = 0; i < 8; ++i)
        wrapper.process (block);

    wrapper.setFactorIndex (to);
    std::vector<ChangeBlockWork> blocks;
    bool handedOver = false;
    while (blocks.empty() || wrapper.isChanging() || wrapper.getActiveFactorIndex() != to)
    {
        if (blocks.size() >= static_cast<size_t> (48000 / blockLength))
            return {};
        // The request's block starts before the wrapper took it up: the old factor plays there.
        handedOver = handedOver || (! blocks.empty() && ! wrapper.runsBothFactors());
        const auto before = innerRaw->processedSamples;
        wrapper.process (block);
        blocks.push_back ({ innerRaw->processedSamples - before, handedOver });
    }
    return blocks;
}

struct Change
{
    int from, to;
};
} // namespace

// The work a change schedules into one block, in samples the inner chain runs: going to a higher
// factor, with the chain's cleared state carried, the new factor runs alongside the old one before
// the switch, so no block runs more than the two factors' share of it: at most twice a steady
// block at the new factor, whatever the host's block size (no warm-up lands in one block).
TEST (OversamplingWrapperTest, AChangeToAHigherFactorRunsNoBlockAtMoreThanTwiceTheNewFactorsWork)
{
    for (const int blockLength : { 32, 64, 512 })
        for (const Change change : { Change { 0, 4 }, Change { 1, 4 }, Change { 0, 1 }, Change { 2, 3 } })
        {
            SCOPED_TRACE (testing::Message() << "block " << blockLength << ", index " << change.from << " to " << change.to);
            const auto blocks = workOfChange (change.from, change.to, blockLength);
            ASSERT_FALSE (blocks.empty()) << "the change never ends";
            long long mostPerBlock = 0;
            for (const auto& block : blocks)
                mostPerBlock = std::max (mostPerBlock, block.innerSamples);
            const long long steadyAtNewFactor = static_cast<long long> (blockLength) << change.to;
            EXPECT_GT (mostPerBlock, steadyAtNewFactor); // both factors ran in some block
            EXPECT_LE (mostPerBlock, 2 * steadyAtNewFactor);
        }
}

// Going to a lower factor the old one must play on through the crossfade, so the blocks up to the
// handover cost what it cost; but the new one's warm-up runs alongside it over the blocks before
// the switch instead of landing in one: no block up to the handover runs more than twice a steady
// block at the old factor, and none after it (the new factor alone, its delay gliding out) more
// than twice one at the new factor, whatever the host's block size.
TEST (OversamplingWrapperTest, AChangeToALowerFactorSpreadsTheWarmUpAndThenRunsTheNewFactorAlone)
{
    for (const int blockLength : { 32, 64, 512 })
        for (const Change change : { Change { 4, 0 }, Change { 4, 1 }, Change { 1, 0 }, Change { 3, 2 } })
        {
            SCOPED_TRACE (testing::Message() << "block " << blockLength << ", index " << change.from << " to " << change.to);
            const auto blocks = workOfChange (change.from, change.to, blockLength);
            ASSERT_FALSE (blocks.empty()) << "the change never ends";
            long long mostUpToHandover = 0, mostAfterHandover = 0;
            for (const auto& block : blocks)
            {
                auto& most = block.afterHandover ? mostAfterHandover : mostUpToHandover;
                most = std::max (most, block.innerSamples);
            }
            const long long steadyAtOldFactor = static_cast<long long> (blockLength) << change.from;
            const long long steadyAtNewFactor = static_cast<long long> (blockLength) << change.to;
            EXPECT_LE (mostUpToHandover, 2 * steadyAtOldFactor);
            EXPECT_LE (mostAfterHandover, 2 * steadyAtNewFactor);
            if (blockLength < 512)
                EXPECT_GT (mostAfterHandover, 0) << "the new factor plays alone before the change is over";
        }
}

// Playing for a host, a delay moves toward a factor only in a block in which the host reads that
// factor's latency: going down, the new factor plays at the old delay and asks for the report;
// going up, the old one plays on unchanged until the host reads the longer latency.
TEST (OversamplingWrapperTest, TheDelayMovesOnlyInABlockWhoseHostReadsTheNewFactorsLatency)
{
    for (const Change change : { Change { 4, 0 }, Change { 2, 1 }, Change { 0, 4 }, Change { 1, 3 } })
    {
        SCOPED_TRACE (testing::Message() << "index " << change.from << " to " << change.to);
        OversamplingWrapper wrapper (std::make_unique<ScaleStage> (1.0), change.from);
        wrapper.prepareToPlay (48000.0, 32, 2);
        auto block = makeConstant (2, 32, 0.5);
        const auto delay = [&wrapper] { return wrapper.getExactLatencyFor (wrapper.getActiveFactorIndex()) + wrapper.getAddedDelay(); };
        const double oldDelay = wrapper.getExactLatencyFor (change.from);
        const auto playBlock = [&] (int hostFactor)
        {
            wrapper.setHostLatencyFactor (hostFactor, true);
            wrapper.process (block);
        };
        playBlock (change.from);
        EXPECT_EQ (wrapper.getSettledFactor(), change.from);

        wrapper.setFactorIndex (change.to);
        for (int b = 0; b < 100; ++b) // far beyond the warm-up and the crossfade
            playBlock (change.from);
        EXPECT_EQ (delay(), oldDelay);
        EXPECT_EQ (wrapper.getFactorAwaitingHost(), change.to);
        EXPECT_EQ (wrapper.getSettledFactor(), -1);
        EXPECT_EQ (wrapper.getActiveFactorIndex(), change.to < change.from ? change.to : change.from);

        playBlock (change.to);
        EXPECT_NE (delay(), oldDelay) << "the delay moves in the first block that reads the new latency";
        EXPECT_EQ (wrapper.getFactorAwaitingHost(), -1);
        for (int b = 0; b < 100 && wrapper.isChanging(); ++b)
            playBlock (change.to);
        EXPECT_EQ (delay(), wrapper.getExactLatencyFor (change.to));
        EXPECT_EQ (wrapper.getSettledFactor(), change.to);
    }
}

// A reset (a host's stop) while a change glides or waits ends it: the latest request runs at once,
// with nothing of the glide left on the output.
TEST (OversamplingWrapperTest, AResetDuringAChangeEndsItAtTheLatestRequest)
{
    for (const int latest : { 4, 0, 2 })
    {
        SCOPED_TRACE (latest);
        auto inner = std::make_unique<ScaleStage> (1.0);
        auto* innerRaw = inner.get();
        OversamplingWrapper wrapper (std::move (inner), 0);
        wrapper.prepareToPlay (48000.0, 64, 2);
        auto block = makeConstant (2, 64, 0.5);
        wrapper.process (block);

        wrapper.setFactorIndex (4);
        wrapper.process (block);
        ASSERT_TRUE (wrapper.isChanging());
        ASSERT_GT (wrapper.getAddedDelay(), 0.0);

        wrapper.setFactorIndex (latest);
        wrapper.reset();
        EXPECT_FALSE (wrapper.isChanging());
        EXPECT_EQ (wrapper.getAddedDelay(), 0.0);
        EXPECT_EQ (wrapper.getActiveFactorIndex(), latest);
        EXPECT_EQ (innerRaw->preparedRate, 48000.0 * (1 << latest));
        for (int i = 0; i < 4; ++i)
            wrapper.process (block);
        EXPECT_FALSE (wrapper.isChanging());
        EXPECT_EQ (wrapper.getActiveFactorIndex(), latest);
    }
}

TEST (OversamplingWrapperTest, PrepareSizesTheInnerChainForTheLargestFactorFirst)
{
    auto inner = std::make_unique<ScaleStage> (1.0);
    auto* innerRaw = inner.get();
    OversamplingWrapper wrapper (std::move (inner), 1);
    wrapper.prepareToPlay (48000.0, 100, 2);
    EXPECT_EQ (innerRaw->prepareCount, 2);
    EXPECT_EQ (innerRaw->preparedRate, 96000.0); // the current factor is prepared last
    EXPECT_EQ (innerRaw->preparedBlock, 200);
}

TEST (OversamplingWrapperTest, BlockLongerThanPreparedIsProcessedInPieces)
{
    auto inner = std::make_unique<ScaleStage> (1.0);
    auto* innerRaw = inner.get();
    OversamplingWrapper wrapper (std::move (inner), 2);
    wrapper.prepareToPlay (48000.0, 64, 2);

    auto buffer = makeSine (2, 200, 0.5, 440.0, 48000.0);
    wrapper.process (buffer);
    EXPECT_EQ (innerRaw->lastBlockSize, (200 - 3 * 64) * 4);
    EXPECT_TRUE (allFinite (buffer));
}

// ---- DC blocking -------------------------------------------------------------------------------

TEST (DCBlockingFilterTest, StepResponseDecaysWithTheFirstOrderPole)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        DCBlockingFilter filter;
        filter.prepareToPlay (rate, 8192, 2);
        auto rest = makeConstant (2, 1, 0.0); // it starts in the steady state of silence
        filter.process (rest);
        auto buffer = makeConstant (2, 8192, 1.0);
        filter.process (buffer);

        // y[k] = b0 p^k with n = tan(pi 5 / rate), b0 = 1 / (1 + n), p = (1 - n) / (1 + n).
        const double n = std::tan (juce::MathConstants<double>::pi * 5.0 / rate);
        const double b0 = 1.0 / (1.0 + n);
        const double p = (1.0 - n) / (1.0 + n);
        for (int k : { 0, 1, 100, 1000, 8191 })
            EXPECT_NEAR (buffer.getSample (1, k), b0 * std::pow (p, k), 1e-9) << rate << " k " << k;

        // One time constant of a 5 Hz high-pass (about 31.8 ms) leaves about 1/e.
        const int tau = static_cast<int> (rate / (2.0 * juce::MathConstants<double>::pi * 5.0));
        EXPECT_NEAR (buffer.getSample (0, tau), std::exp (-1.0), 0.01) << rate;
    }
}

TEST (DCBlockingFilterTest, PassesAudioBandAndDisabledFilterPassesEverything)
{
    DCBlockingFilter filter;
    filter.prepareToPlay (48000.0, 48000, 1);
    auto sine = makeSine (1, 48000, 1.0, 1000.0, 48000.0);
    filter.process (sine);
    EXPECT_NEAR (sine.getMagnitude (0, 24000, 24000), 1.0, 1e-4);

    // Switched off, it glides to the bypass over 200 ms (9600 samples), then passes everything.
    filter.setEnabled (false);
    auto constant = makeConstant (1, 10240, 0.3);
    filter.process (constant);
    EXPECT_EQ (constant.getSample (0, 9599), 0.3);
    EXPECT_EQ (constant.getSample (0, 10239), 0.3);
}

TEST (DCBlockingFilterTest, MoreChannelsThanPreparedAreFilteredToo)
{
    DCBlockingFilter filter;
    filter.prepareToPlay (48000.0, 64, 2);
    auto buffer = makeConstant (4, 64, 1.0);
    filter.process (buffer);
    EXPECT_LT (buffer.getSample (3, 63), 1.0);
    EXPECT_EQ (buffer.getSample (3, 63), buffer.getSample (0, 63));
}

TEST (DCBlockingFilterTest, EqualsJuceFirstOrderFilterSampleForSample)
{
    // Both channels run in one pass; each must still be exactly the plain first-order section,
    // across blocks, for any channel count.
    for (int channels : { 1, 2, 3 })
    {
        DCBlockingFilter filter;
        filter.prepareToPlay (768000.0, 4096, channels);
        std::vector<juce::dsp::IIR::Filter<double>> references;
        for (int c = 0; c < channels; ++c)
            references.emplace_back (juce::dsp::IIR::Coefficients<double>::makeFirstOrderHighPass (768000.0, 5.0));

        for (int block = 0; block < 3; ++block)
        {
            auto buffer = makeNoise (channels, 4096, 1.0, block + 7);
            for (int c = 0; c < channels; ++c)
                buffer.addFrom (c, 0, makeConstant (1, 4096, 0.25 * (c + 1)), 0, 0, 4096); // a DC offset to remove
            auto expected = buffer;
            filter.process (buffer);
            // The filter starts in the steady state of its first sample; JUCE's, set to the same state.
            if (block == 0)
                for (int c = 0; c < channels; ++c)
                    references[static_cast<size_t> (c)].reset (-references[static_cast<size_t> (c)].coefficients->getRawCoefficients()[0]
                                                               * expected.getSample (c, 0));
            for (int c = 0; c < channels; ++c)
            {
                double* data = expected.getWritePointer (c);
                juce::dsp::AudioBlock<double> view (&data, 1, 4096);
                references[static_cast<size_t> (c)].process (juce::dsp::ProcessContextReplacing<double> (view));
                references[static_cast<size_t> (c)].snapToZero();
                for (int i = 0; i < 4096; ++i)
                    ASSERT_EQ (buffer.getSample (c, i), expected.getSample (c, i)) << channels << " channels, block " << block << ", channel " << c;
            }
        }
    }
}

TEST (DCBlockingFilterTest, StartsInTheSteadyStateOfTheFirstSampleItHears)
{
    // A constant input (what a curve with an offset makes of silence) is removed from its first
    // sample on: freshly made, and after a reset that follows material with another offset.
    struct Case
    {
        const char* name;
        double before; // the constant heard before the reset, none when NaN
    };
    const Case cases[] { { "fresh", std::numeric_limits<double>::quiet_NaN() }, { "reset after 0.9", 0.9 }, { "reset after -0.6", -0.6 } };

    for (const auto& c : cases)
        for (double rate : { 44100.0, 96000.0 })
        {
            DCBlockingFilter filter;
            filter.prepareToPlay (rate, 512, 2);
            if (! std::isnan (c.before))
            {
                auto material = makeConstant (2, 300, c.before);
                filter.process (material);
                filter.reset();
            }

            for (int block = 0; block < 4; ++block)
            {
                auto buffer = makeConstant (2, 512, 0.25);
                buffer.applyGain (1, 0, 512, -1.6); // each channel its own offset
                filter.process (buffer);
                EXPECT_LT (buffer.getMagnitude (0, 512), 1.0e-15) << c.name << ", " << rate << " Hz, block " << block;
            }
        }
}

TEST (DCBlockingFilterTest, WithASourceItStartsAtTheSourcesRestLevelNotAtTheFirstSample)
{
    // Material that starts loud is no offset to remove: the filter starts where its source's
    // silence puts it, so only that offset is taken away from the first sample on.
    struct Rest final : DCBlockingFilter::RestLevelSource
    {
        double level = 0.0;
        double outputForSilence() const noexcept override { return level; }
    };
    struct Case
    {
        double restLevel, firstSample;
    };
    for (const auto c : { Case { 0.0, 0.8 }, Case { 0.25, 0.25 }, Case { 0.25, -0.6 } })
    {
        SCOPED_TRACE (juce::String (c.restLevel) + " " + juce::String (c.firstSample));
        Rest rest;
        rest.level = c.restLevel;
        DCBlockingFilter filter;
        filter.setRestLevelSource (&rest);
        filter.prepareToPlay (48000.0, 64, 2);
        filter.reset();
        auto buffer = makeConstant (2, 1, c.firstSample);
        filter.process (buffer);

        const double b0 = 1.0 / (1.0 + std::tan (juce::MathConstants<double>::pi * 5.0 / 48000.0));
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (buffer.getSample (ch, 0), b0 * (c.firstSample - c.restLevel), 1.0e-12);
    }
}

TEST (DCBlockingFilterTest, SwitchingGlidesTheOffsetOutAndInOverAboutTwoHundredMilliseconds)
{
    // An offset the filter removes comes back when it is switched off, and goes again when it is
    // switched on, as a glide too slow to thump: still under a tenth after 20 ms, complete within
    // 100 to 200 ms, never moving back.
    for (double rate : { 44100.0, 96000.0 })
        for (bool switchOn : { false, true })
        {
            DCBlockingFilter filter;
            filter.prepareToPlay (rate, 512, 1);
            filter.setEnabled (! switchOn);
            auto settled = makeConstant (1, 512, 0.3);
            filter.process (settled);

            filter.setEnabled (switchOn);
            const int length = static_cast<int> (0.25 * rate);
            auto buffer = makeConstant (1, length, 0.3);
            filter.process (buffer);

            const double from = switchOn ? 0.3 : 0.0, to = switchOn ? 0.0 : 0.3;
            const auto progress = [&] (double seconds)
            { return (buffer.getSample (0, static_cast<int> (seconds * rate)) - from) / (to - from); };
            EXPECT_LT (progress (0.02), 0.1) << rate << (switchOn ? " on" : " off");
            EXPECT_LT (progress (0.1), 1.0) << rate << (switchOn ? " on" : " off");
            EXPECT_NEAR (progress (0.2), 1.0, 1.0e-12) << rate << (switchOn ? " on" : " off");
            for (int i = 1; i < length; ++i)
                ASSERT_GE ((buffer.getSample (0, i) - buffer.getSample (0, i - 1)) * (to - from), 0.0) << rate << " sample " << i;
        }
}

// ---- Surge -------------------------------------------------------------------------------------

TEST (SurgeStageTest, RampValuesForConstantOvershoot)
{
    struct Case
    {
        double durationSeconds, input;
        int sample;
        double expected, tolerance;
    };
    const Case cases[] {
        { 0.001, 2.0, 0, 2.0 - (1.0 - std::pow (1.0 - 1.0 / (48.0 * 48.0), 8.0)), 1e-12 }, // r = 1/48, g ~ 0.0035
        { 0.001, 2.0, 47, 1.0, 0.0 },                                                      // r = 1: exactly 1
        { 0.001, 2.0, 200, 1.0, 0.0 },
        { 0.001, -2.0, 0, -2.0 + (1.0 - std::pow (1.0 - 1.0 / (48.0 * 48.0), 8.0)), 1e-12 },
        { 0.001, -2.0, 47, -1.0, 0.0 },
        { 0.00001, 2.0, 0, 1.0, 0.0 },                                                     // shorter than a sample: step 1
        { 0.002, 1.5, 47, 1.5 - 0.5 * (1.0 - std::pow (1.0 - 0.25, 8.0)), 1e-12 },         // r = 1/2
    };

    for (const auto& c : cases)
    {
        SurgeStage surge;
        surge.setDurationSeconds (c.durationSeconds);
        surge.prepareToPlay (48000.0, 512, 2);
        surge.setEnabled (true);
        auto buffer = makeConstant (2, c.sample + 1, c.input);
        surge.process (buffer);
        EXPECT_NEAR (buffer.getSample (0, c.sample), c.expected, c.tolerance)
            << c.durationSeconds << " " << c.input << " sample " << c.sample;
    }
    EXPECT_NEAR (2.0 - (1.0 - std::pow (1.0 - 1.0 / (48.0 * 48.0), 8.0)), 1.9965, 1e-4);
}

TEST (SurgeStageTest, RampFallsBackAtTheSameRateInsideFullScale)
{
    SurgeStage surge;
    surge.prepareToPlay (48000.0, 512, 1);
    surge.setEnabled (true);
    EXPECT_NEAR (surge.getStep(), 1.0 / 48.0, 1e-15);

    auto over = makeConstant (1, 48, 2.0);
    surge.process (over);
    auto inside = makeConstant (1, 24, 0.5);
    surge.process (inside);
    EXPECT_EQ (inside.getSample (0, 23), 0.5); // inside full scale nothing changes

    auto again = makeConstant (1, 1, 2.0);
    surge.process (again);
    const double r = 0.5 + 1.0 / 48.0; // fell by 24 steps, rose by one
    const double g = 1.0 - std::pow (1.0 - r * r, 8.0);
    EXPECT_NEAR (again.getSample (0, 0), g + (1.0 - g) * 2.0, 1e-9);
}

TEST (SurgeStageTest, OnlyTheFirstTwoChannelsAndOnlyWhenEnabled)
{
    SurgeStage surge;
    surge.setDurationSeconds (0.00001);
    surge.prepareToPlay (48000.0, 64, 4);
    auto disabled = makeConstant (4, 8, 3.0);
    surge.process (disabled);
    EXPECT_EQ (disabled.getSample (0, 7), 3.0);

    // Switched on while playing, it blends in over 5 ms (240 samples).
    surge.setEnabled (true);
    auto buffer = makeConstant (4, 512, 3.0);
    surge.process (buffer);
    EXPECT_GT (buffer.getSample (0, 0), 2.9);
    for (int i = 1; i < 240; ++i)
        ASSERT_LE (buffer.getSample (0, i), buffer.getSample (0, i - 1)) << i;
    EXPECT_EQ (buffer.getSample (0, 511), 1.0);
    EXPECT_EQ (buffer.getSample (1, 511), 1.0);
    EXPECT_EQ (buffer.getSample (2, 511), 3.0);
    EXPECT_EQ (buffer.getSample (3, 511), 3.0);
}

TEST (SurgeStageTest, DurationChangesTheStepOnlyForPositiveRates)
{
    SurgeStage surge;
    surge.prepareToPlay (48000.0, 64, 2);
    surge.setDurationSeconds (0.002);
    EXPECT_NEAR (surge.getStep(), 1.0 / 96.0, 1e-15);
    surge.prepareToPlay (0.0, 64, 2);
    EXPECT_NEAR (surge.getStep(), 1.0 / 96.0, 1e-15);
}

// ---- Auto squash and restore -------------------------------------------------------------------

namespace
{
struct AutoLevelFixture : ::testing::Test
{
    dsp_core::AutoLevelState state;
    AutoSquashStage squash { state };
    AutoRestoreStage restore { state };

    void prepare (double rate, int block, bool enabled)
    {
        state.enabled = enabled;
        squash.prepareToPlay (rate, block, 2);
        restore.prepareToPlay (rate, block, 2);
    }
};
} // namespace

TEST_F (AutoLevelFixture, QuietSignalIsBroughtToTheTargetLevel)
{
    struct Case
    {
        double amplitude, target, expectedGain;
    };
    const Case cases[] { { 0.09, 0.9, 10.0 }, { 0.5, 0.9, 1.8 }, { 0.002, 0.9, 100.0 /* bounded */ }, { 2.0, 0.5, 0.25 } };

    for (const auto& c : cases)
    {
        state.targetLevel = c.target;
        prepare (48000.0, 4800, true);
        for (int block = 0; block < 5; ++block)
        {
            auto buffer = makeConstant (2, 4800, c.amplitude);
            squash.process (buffer);
            if (block == 4)
            {
                EXPECT_NEAR (state.envelope, c.amplitude, c.amplitude * 1e-3) << c.amplitude;
                EXPECT_NEAR (state.gainBuffer.getSample (0, 4799), c.expectedGain, c.expectedGain * 1e-3) << c.amplitude;
                EXPECT_NEAR (buffer.getSample (1, 4799), c.amplitude * c.expectedGain, 1e-3) << c.amplitude;
            }
        }
    }
}

TEST_F (AutoLevelFixture, SquashThenRestoreIsTheIdentity)
{
    for (bool enabled : { true, false })
    {
        prepare (48000.0, 512, enabled);
        for (int block = 0; block < 20; ++block)
        {
            // Loudness jumps every few blocks so gains both rise and fall.
            auto buffer = makeNoise (2, 512, block % 3 == 0 ? 0.8 : 0.02, block + 1);
            const auto original = buffer;
            squash.process (buffer);
            restore.process (buffer);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_NEAR (buffer.getSample (c, i), original.getSample (c, i), 1e-12 * (1.0 + std::abs (original.getSample (c, i))))
                        << "block " << block;
        }
    }
}

TEST_F (AutoLevelFixture, BelowThresholdTheGainIsOne)
{
    prepare (48000.0, 4800, true);
    auto buffer = makeConstant (2, 4800, 0.0009);
    squash.process (buffer);
    EXPECT_EQ (buffer.getSample (0, 4799), 0.0009);
    EXPECT_EQ (state.gainBuffer.getSample (0, 4799), 1.0);
}

TEST_F (AutoLevelFixture, SwitchingOnFadesInOverTwentyMilliseconds)
{
    prepare (48000.0, 2000, false);
    EXPECT_EQ (state.enableRampSamples, 960);
    EXPECT_EQ (state.holdSamples, 1920);

    auto settle = makeConstant (2, 2000, 0.09);
    squash.process (settle);
    EXPECT_EQ (settle.getSample (0, 1999), 0.09); // off: untouched

    state.enabled = true;
    auto buffer = makeConstant (2, 480, 0.09);
    squash.process (buffer);
    EXPECT_NEAR (state.enableRamp, 0.5, 1e-12);
    auto rest = makeConstant (2, 480, 0.09);
    squash.process (rest);
    EXPECT_NEAR (state.enableRamp, 1.0, 1e-12);
}

TEST_F (AutoLevelFixture, NonFiniteSamplesDoNotStickTheEnvelope)
{
    prepare (48000.0, 4800, true);
    auto bad = makeConstant (2, 4800, 0.09);
    bad.setSample (0, 100, std::numeric_limits<double>::infinity());
    bad.setSample (1, 200, std::numeric_limits<double>::quiet_NaN());
    squash.process (bad);
    EXPECT_TRUE (std::isfinite (state.envelope));

    auto buffer = makeConstant (2, 4800, 0.09);
    squash.process (buffer);
    EXPECT_NEAR (state.gainBuffer.getSample (0, 4799), 10.0, 0.01);
}

namespace
{
// The squash as a plain loop, sample by sample: envelope with attack, hold and release, gain
// toward the target, enable ramp, rising gain smoothed. The stage must equal it exactly, on and
// off: switched off it skips the gain but must keep following the envelope.
struct ReferenceSquash
{
    const dsp_core::AutoLevelState& settings;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> target;
    double envelope = 0.0, enableRamp = 0.0, smoothedGain = 1.0;
    int holdCounter = 0;

    void process (juce::AudioBuffer<double>& buffer, std::vector<double>& gains)
    {
        const auto& s = settings;
        target.setTargetValue (s.targetLevel);
        const double e = s.enabled ? 1.0 : 0.0;
        gains.assign (static_cast<size_t> (buffer.getNumSamples()), 0.0);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = target.getNextValue();
            double peak = 0.0;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                if (const double m = std::abs (buffer.getSample (c, i)); m > peak && std::isfinite (m))
                    peak = m;
            if (peak > envelope)
            {
                envelope += (peak - envelope) * s.attackCoeff;
                holdCounter = s.holdSamples;
            }
            else if (holdCounter > 0)
                --holdCounter;
            else
                envelope += (peak - envelope) * s.releaseCoeff;

            double gain = envelope > s.threshold ? std::max (1.0 / s.maxGain, std::min (s.maxGain, t / envelope)) : 1.0;
            const double step = 1.0 / s.enableRampSamples;
            enableRamp = enableRamp < e ? std::min (enableRamp + step, e) : std::max (enableRamp - step, e);
            gain = (gain - 1.0) * enableRamp + 1.0;
            smoothedGain = gain >= smoothedGain ? smoothedGain + (gain - smoothedGain) * s.gainSmoothingCoeff : gain;
            gains[static_cast<size_t> (i)] = smoothedGain;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, buffer.getSample (c, i) * smoothedGain);
        }
        if (envelope < 1.0e-30)
            envelope = 0.0;
    }
};
} // namespace

TEST_F (AutoLevelFixture, SquashEqualsThePlainLoopSwitchedOffAndOn)
{
    prepare (768000.0, 8192, false);
    ReferenceSquash reference { state, {}, 0.0, 0.0, 1.0, 0 };
    reference.target.reset (768000.0, AutoSquashStage::targetRampSeconds);
    reference.target.setCurrentAndTargetValue (state.targetLevel);

    // Off for a while (loud, then quiet), on, off again while the signal changes level.
    const bool enabledPerBlock[] { false, false, false, true, true, true, false, false, false, false, true };
    std::vector<double> gains;
    for (int block = 0; block < static_cast<int> (std::size (enabledPerBlock)); ++block)
    {
        state.enabled = enabledPerBlock[block];
        auto buffer = makeNoise (2, 8192, block < 2 ? 0.8 : 0.05 * (1 + block % 3), block + 3);
        buffer.setSample (1, 77, std::numeric_limits<double>::quiet_NaN());
        auto expected = buffer;
        const auto input = buffer;

        squash.process (buffer);
        reference.process (expected, gains);
        for (int i = 0; i < 8192; ++i)
        {
            ASSERT_EQ (state.gainBuffer.getSample (0, i), gains[static_cast<size_t> (i)]) << "block " << block << ", sample " << i;
            ASSERT_EQ (buffer.getSample (0, i), expected.getSample (0, i)) << "block " << block << ", sample " << i;
        }
        EXPECT_EQ (state.envelope, reference.envelope) << "block " << block;
        EXPECT_EQ (state.holdCounter, reference.holdCounter) << "block " << block;

        restore.process (buffer);
        for (int i = 0; i < 8192; ++i)
            ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i), 1e-12 * (1.0 + std::abs (input.getSample (0, i))));
    }
}

TEST (AutoLevelStateTest, CoefficientsFallBackTo44100ForNonPositiveRates)
{
    dsp_core::AutoLevelState a, b;
    a.computeCoefficients (0.0);
    b.computeCoefficients (44100.0);
    EXPECT_EQ (a.attackCoeff, b.attackCoeff);
    EXPECT_EQ (a.releaseCoeff, b.releaseCoeff);
    EXPECT_EQ (a.holdSamples, 1764);
    EXPECT_EQ (a.enableRampSamples, 882);
    EXPECT_EQ (a.sampleRate, 0.0);
    EXPECT_NEAR (b.attackCoeff, 1.0 - std::exp (-1.0 / (44100.0 * 0.0005)), 1e-15);
}
