#include "dsp_core/AudioInputFifo.h"
#include "dsp_core/AutoLevelState.h"
#include "dsp_core/SeamlessTransferFunction.h"
#include "dsp_core/audio_pipeline/LinearSmoother.h"
#include "dsp_core/audio_pipeline/OversamplingWrapper.h"
#include "dsp_core/audio_pipeline/ProcessorChain.h"

#include "PipelineTestHelpers.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace oversampling_change_test_cases {

using namespace dsp_core::audio_pipeline;
using namespace pipeline_test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 128;
constexpr int changeBlock = 4; // the block whose start takes up the factor change
constexpr int numBlocks = 12;  // room for a longer delay's glide before the switch

// The processor's chain with what it is built over, prepared and reset as the processor does.
struct ChainRun
{
    std::unique_ptr<dsp_core::SeamlessTransferFunction> transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    dsp_core::AutoLevelState autoLevel;
    dsp_core::AudioInputFifo fifo;
    std::array<ModulatorOutput, 2> modulatorValues {};
    ProcessorChain chain = buildProcessorChain ({ *transferFunction, autoLevel, fifo, &modulatorValues[0], &modulatorValues[1] });

    explicit ChainRun (int factorIndex)
    {
        publishCurve ([] (double x) { return x; });
        transferFunction->tables.settle();
        fifo.prepare (2);
        chain.hysteresis->setEnabled (false);
        chain.oversampling->setFactorIndex (factorIndex);
        chain.root->prepareToPlay (rate, blockSize, 2);
    }

    void publishCurve (const std::function<double (double)>& curve)
    {
        std::vector<double> samples (dsp_core::TransferTable::tableSize);
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = curve (2.0 * static_cast<double> (k) / static_cast<double> (samples.size() - 1) - 1.0);
        transferFunction->tables.publish (samples.data(), static_cast<int> (samples.size()), 1, false);
    }

    // What the processor writes before every block; `settle` jumps everything to it, as the
    // processor's prepare does with a reset.
    void write (int block, const std::function<void (ChainRun&, int)>& settings, bool settle = false)
    {
        chain.inputGain->setGainLinear (1.0);
        chain.outputGain->setGainLinear (1.0);
        chain.dryWet->setMix (1.0);
        chain.hysteresis->setEnabled (false);
        autoLevel.targetLevel = 0.5;
        settings (*this, block);
        if (settle)
            chain.root->reset();
    }

    void process (int block, double amplitude)
    {
        auto buffer = makeSine (2, blockSize, amplitude, 100.0, rate, block * blockSize);
        chain.root->process (buffer);
    }
};

using Settings = std::function<void (ChainRun&, int block)>;
using Probe = std::function<double (ChainRun&)>;

struct Case
{
    const char* name;
    Settings settings;
    std::function<double (int block)> amplitude;
    Probe probe;
    double tolerance;
};

void setLfo (ChainRun& run, int shape, double hz)
{
    auto& lfo = run.chain.modulator1->getLfo();
    run.chain.modulator1->setType (ModulatorSlotStage::lfoType);
    lfo.active = true;
    lfo.shape = shape;
    lfo.rateHz = hz;
}

void setEnvelope (ChainRun& run, double attackSeconds)
{
    auto& envelope = run.chain.modulator2->getEnvelope();
    run.chain.modulator2->setType (ModulatorSlotStage::envelopeType);
    envelope.active = true;
    envelope.attackSeconds = attackSeconds;
    envelope.computeCoefficients();
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all {
        { "lfo output (saw: its phase)",
          [] (ChainRun& run, int) { setLfo (run, LfoStage::saw, 7.0); },
          [] (int) { return 0.5; },
          [] (ChainRun& run) { return run.modulatorValues[0].load(); },
          1.0e-9 },
        { "envelope level while attacking (dB)",
          [] (ChainRun& run, int) { setEnvelope (run, 0.05); },
          [] (int) { return 0.5; },
          [] (ChainRun& run) { return run.chain.modulator2->getEnvelope().getLevelDb(); },
          0.01 },
        { "input gain mid-ramp",
          [] (ChainRun& run, int block) { run.chain.inputGain->setGainLinear (block >= changeBlock - 1 ? 0.25 : 1.0); },
          [] (int) { return 0.5; },
          [] (ChainRun& run) { return run.chain.inputGain->getCurrentGain(); },
          1.0e-3 },
        { "mix mid-ramp",
          [] (ChainRun& run, int block) { run.chain.dryWet->setMix (block >= changeBlock - 1 ? 0.2 : 1.0); },
          [] (int) { return 0.5; },
          [] (ChainRun& run) { return run.chain.dryWet->getCurrentMix(); },
          1.0e-3 },
        { "auto-level envelope holding after a loud start",
          [] (ChainRun& run, int) { run.autoLevel.enabled = true; },
          [] (int block) { return block == 0 ? 0.8 : 0.05; },
          [] (ChainRun& run) { return run.autoLevel.envelope; },
          1.0e-3 },
        { "hysteresis switch-on transition (state + fraction done)",
          [] (ChainRun& run, int block) { run.chain.hysteresis->setEnabled (block >= changeBlock - 1); },
          [] (int) { return 0.5; },
          [] (ChainRun& run) {
              const auto& h = *run.chain.hysteresis;
              return h.getTransitionState() + static_cast<double> (h.getTransitionCounter()) / h.getTransitionLength();
          },
          2.0e-3 },
        { "table crossfade to a new curve (fading + fraction done)",
          [] (ChainRun& run, int block) {
              if (block == changeBlock) // taken in that block, before or in its first pass
                  run.publishCurve ([] (double x) { return std::tanh (2.0 * x); });
          },
          [] (int) { return 0.5; },
          [] (ChainRun& run) {
              const auto& tables = run.transferFunction->tables;
              return tables.isFading() ? 1.0 + static_cast<double> (tables.getFadeCounter()) / tables.getFadeLength() : 0.0;
          },
          2.0e-3 },
        { "hysteresis reversibility ramp",
          [] (ChainRun& run, int block) {
              run.chain.hysteresis->setEnabled (true);
              run.chain.hysteresis->setReversibilityTarget (block >= changeBlock - 1 ? 0.9 : 0.17);
          },
          [] (int) { return 0.5; },
          [] (ChainRun& run) { return run.chain.hysteresis->getModel (0).getReversibility(); },
          1.0e-3 },
    };
    return all;
}

