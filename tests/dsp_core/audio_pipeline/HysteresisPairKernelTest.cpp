/*
 * Runs the vector and the scalar form of the hysteresis model side by side at three levels: one
 * stage under a scripted run of blocks, the bare per-sample kernel call, and the whole processor
 * chain. Curves are sampled into a table and published before anything is processed. Signals are
 * pure functions of channel, index and rate, so both sides get identical input without sharing a
 * generator. The stage and chain tests give each side its own transfer function, so table fades
 * advance separately; the kernel test shares one settled table. Each comparison keeps the largest
 * absolute difference and holds it to a tolerance.
 */
#include "dsp_core/AudioInputFifo.h"
#include "dsp_core/AutoLevelState.h"
#include "dsp_core/SeamlessTransferFunction.h"
#include "dsp_core/audio_pipeline/HysteresisPairKernel.h"
#include "dsp_core/audio_pipeline/HysteresisStage.h"
#include "dsp_core/audio_pipeline/ProcessorChain.h"

#include "PipelineTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace dsp_core::audio_pipeline;
using namespace pipeline_test;

// The stage's vector kernel against the plain scalar models, on the same input: equal within
// rounding through every path the stage takes (transitions, a table crossfade, the ends of the
// table, the soft-clip knee, non-finite input, a reversibility ramp).

namespace
{
using Curve = std::function<double (double)>;
using Signal = std::function<double (int channel, int index, double rate)>;

// One row of the stage comparison; the rate is the one the stage itself runs at, so an oversampled
// case gives the raised rate directly.
struct KernelCase
{
    const char* name;
    Curve curve;
    dsp_core::ExtrapolationMode mode;
    bool softClip;
    Signal signal;
    double rate;
};

constexpr double twoPi = 6.283185307179586;

// Index 0 lands on -1 and index 16383 on +1. No index lands on 0: its neighbours 8191 and 8192 sit
// at -1/16383 and +1/16383.
std::vector<double> sampleCurve (const Curve& curve)
{
    std::vector<double> samples (dsp_core::TransferTable::tableSize);
    for (int k = 0; k < dsp_core::TransferTable::tableSize; ++k)
        samples[static_cast<size_t> (k)] = curve (2.0 * k / 16383.0 - 1.0);
    return samples;
}

// One stage with its own transfer function, fed a fixed script of blocks.
struct ScriptedStage
{
    std::unique_ptr<dsp_core::SeamlessTransferFunction> transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    // Must stay below transferFunction: members are initialised in declaration order, and this
    // initialiser dereferences the pointer.
    HysteresisStage stage { *transferFunction };

    void publish (const KernelCase& c, const Curve& curve)
    {
        const auto samples = sampleCurve (curve);
        transferFunction->tables.publish (samples.data(), static_cast<int> (samples.size()), static_cast<int> (c.mode), c.softClip);
    }

