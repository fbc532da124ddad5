#include "dsp_core/SeamlessTransferFunction.h"
#include "dsp_core/audio_pipeline/HysteresisStage.h"

#include "PipelineTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

using namespace dsp_core::audio_pipeline;
using namespace pipeline_test;

namespace
{
constexpr double rate = 48000.0;

std::vector<double> tanhCurve()
{
    std::vector<double> samples (dsp_core::TransferTable::tableSize);
    for (int k = 0; k < dsp_core::TransferTable::tableSize; ++k)
        samples[static_cast<size_t> (k)] = std::tanh (2.5 * (2.0 * k / 16383.0 - 1.0));
    return samples;
}

struct HysteresisFixture : ::testing::Test
{
    std::unique_ptr<dsp_core::SeamlessTransferFunction> transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    HysteresisStage stage { *transferFunction };

    void SetUp() override
    {
        // A curved table, taken and fully faded in before the tests look at the output.
        const auto curve = tanhCurve();
        transferFunction->tables.publish (curve.data(), static_cast<int> (curve.size()), 0, false);
        stage.setEnabled (false);
        stage.setReversibilityTarget (0.3);
        stage.setMakeupGainTarget (1.0);
        stage.prepareToPlay (rate, 4096, 2);
        auto settle = makeConstant (2, 2048, 0.0);
        stage.process (settle);
        ASSERT_FALSE (transferFunction->tables.isFading());
    }

    double curveAt (double x) const { return transferFunction->tables.activeTable().evaluate (x); }

    // A model driven exactly like the stage's channel model, for comparison.
    HysteresisModel referenceModel() const
    {
        HysteresisModel model;
        auto* tf = transferFunction.get();
        model.setHooks ([tf] (double q) { return tf->evaluate (q); },
                        [tf] (double q) { return tf->tables.activeTable().evaluateSlope (q); });
        model.setReversibilityTarget (0.3);
        model.prepare (rate);
        return model;
    }
};

double smoothstepAt (int position, int length)
{
    const double u = static_cast<double> (position) / length;
    return (3.0 - 2.0 * u) * u * u;
}
} // namespace

TEST_F (HysteresisFixture, OffEqualsThePlainTransferFunction)
{
    auto buffer = makeSine (3, 512, 1.2, 300.0, rate);
    const auto input = buffer;
    stage.process (buffer);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 512; i += 37)
            EXPECT_EQ (buffer.getSample (c, i), curveAt (input.getSample (c, i)));
    EXPECT_EQ (stage.getName(), "Hysteresis");
    EXPECT_EQ (stage.getLatencySamples(), 0);
}

TEST_F (HysteresisFixture, SwitchingOnWarmsUpThenFadesInOverTwentyFiveMillisecondsEach)
{
    ASSERT_EQ (stage.getTransitionLength(), 1200);
    stage.setEnabled (true);

    auto input = makeSine (2, 4000, 0.8, 110.0, rate);
    auto buffer = input;
    // Uneven blocks: transitions must cut blocks at their exact sample.
    for (int start = 0, block = 700; start < 4000; start += block)
    {
        const int n = std::min (block, 4000 - start);
        juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), 2, start, n);
        stage.process (view);
        if (start == 0)
        {
            EXPECT_EQ (stage.getTransitionState(), HysteresisStage::warmUp);
        }
    }
    EXPECT_EQ (stage.getTransitionState(), HysteresisStage::idle);
    EXPECT_TRUE (stage.getLastEnabled());

    auto model = referenceModel();
    for (int i = 0; i < 4000; ++i)
    {
        const double x = input.getSample (0, i);
        const double y = buffer.getSample (0, i);
        if (i < 1200)
        {
            model.process (x * smoothstepAt (i, 1200)); // silent warm-up from rest
            ASSERT_EQ (y, curveAt (x)) << i;
        }
        else if (i < 2400)
        {
            const double s = smoothstepAt (i - 1200, 1200);
            ASSERT_NEAR (y, s * model.process (x) + (1.0 - s) * curveAt (x), 1e-12) << i;
        }
        else
        {
            ASSERT_NEAR (y, model.process (x), 1e-12) << i;
        }
    }
    // The model is audible: it differs from the plain curve.
    EXPECT_GT (std::abs (buffer.getSample (0, 3000) - curveAt (input.getSample (0, 3000))), 1e-3);
}