struct FactorChange
{
    int from, to;
};
constexpr FactorChange factorChanges[] { { 0, 2 }, { 3, 1 } };
} // namespace

// In the block of a change the chain runs at both factors plus a warm-up; what follows the host's
// time must still move on by one block, as it does when the factor stays.
TEST (OversamplingChangeTest, HostTimeStateMovesOnOnceInTheBlockOfAChange)
{
    for (const auto& c : cases())
        for (const auto& change : factorChanges)
        {
            SCOPED_TRACE (testing::Message() << c.name << ", factor index " << change.from << " -> " << change.to);
            ChainRun changed (change.from), steady (change.from);
            for (auto* run : { &changed, &steady })
                run->write (0, c.settings, true);

            for (int block = 0; block < numBlocks; ++block)
            {
                if (block == changeBlock)
                    changed.chain.oversampling->setFactorIndex (change.to);
                for (auto* run : { &changed, &steady })
                {
                    run->write (block, c.settings);
                    run->process (block, c.amplitude (block));
                }
                if (block >= changeBlock)
                    EXPECT_NEAR (c.probe (changed), c.probe (steady), c.tolerance) << "after block " << block;
            }
        }
}

// The meter's FIFO hears every sample once, at the rate the chain runs it: the passes of a change
// that are thrown away write nothing.
TEST (OversamplingChangeTest, MeterFifoReceivesEachBlockOnce)
{
    for (const auto& change : factorChanges)
    {
        SCOPED_TRACE (testing::Message() << "factor index " << change.from << " -> " << change.to);
        ChainRun changed (change.from), steady (change.to);
        const Settings none = [] (ChainRun&, int) {};
        changed.write (0, none, true);
        steady.write (0, none, true);

        int expected = 0;
        bool switched = false;
        for (int block = 0; block < numBlocks; ++block)
        {
            if (block == changeBlock)
                changed.chain.oversampling->setFactorIndex (change.to);
            const int activeBefore = changed.chain.oversampling->getActiveFactorIndex();
            changed.write (block, none);
            changed.process (block, 0.5);
            const int activeAfter = changed.chain.oversampling->getActiveFactorIndex();

            // What it wrote in the block of the switch is what a chain at the new factor writes.
            if (! switched)
                steady.process (block, 0.5);
            if (! switched && activeAfter != activeBefore)
            {
                // The switch may fall inside the block: each sample counts once, at the factor
                // that ran it, the old one's first.
                switched = true;
                const int written = changed.fifo.getNumPending() - expected;
                const int perOldSample = (1 << activeBefore) - (1 << activeAfter);
                const int oldSamples = (written - (blockSize << activeAfter)) / perOldSample;
                EXPECT_TRUE (oldSamples >= 0 && oldSamples < blockSize) << oldSamples;
                EXPECT_EQ (written, (oldSamples << activeBefore) + ((blockSize - oldSamples) << activeAfter));
                EXPECT_NEAR (changed.fifo.readPeak(), steady.fifo.readPeak(), 0.02);
                expected = 0;
            }
            else
                expected += blockSize << activeAfter;
        }
        EXPECT_TRUE (switched);
        EXPECT_EQ (changed.fifo.getNumPending(), expected);
    }
}