    // Returns the output interleaved, channel 0 then channel 1 for each sample. The script depends
    // only on the case, so entry n of a vector run and of a reference run belong to the same
    // sample and channel.
    std::vector<double> run (const KernelCase& c, bool reference)
    {
        stage.setUsesReferenceModels (reference);
        publish (c, c.curve);
        // Switched on before prepareToPlay, so the script opens with the model already running
        // instead of a warm-up.
        stage.setEnabled (true);
        stage.setReversibilityTarget (0.3);
        stage.setMakeupGainTarget (1.2);
        stage.prepareToPlay (c.rate, 4096, 2);

        std::vector<double> output;
        int position = 0;
        // Advances position by the block length, so the signal runs on without a phase jump. The
        // optional hook changes the input just before the stage sees it.
        const auto block = [&] (int length, const std::function<void (juce::AudioBuffer<double>&)>& before = {}) {
            auto buffer = makeBuffer (2, length, [&] (int channel, int i) { return c.signal (channel, position + i, c.rate); });
            if (before)
                before (buffer);
            stage.process (buffer);
            for (int i = 0; i < length; ++i)
                for (int channel = 0; channel < 2; ++channel)
                    output.push_back (buffer.getSample (channel, i));
            position += length;
        };

        // Read after prepareToPlay because it follows the rate: 25 ms is 1200 samples at 48 kHz
        // and 19200 at 768 kHz. The switching blocks below scale with it, so they reach the same
        // states at every rate.
        const int transition = stage.getTransitionLength();
        block (3000);
        stage.setReversibilityTarget (0.8); // ramps over 10 ms
        // At 48 kHz the ramp takes 480 samples and ends inside this block; at 768 kHz it takes
        // 7680 and is still moving when the next table arrives.
        block (1000);
        publish (c, [&c] (double x) { return 0.7 * c.curve (x) + 0.3 * x; }); // crossfades in
        // The table fade lasts 5 ms, 240 samples at 48 kHz but 3840 at 768 kHz, where it is still
        // running when the non-finite samples come.
        block (777);
        // Only one channel is hit at a time, so one model of the pair restarts from rest while the
        // other has to carry on undisturbed.
        block (300, [] (auto& buffer) { buffer.setSample (1, 17, std::numeric_limits<double>::quiet_NaN()); });
        block (300, [] (auto& buffer) { buffer.setSample (0, 5, std::numeric_limits<double>::infinity()); });
        stage.setEnabled (false);
        // Stops half way through the fade out, so switching on again finds a transition still
        // running.
        block (transition / 2);
        stage.setEnabled (true);
        // At 48 kHz the remaining 600 samples of the fade out, 1200 of warm-up and 1200 of fade in
        // take 3000 of the 4100 samples, which leaves 1100 for the model alone.
        block (3 * transition + 500); // fade in, fade out, warm-up and fade in again, then the model
        return output;
    }
};

// b must be at least as long as a, since only the length of a is checked; callers compare the
// sizes first.
double largestDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

const Curve driveCurve = [] (double x) { return std::tanh (2.5 * x); };
// Turns back before both ends and is not symmetric, about 0.95 at +1 and -0.55 at -1, so the
// table's edges have a slope and differ from each other.
const Curve foldCurve = [] (double x) { return std::sin (2.3 * x) + 0.2 * x * x; };

// The phase offset of one radian per channel keeps the two channels on different values, so a
// mix-up between them would show.
const Signal sine110 = [] (int channel, int i, double rate) { return 0.8 * std::sin (twoPi * 110.0 * i / rate + channel); };
const Signal drivenSine = [] (int channel, int i, double rate) { return 1.2 * std::sin (twoPi * 300.0 * i / rate + 0.5 * channel); };
// The 7 Hz envelope swings the 220 Hz part between 0.1 and 1.1; with the 1370 Hz part the sum can
// reach 1.25, so quiet and overdriven stretches alternate.
const Signal oversampledMix = [] (int channel, int i, double rate) {
    const double t = i / rate;
    return (0.6 + 0.5 * std::sin (twoPi * 7.0 * t)) * std::sin (twoPi * 220.0 * t + channel) + 0.15 * std::sin (twoPi * 1370.0 * t);
};
const Signal noise = [] (int channel, int i, double) {
    // Deterministic, different per channel, reaching beyond the table.
    const auto hash = static_cast<std::uint32_t> ((i + 1) * 2654435761u ^ static_cast<std::uint32_t> (channel * 40503));
    // The remainder runs from 0 to 100002, which maps to -1 up to just below +1 before the scaling
    // to 1.6.
    return 1.6 * (static_cast<double> (hash % 100003) / 50001.5 - 1.0);
};
const Signal silence = [] (int, int, double) { return 0.0; };
} // namespace