TEST_F (HysteresisFixture, TogglingDuringTransitionsFinishesTheRunningStep)
{
    struct Step
    {
        bool enabled;
        int samples;
        int stateAfter;
        int counterAfter;
        bool lastEnabledAfter;
    };
    const Step steps[] {
        { true, 1200, HysteresisStage::fadeIn, 0, true },     // warm-up done
        { true, 600, HysteresisStage::fadeIn, 600, true },    // half the fade in
        { false, 600, HysteresisStage::fadeOut, 0, true },    // fade in completes first
        { false, 1200, HysteresisStage::idle, 0, false },     // then fades out
        { true, 300, HysteresisStage::warmUp, 300, true },    // on again: warm-up
        { false, 900, HysteresisStage::fadeIn, 0, true },     // finishes the warm-up regardless
        { false, 1200, HysteresisStage::fadeOut, 0, true },   // fade in, then out
        { true, 1200, HysteresisStage::warmUp, 0, false },    // fade out done with e on: warm-up again
    };

    int index = 0;
    for (const auto& step : steps)
    {
        stage.setEnabled (step.enabled);
        auto buffer = makeSine (2, step.samples, 0.5, 200.0, rate);
        stage.process (buffer);
        EXPECT_EQ (stage.getTransitionState(), step.stateAfter) << "step " << index;
        EXPECT_EQ (stage.getTransitionCounter(), step.counterAfter) << "step " << index;
        EXPECT_EQ (stage.getLastEnabled(), step.lastEnabledAfter) << "step " << index;
        EXPECT_TRUE (allFinite (buffer));
        ++index;
    }
}

TEST_F (HysteresisFixture, FadeOutEndsOnThePlainCurve)
{
    stage.setEnabled (true);
    auto on = makeSine (2, 4800, 0.7, 150.0, rate);
    stage.process (on);
    stage.setEnabled (false);
    auto out = makeSine (2, 1200, 0.7, 150.0, rate, 4800);
    stage.process (out);
    ASSERT_EQ (stage.getTransitionState(), HysteresisStage::idle);

    auto buffer = makeSine (2, 64, 0.7, 150.0, rate, 6000);
    const auto input = buffer;
    stage.process (buffer);
    EXPECT_EQ (buffer.getSample (1, 10), curveAt (input.getSample (1, 10)));
}

TEST_F (HysteresisFixture, NonFiniteSampleGivesZeroAndRestartsTheModelFromRest)
{
    stage.setEnabled (true);
    stage.prepareToPlay (rate, 4096, 2); // on from the start: no transition
    auto warm = makeSine (2, 1000, 0.8, 100.0, rate);
    stage.process (warm);
    ASSERT_NE (stage.getModel (0).getMagnetisation(), 0.0);

    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        auto buffer = makeConstant (2, 1, 0.4);
        buffer.setSample (0, 0, bad);
        stage.process (buffer);
        EXPECT_EQ (buffer.getSample (0, 0), 0.0);
        EXPECT_EQ (stage.getModel (0).getMagnetisation(), 0.0);
        EXPECT_EQ (stage.getModel (0).getPreviousField(), 0.0);
        EXPECT_NE (stage.getModel (1).getMagnetisation(), 0.0); // the other channel runs on

        // The next sample starts from rest: same as a fresh model fed the same sample.
        auto next = makeConstant (2, 1, 0.4);
        stage.process (next);
        auto model = referenceModel();
        EXPECT_NEAR (next.getSample (0, 0), model.process (0.4), 1e-12);
    }
}

TEST_F (HysteresisFixture, ThirdChannelPassesThroughModelAndTransitionPathsUnchanged)
{
    stage.setEnabled (true);
    for (int block = 0; block < 4; ++block) // warm-up, fade in, model alone
    {
        auto buffer = makeSine (3, 1000, 0.6, 220.0, rate, block * 1000);
        const auto input = buffer;
        stage.process (buffer);
        for (int i = 0; i < 1000; i += 99)
            EXPECT_EQ (buffer.getSample (2, i), input.getSample (2, i)) << block;
    }
}