// The chain's smoothers must sound as JUCE's did, and keep a ramp's remaining time at a new rate.
TEST (LinearSmootherTest, StepsAsJuceAndResumesARampAtAnotherRate)
{
    LinearSmoother ours;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> juces;
    ours.reset (rate, 0.001);
    juces.reset (rate, 0.001);
    for (const double target : { 1.0, 0.25, 0.25, -2.0 })
    {
        ours.setTargetValue (target);
        juces.setTargetValue (target);
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ (ours.getNextValue(), juces.getNextValue()) << target << " step " << i;
    }

    // 48 steps at 48 kHz; 12 taken, 36 left: at four times the rate, 144 steps.
    ours.setTargetValue (1.0);
    for (int i = 0; i < 12; ++i)
        ours.getNextValue();
    LinearSmoother resumed;
    resumed.reset (4.0 * rate, 0.001);
    resumed.resumeFrom (ours);
    EXPECT_DOUBLE_EQ (resumed.getCurrentValue(), ours.getCurrentValue());
    for (int i = 0; i < 143; ++i)
        resumed.getNextValue();
    EXPECT_TRUE (resumed.isSmoothing());
    EXPECT_DOUBLE_EQ (resumed.getNextValue(), 1.0);
    EXPECT_FALSE (resumed.isSmoothing());
}

// Stretches of a ramp against its steps: each case sets its targets one after another (the last
// again for later stretches) and takes the stretches after each.
struct RampStretches
{
    const char* name;
    std::vector<double> targets;
    std::vector<int> stretches;
};

// 0.001 s at 48 kHz: 48 steps a ramp.
std::vector<RampStretches> rampStretchCases()
{
    return {
        { "still", { 0.5 }, { 0, 64, 7 } },
        { "ending inside a stretch", { 0.3 }, { 40, 64, 64 } },
        { "ending on a stretch's last value", { 0.3 }, { 20, 28, 5 } },
        { "ending one short of a stretch", { 0.3 }, { 47, 1, 1, 3 } },
        { "one value at a time", { -2.0 }, std::vector<int> (60, 1) },
        { "new targets mid-ramp", { 0.7, 0.1, 0.1, 3.0 }, { 13, 30, 1, 64 } },
    };
}

// Runs each case on a smoother under test and one stepped value by value, from 0.25: before each
// stretch both take the case's next target, `takeStretch` takes the stretch from the one under
// test (checking what it gives) while the stepped one steps through it; after each stretch, and
// stepping on after the last, both must stand alike to the bit.
using TakeStretch = std::function<void (LinearSmoother& tested, LinearSmoother& stepped, int length, const std::string& where)>;
void compareStretches (const std::vector<RampStretches>& cases, double sampleRate, double seconds, const TakeStretch& takeStretch)
{
    for (const auto& c : cases)
    {
        LinearSmoother tested (0.25), stepped (0.25);
        tested.reset (sampleRate, seconds);
        stepped.reset (sampleRate, seconds);
        for (size_t k = 0; k < c.stretches.size(); ++k)
        {
            const double target = c.targets[std::min (k, c.targets.size() - 1)];
            tested.setTargetValue (target);
            stepped.setTargetValue (target);
            const auto where = std::string (c.name) + ", stretch " + std::to_string (k);
            takeStretch (tested, stepped, c.stretches[k], where);
            ASSERT_EQ (tested.getCurrentValue(), stepped.getCurrentValue()) << where;
            ASSERT_EQ (tested.isSmoothing(), stepped.isSmoothing()) << where;
        }
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ (tested.getNextValue(), stepped.getNextValue()) << c.name << ", stepping on " << i;
    }
}

// Stages take a ramp's values a stretch at a time: the same values, to the bit, and the same
// state after, wherever a stretch ends against the ramp (before its last step, on it, past it).
TEST (LinearSmootherTest, FilledValuesAreTheSteppedOnesToTheBit)
{
    compareStretches (rampStretchCases(), rate, 0.001, [] (LinearSmoother& filled, LinearSmoother& stepped, int length, const std::string& where)
    {
        std::vector<double> values ((size_t) length + 1, -99.0);
        filled.fillNextValues (values.data(), length);
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (values[(size_t) i], stepped.getNextValue()) << where << ", value " << i;
        EXPECT_EQ (values.back(), -99.0) << where << ": wrote past the stretch";
    });
}

// A stage switched off skips its moving target's stretches: it must stand where stepping would
// have left it, to the bit, or switching the stage on would start from another value. Also a
// long ramp at an oversampled rate, skipped a block at a time while its target keeps moving,
// where the steps' rounding adds up.
TEST (LinearSmootherTest, SkippedStretchesLeaveTheSteppedState)
{
    const TakeStretch skip = [] (LinearSmoother& skipped, LinearSmoother& stepped, int length, const std::string&)
    {
        skipped.skip (length);
        for (int i = 0; i < length; ++i)
            stepped.getNextValue();
    };
    auto cases = rampStretchCases();
    cases.push_back ({ "skipping nothing mid-ramp", { 0.9 }, { 10, 0, 0, 5 } });
    compareStretches (cases, rate, 0.001, skip);

    RampStretches moving { "a long ramp, its target moving at every block", {}, std::vector<int> (40, 512) };
    for (int block = 0; block < 40; ++block)
        moving.targets.push_back (0.1 + 0.01 * block);
    compareStretches ({ moving }, 16.0 * rate, 0.05, skip);
}

} // namespace oversampling_change_test_cases