TEST (HysteresisPairKernelTest, StageMatchesTheScalarModelsThroughEveryPath)
{
    using Mode = dsp_core::ExtrapolationMode;
    const KernelCase cases[] {
        { "sine, clamp", driveCurve, Mode::Clamp, false, sine110, 48000.0 },
        { "driven sine, clamp", driveCurve, Mode::Clamp, false, drivenSine, 48000.0 },
        { "driven sine, soft clip", driveCurve, Mode::Clamp, true, drivenSine, 48000.0 },
        { "driven sine, linear", foldCurve, Mode::Linear, false, drivenSine, 96000.0 },
        { "driven sine, mirror", foldCurve, Mode::Mirror, false, drivenSine, 48000.0 },
        { "noise, clamp", driveCurve, Mode::Clamp, false, noise, 48000.0 },
        { "noise, linear", foldCurve, Mode::Linear, true, noise, 192000.0 },
        { "16x mix, clamp", driveCurve, Mode::Clamp, false, oversampledMix, 768000.0 },
        { "16x mix, soft clip", foldCurve, Mode::Clamp, true, oversampledMix, 768000.0 },
        { "silence", driveCurve, Mode::Clamp, false, silence, 768000.0 },
    };

    for (const auto& c : cases)
    {
        ScriptedStage vectorised, reference;
        const auto fast = vectorised.run (c, false);
        const auto plain = reference.run (c, true);
        // Has to stop the test here, because the comparison below indexes both vectors by the
        // length of the first.
        ASSERT_EQ (fast.size(), plain.size());
        EXPECT_LE (largestDifference (fast, plain), 1e-9) << c.name;

        // The magnetisation feeds the samples still to come, so the state left at the end must
        // agree as well as the output so far.
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_NEAR (vectorised.stage.getModel (channel).getMagnetisation(),
                         reference.stage.getModel (channel).getMagnetisation(), 1e-9) << c.name;
    }
}

TEST (HysteresisPairKernelTest, KernelFollowsTheReferenceSampleBySampleFromAnyState)
{
    // Straight through the kernel and processPair, with the same models. A curve with a steep
    // section and a flat one brings up the guards and both kappa cases; a cliff of +-12 steeper
    // than the reversible part can follow (at c 0.98) throws M far from the curve, where pin
    // turns against the motion and M reaches saturation.
    const struct
    {
        const char* name;
        // The first curve joins its flat part without a step, since 6.0 * 0.2 is the 1.2 used
        // beyond it; only the slope jumps there.
        Curve curve;
        double reversibility;
        double tolerance; // rounding grows with the curve's slope
    } cases[] {
        { "steep, then flat", [] (double x) { return x < 0.2 ? std::tanh (6.0 * x) : std::tanh (1.2) + 0.0 * x; }, 0.05, 1e-9 },
        { "cliff", [] (double x) { return 12.0 * std::tanh (200.0 * x); }, 0.98, 1e-7 },
    };

    for (const auto& c : cases)
    {
        auto transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
        const auto samples = sampleCurve (c.curve);
        transferFunction->tables.publish (samples.data(), static_cast<int> (samples.size()), 0, false);
        auto& tables = transferFunction->tables;
        // No stage runs here to take the new table and step its fade, so both are done by hand
        // before either side reads the curve.
        tables.acquireLatestTable();
        while (tables.isFading())
            tables.advanceFade();

        std::array<HysteresisModel, 2> fast, plain;
        for (auto* pair : { &fast, &plain })
            for (auto& model : *pair)
            {
                // Set before prepare, which jumps the reversibility to its target; set afterwards
                // it would ramp.
                model.setReversibilityTarget (c.reversibility);
                model.prepare (384000.0);
            }

        const HysteresisPairKernel kernel { tables };
        double largest = 0.0;
        for (int i = 0; i < 20000; ++i)
        {
            // The integer division holds each noise value for seven samples, so one field jumps
            // and then stands still. The other moves smoothly: 110 Hz at 9600 Hz repeats about
            // every 87 samples.
            double a = noise (0, i / 7, 384000.0) * 0.8, b = sine110 (1, i, 9600.0);
            // Both calls write their results over their arguments, so each needs its own copy of
            // the input.
            double ra = a, rb = b;
            kernel.process (fast[0], fast[1], a, b);
            HysteresisModel::processPair (TransferCurve { tables }, plain[0], plain[1], ra, rb);
            largest = std::max ({ largest, std::abs (a - ra), std::abs (b - rb) });
        }
        EXPECT_LE (largest, c.tolerance) << c.name;
        // Guards against an empty pass, where both sides stay at rest and agree on nothing.
        EXPECT_NE (fast[0].getMagnetisation(), 0.0) << c.name;
    }
}