TEST_F (HysteresisFixture, MakeupGainScalesTheModelOutput)
{
    stage.setEnabled (true);
    stage.setMakeupGainTarget (1.5);
    stage.prepareToPlay (rate, 4096, 2); // gain jumps to its target
    auto buffer = makeSine (1, 100, 0.5, 300.0, rate);
    const auto input = buffer;
    stage.process (buffer);

    auto model = referenceModel();
    for (int i = 0; i < 100; ++i)
        ASSERT_NEAR (buffer.getSample (0, i), 1.5 * model.process (input.getSample (0, i)), 1e-12);
}

// A curve that maps silence to an offset: with hysteresis on, silence plays exactly what the
// plain curve plays for it, through the widest loop's make-up gain, from every start the model
// takes (a prepare, a reset, the warm-up of a switch-on, a restart after a non-finite sample),
// stereo through the vector kernel and mono through the scalar model.
TEST (HysteresisStageRestTest, SilencePlaysTheCurvesOwnLevelForSilenceFromEveryStart)
{
    struct Start
    {
        const char* name;
        std::function<void (HysteresisStage&)> begin;
    };
    const Start starts[] {
        { "prepare", [] (HysteresisStage&) {} },
        { "reset after loud material", [] (HysteresisStage& s)
          {
              auto loud = makeNoise (2, 3000, 1.5);
              s.process (loud);
              s.reset();
          } },
        { "switched on", [] (HysteresisStage& s)
          {
              s.setEnabled (false);
              s.prepareToPlay (rate, 4096, 2);
              auto quiet = makeConstant (2, 500, 0.0);
              s.process (quiet);
              s.setEnabled (true); // warm-up and fade in run over the silence below
          } },
        { "a non-finite sample", [] (HysteresisStage& s)
          {
              auto glitch = makeConstant (2, 8, 0.0);
              glitch.setSample (0, 3, std::numeric_limits<double>::quiet_NaN());
              glitch.setSample (1, 5, std::numeric_limits<double>::infinity());
              s.process (glitch);
          } },
    };

    for (const int channels : { 1, 2 })
        for (const auto& start : starts)
        {
            SCOPED_TRACE (juce::String (start.name) + ", " + juce::String (channels) + " channel(s)");
            auto transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
            std::vector<double> samples (dsp_core::TransferTable::tableSize);
            for (int k = 0; k < dsp_core::TransferTable::tableSize; ++k)
                samples[static_cast<size_t> (k)] = 0.25 + 0.6 * (2.0 * k / 16383.0 - 1.0);
            transferFunction->tables.publish (samples.data(), static_cast<int> (samples.size()), 0, false);
            transferFunction->tables.settle();
            const double silenceLevel = transferFunction->tables.activeTable().evaluate (0.0);

            HysteresisStage stage (*transferFunction);
            stage.setEnabled (true);
            stage.setReversibilityTarget (0.05);
            stage.setMakeupGainTarget (1.593);
            stage.prepareToPlay (rate, 4096, channels);
            start.begin (stage);

            auto silence = makeConstant (channels, 4 * stage.getTransitionLength(), 0.0);
            stage.process (silence);
            double largest = 0.0;
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < silence.getNumSamples(); ++i)
                    largest = std::max (largest, std::abs (silence.getSample (c, i) - silenceLevel));
            EXPECT_LT (largest, 1.0e-12) << "silence plays " << silenceLevel << " without hysteresis";
        }
}