namespace
{
// The processor's chain with hysteresis on, at one oversampling factor, with its models either in
// the vector kernel or in the plain scalar form.
struct ChainWithHysteresis
{
    std::unique_ptr<dsp_core::SeamlessTransferFunction> transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    dsp_core::AutoLevelState autoLevel;
    dsp_core::AudioInputFifo fifo;
    std::array<dsp_core::audio_pipeline::ModulatorOutput, 2> modulatorValues {};
    // Built from the members above, so it has to be declared after them: they then exist before it
    // and are destroyed after it.
    ProcessorChain chain = buildProcessorChain ({ *transferFunction, autoLevel, fifo, &modulatorValues[0], &modulatorValues[1] });

    ChainWithHysteresis (int factorIndex, bool referenceModels)
    {
        const auto samples = sampleCurve (driveCurve);
        transferFunction->tables.publish (samples.data(), static_cast<int> (samples.size()), 0, false);
        fifo.prepare (2);
        chain.oversampling->setFactorIndex (factorIndex);
        chain.inputGain->setGainLinear (1.0);
        chain.outputGain->setGainLinear (1.0);
        chain.hysteresis->setUsesReferenceModels (referenceModels);
        chain.hysteresis->setEnabled (true);
        // A width of 0.4 gives 0.98 - 0.372 = 0.608.
        chain.hysteresis->setReversibilityTarget (0.98 - 0.93 * 0.4);
        chain.hysteresis->setMakeupGainTarget (1.126);
        chain.root->prepareToPlay (48000.0, 512, 2);
    }
};
} // namespace

TEST (HysteresisPairKernelTest, ChainStaysWithinAMillionthOfTheScalarModelAtEveryFactor)
{
    // Sines and full-scale noise through the whole chain at 1x to 16x; halfway the width moves, so
    // the reversibility ramps while the kernel runs.
    const std::pair<const char*, Signal> signals[] {
        { "sine 110 Hz", sine110 },
        { "sine 3 kHz, full scale", [] (int channel, int i, double rate) { return std::sin (twoPi * 3000.0 * i / rate + channel); } },
        { "noise, full scale", [] (int channel, int i, double rate) { return noise (channel, i, rate) / 1.6; } },
    };

    for (int factorIndex = 0; factorIndex <= 4; ++factorIndex)
        for (const auto& [name, signal] : signals)
        {
            ChainWithHysteresis fast (factorIndex, false), plain (factorIndex, true);
            double largest = 0.0;
            for (int block = 0; block < 6; ++block)
            {
                // The target drops from 0.608 to 0.143 on both chains at the same block boundary.
                // A 10 ms ramp is 480 host samples, so it fits in this block of 512.
                if (block == 3)
                    for (auto* c : { &fast, &plain })
                        c->chain.hysteresis->setReversibilityTarget (0.98 - 0.93 * 0.9);

                // Called twice per block because each chain processes its buffer in place; the
                // index block * 512 + i keeps the signal continuous between blocks.
                const auto make = [&] { return makeBuffer (2, 512, [&] (int channel, int i) { return signal (channel, block * 512 + i, 48000.0); }); };
                auto a = make(), b = make();
                fast.chain.root->process (a);
                plain.chain.root->process (b);
                for (int channel = 0; channel < 2; ++channel)
                    for (int i = 0; i < 512; ++i)
                        largest = std::max (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
            }
            EXPECT_LE (largest, 1e-6) << name << " at " << (1 << factorIndex) << "x";
        }
}