TEST (HysteresisStageBoundTest, OutputStaysWithinTwentyFourDecibelsAfterTheMakeupGain)
{
    // A loud curve (up to 11.6) times the widest loop's make-up gain would reach 18.5: every path
    // bounds the product, not just the model's own output.
    std::vector<double> loud (dsp_core::TransferTable::tableSize);
    for (int k = 0; k < dsp_core::TransferTable::tableSize; ++k)
        loud[static_cast<size_t> (k)] = 12.0 * std::tanh (2.0 * (2.0 * k / 16383.0 - 1.0));

    const struct
    {
        const char* name;
        int channels;
        bool reference;
        bool startsOff; // through the warm-up and the fade in
    } paths[] {
        { "vector kernel", 2, false, false },
        { "scalar models", 2, true, false },
        { "one channel", 1, false, false },
        { "fade in", 2, false, true },
    };

    for (const auto& path : paths)
    {
        auto transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
        transferFunction->tables.publish (loud.data(), static_cast<int> (loud.size()), 0, false);
        HysteresisStage stage (*transferFunction);
        stage.setUsesReferenceModels (path.reference);
        stage.setEnabled (! path.startsOff);
        stage.setReversibilityTarget (0.98); // M follows the curve closely
        stage.setMakeupGainTarget (1.593);
        stage.prepareToPlay (rate, 4096, path.channels);
        stage.setEnabled (true);

        double peak = 0.0;
        for (int block = 0; block < 4; ++block)
        {
            auto buffer = makeSine (path.channels, 1000, 2.0, 100.0, rate, block * 1000);
            stage.process (buffer);
            for (int c = 0; c < path.channels; ++c)
                peak = std::max (peak, buffer.getMagnitude (c, 0, 1000));
        }
        EXPECT_EQ (peak, HysteresisModel::outputLimit) << path.name;
    }
}

TEST_F (HysteresisFixture, ProcessorPrepareStartsTheWarmUpFromRest)
{
    stage.setEnabled (true);
    stage.prepareToPlay (rate, 4096, 2);
    auto warm = makeSine (2, 500, 0.8, 100.0, rate);
    stage.process (warm);

    stage.startWarmUp();
    EXPECT_EQ (stage.getTransitionState(), HysteresisStage::warmUp);
    EXPECT_EQ (stage.getModel (1).getMagnetisation(), 0.0);
    EXPECT_FALSE (stage.getLastEnabled());

    stage.reset();
    EXPECT_EQ (stage.getTransitionState(), HysteresisStage::idle);
}

TEST_F (HysteresisFixture, PrepareSetsTheTableFadeToTheStageRate)
{
    stage.prepareToPlay (4.0 * rate, 4096, 2);
    EXPECT_EQ (transferFunction->tables.getFadeLength(), 960); // 5 ms at 192 kHz
    EXPECT_EQ (stage.getTransitionLength(), 4800);
    EXPECT_DOUBLE_EQ (stage.getModel (0).getTimeStep(), 1.0 / (4.0 * rate));
}

// ---- The model alone ---------------------------------------------------------------------------

namespace
{
// Width of the loop: the largest difference between the falling and the rising branch at the
// same field, over one steady cycle of a sine.
double loopWidth (double c)
{
    HysteresisModel model;
    model.setReversibilityTarget (c);
    model.prepare (rate);
    const int period = 480;
    std::vector<double> out (static_cast<size_t> (period));
    for (int cycle = 0; cycle < 4; ++cycle)
        for (int i = 0; i < period; ++i)
            out[static_cast<size_t> (i)] = model.process (3.0 * std::sin (2.0 * juce::MathConstants<double>::pi * i / period));

    // Rising through zero at i = 0, falling through zero at i = period / 2.
    return std::abs (out[0] - out[static_cast<size_t> (period / 2)]);
}
} // namespace

TEST (HysteresisModelTest, LowReversibilityOpensAWiderLoop)
{
    const double wide = loopWidth (0.05);
    const double mid = loopWidth (0.5);
    const double narrow = loopWidth (0.98);
    EXPECT_GT (wide, mid);
    EXPECT_GT (mid, narrow);
    EXPECT_GT (wide, 0.05);
    EXPECT_LT (narrow, 0.05);
}

TEST (HysteresisModelTest, DefaultsBeforeAndAfterPrepare)
{
    HysteresisModel model;
    EXPECT_DOUBLE_EQ (model.getTimeStep(), 1.0 / 768000.0);
    EXPECT_DOUBLE_EQ (model.getShape(), 0.25);
    EXPECT_DOUBLE_EQ (model.getPinning(), 0.47875);
    EXPECT_DOUBLE_EQ (model.getReversibility(), 0.17);

    model.setReversibilityTarget (0.9);
    model.prepare (44100.0);
    EXPECT_DOUBLE_EQ (model.getShape(), 1.0);
    EXPECT_DOUBLE_EQ (model.getPinning(), 0.4);
    EXPECT_DOUBLE_EQ (model.getReversibility(), 0.9); // jumped to its target
    EXPECT_DOUBLE_EQ (model.getTimeStep(), 1.0 / 44100.0);
}

TEST (HysteresisModelTest, RunawayCurveHoldsTheMagnetisationAtSaturationAndItComesBack)
{
    // A curve far beyond saturation drives M to the bound, not into a restart; with a sane curve
    // again M returns to it. The narrowest loop (c 0.98) is where the mean field first outweighs
    // the pinning, and a magnetisation left beyond it would otherwise stay stuck there.
    HysteresisModel model;
    model.setReversibilityTarget (0.98);
    model.prepare (rate);
    model.setHooks ([] (double) { return 1.0e6; }, [] (double) { return 0.0; });
    for (double x : { 0.5, -0.5, 0.5 })
    {
        EXPECT_EQ (model.process (x), HysteresisModel::outputLimit) << x;
        EXPECT_EQ (model.getMagnetisation(), HysteresisModel::saturationLimit) << x;
    }

    model.setUseHooks (false, false); // the Langevin function, within ±1
    double largest = 0.0;
    for (int i = 0; i < 3 * 480; ++i)
    {
        const double y = model.process (3.0 * std::sin (2.0 * juce::MathConstants<double>::pi * i / 480.0));
        if (i >= 2 * 480)
            largest = std::max (largest, std::abs (y));
    }
    EXPECT_GT (largest, 0.5);
    EXPECT_LT (largest, 1.0);

    HysteresisModel bounded;
    bounded.prepare (rate);
    bounded.setHooks ([] (double) { return 19.0; }, [] (double) { return 0.0; });
    double y = 0.0;
    for (int i = 0; i < 20000; ++i)
        y = bounded.process (1.0 + 1.0e-3 * (i % 2));
    EXPECT_LE (std::abs (y), HysteresisModel::outputLimit);
}

TEST (HysteresisModelTest, FieldCrossingAHardClipInLongStepsEndsOnTheCurveWhereverTheSamplesFall)
{
    // A loud edge at the host's rate: the field goes from -10 to 10 in steps of 0.36 across a
    // hard clip at +-1. Past the clip the curve is flat and nothing moves M, so wherever the
    // samples fall on the kink the magnetisation must arrive on the curve, not beside it; the
    // falling edge mirrors the rising one. An error here differs between edges and offsets the loop.
    const auto hardClip = [] (double q) { return HysteresisModel::CurvePoint { std::clamp (q, -1.0, 1.0), std::abs (q) < 1.0 ? 1.0 : 0.0 }; };
    for (double c : { 0.98, 0.515, 0.05 })
        for (double offset : { 0.0, 0.09, 0.18, 0.27 })
        {
            SCOPED_TRACE ("c " + std::to_string (c) + ", offset " + std::to_string (offset));
            HysteresisModel model;
            model.setReversibilityTarget (c);
            model.prepare (44100.0);
            for (double x : { -10.0, -10.0 })
                model.processWith (hardClip, x);
            for (double x = -1.5 + offset; x < 10.0; x += 0.36)
                model.processWith (hardClip, x);
            const double top = model.processWith (hardClip, 10.0);
            for (double x = 1.5 - offset; x > -10.0; x -= 0.36)
                model.processWith (hardClip, x);
            const double bottom = model.processWith (hardClip, -10.0);

            EXPECT_NEAR (top, 1.0, 1.0e-6);
            EXPECT_NEAR (bottom, -1.0, 1.0e-6);
        }
}

TEST (HysteresisModelTest, LangevinCurveAndSlope)
{
    EXPECT_DOUBLE_EQ (HysteresisModel::langevin (0.00005), 0.00005 / 3.0);
    EXPECT_NEAR (HysteresisModel::langevin (2.0), 1.0 / std::tanh (2.0) - 0.5, 1e-15);
    EXPECT_DOUBLE_EQ (HysteresisModel::langevinSlope (0.0), 1.0 / 3.0);
    const double q = 0.7, h = 1e-6;
    EXPECT_NEAR (HysteresisModel::langevinSlope (q),
                 (HysteresisModel::langevin (q + h) - HysteresisModel::langevin (q - h)) / (2 * h), 1e-8);
}
