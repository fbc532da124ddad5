/*
 * Renders the same fixed input through fresh processors with the stream cut into blocks in
 * different ways, and requires the outputs to agree to within -100 dB full scale. The helpers
 * build the input, run it block by block in place and measure the largest difference; the case
 * table supplies the processor setups. Further tests repeat this with a moving play head, with
 * float buffers and with an LFO switched off midway. Two tests instead look at when a change takes
 * effect: on the next 32-sample grid point, or for table modulation on the next multiple of 512.
 */
#include <gtest/gtest.h>

#include "plugin/PluginAudioProcessor.h"
#include "tests/plugin/ProcessorTestHelpers.h"

#include <cmath>
#include <functional>
#include <random>
#include <vector>

// The output must not depend on how the host cuts the stream into blocks: modulators, smoothing
// and the start fade run on a grid counted in samples.
namespace control_grid_cases
{
using namespace processor_test;

namespace
{
constexpr double rate = 44100.0;
// About 0.27 s, or 375 grid steps of 32 samples; the slowest LFO in the case table, at 5 Hz, still
// gets through more than one cycle.
constexpr int totalSamples = 12000;

using Setup = std::function<void (PluginAudioProcessor&)>;

// Loud noise over a low sine, both channels different, the same for every run.
juce::AudioBuffer<double> loudInput()
{
    juce::AudioBuffer<double> input (2, totalSamples);
    // The fixed seed is what makes separate calls return identical input, so renders can be
    // compared sample by sample.
    std::mt19937 random (17);
    std::uniform_real_distribution<double> noise (-0.6, 0.6);
    // Peaks can reach 0.6 + 0.5 = 1.1, beyond full scale, so the overflow handling is exercised
    // too. The sines are near 70 Hz in the first channel and 140 Hz in the second.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < totalSamples; ++i)
            input.setSample (c, i, noise (random) + 0.5 * std::sin (0.01 * (c + 1) * i));
    return input;
}

// The whole input through a processor prepared for `maxBlock`, in blocks of the sizes `nextSize`
// gives.
juce::AudioBuffer<double> render (const Setup& setup, int maxBlock, const std::function<int()>& nextSize)
{
    // A new processor for each render keeps smoother, modulator and fade state from leaking
    // between runs. The setup comes before prepareToPlay, so its settings are in place for the
    // first sample.
    PluginAudioProcessor processor;
    setup (processor);
    processor.prepareToPlay (rate, maxBlock);
    auto output = loudInput();
    juce::MidiBuffer midi;
    for (int start = 0; start < totalSamples;)
    {
        // The last block is cut to what remains: with 512 the final one has 224 samples. nextSize
        // must return at least 1, or the loop would not advance, and no more than maxBlock.
        const int n = std::min (nextSize(), totalSamples - start);
        // The block refers to output's own memory, so processBlock overwrites the input there and
        // nothing has to be copied back.
        juce::AudioBuffer<double> block (output.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (block, midi);
        start += n;
    }
    return output;
}

// The largest difference in dB full scale.
double nullDb (const juce::AudioBuffer<double>& a, const juce::AudioBuffer<double>& b)
{
    double worst = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    // Equal buffers give worst = 0, whose logarithm is minus infinity, so a finite -400 is
    // returned. The tests' -100 limit corresponds to a difference of 1e-5.
    return worst > 0.0 ? 20.0 * std::log10 (worst) : -400.0;
}

// Only configures the modulator; each caller sets the modDepth parameters that connect it to a
// target. Units are set to 0 so that the rate in Hz applies, which a tempo-locked caller must
// override afterwards.
void lfo (PluginAudioProcessor& p, int slot, float shape, float rateHz)
{
    const juce::String s ("slot" + juce::String (slot));
    setRaw (p, s + "_type", 1);
    setRaw (p, s + "_lfo_shape", shape);
    setRaw (p, s + "_lfo_units", 0);
    setRaw (p, s + "_lfo_rate", rateHz);
}

// Uses the same type parameter as lfo(), so a slot is one or the other and the later call wins.
void envelope (PluginAudioProcessor& p, int slot)
{
    const juce::String s ("slot" + juce::String (slot));
    setRaw (p, s + "_type", 0);
    setRaw (p, s + "_env_input", 1);
    setRaw (p, s + "_env_attack", 1.0f);
    setRaw (p, s + "_env_release", 30.0f);
}

// Values for the lfo_shape parameter, kept as floats because that is how lfo() passes them on.
// Shape 0 switches the LFO off.
constexpr float sine = 1, saw = 3, square = 4, randomShape = 5;

// The setup is run once for every render of a case, on a fresh processor each time, so it must
// give the same configuration whenever it is called.
struct Case
{
    const char* name;
    Setup setup;
};

// The first two cases have no modulator, so a failure there points to smoothing, the start fade or
// oversampling. The random LFO shape can only null if each new processor produces the same random
// sequence.
const Case cases[] = {
    { "plain 1x", [] (PluginAudioProcessor&) {} },
    { "plain 4x", [] (PluginAudioProcessor& p) { p.setOversamplingIndex (2); } },
    { "LFO on output gain", [] (PluginAudioProcessor& p)
      {
          lfo (p, 1, sine, 7.0f);
          setRaw (p, "modDepth_slot1_outputGain", 0.3f);
      } },
    { "LFO on output gain 4x", [] (PluginAudioProcessor& p)
      {
          p.setOversamplingIndex (2);
          lfo (p, 1, square, 11.0f);
          setRaw (p, "modDepth_slot1_outputGain", -0.4f);
      } },
    { "envelope on mix and input gain", [] (PluginAudioProcessor& p)
      {
          envelope (p, 2);
          setRaw (p, "modDepth_slot2_dryWetMix", -0.8f);
          setRaw (p, "modDepth_slot2_inputGain", 0.2f);
      } },
    { "surge and coercivity modulated 4x", [] (PluginAudioProcessor& p)
      {
          p.setOversamplingIndex (2);
          p.setOverflowMode (OverflowMode::Surge);
          p.setHysteresisEnabled (true);
          p.setAutoNormalizeEnabled (true);
          lfo (p, 1, saw, 13.0f);
          // Both slots run at once, at unrelated rates and on different targets, with slot 1
          // driving two of them.
          lfo (p, 2, randomShape, 5.0f);
          setRaw (p, "inputGain", 9.0f);
          setRaw (p, "modDepth_slot1_surgeDuration", 0.5f);
          setRaw (p, "modDepth_slot2_coercivity", 0.7f);
          setRaw (p, "modDepth_slot1_inputGain", 0.1f);
      } },
    { "LFO on Morph and an envelope on lane weights, offline", [] (PluginAudioProcessor& p)
      {
          // Each table render falls on the same samples whatever the blocks.
          p.setNonRealtime (true);
          // The lanes are set directly on the mixer, not through parameters, so that Morph and the
          // envelope have something audible to move.
          auto& mixer = p.transferFunction->laneMixer;
          mixer.setLaneBlendDepth (0, -1.0);
          mixer.setLaneAmplitude (1, 1.0);
          mixer.setLaneModulationDepth (1, 1, -1.0);
          lfo (p, 1, sine, 6.0f);
          envelope (p, 2);
          setRaw (p, "modDepth_slot1_morph", 0.9f);
      } },
};
} // namespace

TEST (ControlGrid, RandomBlockSizesNullAgainstFixedBlocks)
{
    for (const auto& c : cases)
    {
        // Blocks of 512 start on both the 32-sample grid and the table's 512-sample one, so the
        // reference has its updates at block starts.
        const auto reference = render (c.setup, 512, [] { return 512; });
        // Seeded anew for each case, so the block cuts are the same in each case and on every run,
        // and a failure can be repeated.
        std::mt19937 random (3);
        std::uniform_int_distribution<int> size (1, 4096);
        const auto cut = render (c.setup, 4096, [&] { return size (random); });
        EXPECT_LT (nullDb (reference, cut), -100.0) << c.name;

        // Tiny blocks cross every grid point inside a block and most between blocks.
        std::uniform_int_distribution<int> tiny (1, 40);
        // These sizes average about 20 samples, so many blocks contain no grid point at all and
        // the grid position has to carry over between calls. The processor is prepared for 64
        // here, so the result must not depend on the announced maximum either.
        const auto tinyCut = render (c.setup, 64, [&] { return tiny (random); });
        EXPECT_LT (nullDb (reference, tinyCut), -100.0) << c.name << " (tiny blocks)";
    }
}

TEST (ControlGrid, TempoLockedLfoFollowsTheHostPositionWithinBlocks)
{
    // The play head moves with the blocks, as a playing host's does.
    struct MovingPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (140.0);
            // Quarter notes at 140 BPM: sample 512 is at 0.25 + 512 * 140 / (60 * 44100), about
            // 0.277. The whole render covers roughly 0.63 of a quarter note, or two and a half
            // sixteenths.
            info.setPpqPosition (0.25 + samples * 140.0 / (60.0 * rate));
            info.setIsPlaying (true);
            return info;
        }
        juce::int64 samples = 0;
    };

    const auto renderWith = [] (int maxBlock, const std::function<int()>& nextSize)
    {
        PluginAudioProcessor processor;
        MovingPlayHead head;
        processor.setPlayHead (&head);
        lfo (processor, 1, sine, 1.0f);
        // Has to follow lfo(), which sets the units to 0.
        setRaw (processor, "slot1_lfo_units", 1);
        setRaw (processor, "slot1_lfo_div", 0); // 1/16
        setRaw (processor, "modDepth_slot1_outputGain", 0.3f);
        processor.prepareToPlay (rate, maxBlock);
        auto output = loudInput();
        juce::MidiBuffer midi;
        for (int start = 0; start < totalSamples;)
        {
            const int n = std::min (nextSize(), totalSamples - start);
            // Moved before processBlock so that the reported position is that of the block's first
            // sample. Grid points further into the block get no report of their own, so their
            // position must be worked out from this one.
            head.samples = start;
            juce::AudioBuffer<double> block (output.getArrayOfWritePointers(), 2, start, n);
            processor.processBlock (block, midi);
            start += n;
        }
        // head is declared after processor and so destroyed first; clearing the pointer keeps the
        // processor from holding a dangling play head.
        processor.setPlayHead (nullptr);
        return output;
    };

    const auto reference = renderWith (512, [] { return 512; });
    std::mt19937 random (5);
    std::uniform_int_distribution<int> size (1, 1000);
    EXPECT_LT (nullDb (reference, renderWith (1000, [&] { return size (random); })), -100.0);
}

TEST (ControlGrid, SinglePrecisionBlocksNullToo)
{
    const auto renderFloat = [] (int maxBlock, const std::function<int()>& nextSize)
    {
        PluginAudioProcessor processor;
        lfo (processor, 1, sine, 7.0f);
        setRaw (processor, "modDepth_slot1_dryWetMix", -0.5f);
        processor.prepareToPlay (rate, maxBlock);
        const auto input = loudInput();
        juce::AudioBuffer<float> output (2, totalSamples);
        // Converts the double input to float. Rounding near full scale is about 6e-8, or -144 dB,
        // well below the -100 dB limit.
        output.makeCopyOf (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < totalSamples;)
        {
            const int n = std::min (nextSize(), totalSamples - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
            processor.processBlock (block, midi);
            start += n;
        }
        juce::AudioBuffer<double> result;
        // Widening back to double is exact, so nullDb sees just the differences the float render
        // produced.
        result.makeCopyOf (output);
        return result;
    };

    const auto reference = renderFloat (512, [] { return 512; });
    std::mt19937 random (9);
    std::uniform_int_distribution<int> size (1, 700);
    EXPECT_LT (nullDb (reference, renderFloat (700, [&] { return size (random); })), -100.0);
}

TEST (ControlGrid, AParameterSetBetweenBlocksIsHeardFromTheNextGridPoint)
{
    // Blocks of 50: the change lands at sample 1000, between grid points 992 and 1024.
    constexpr int blockSize = 50, changeAt = 1000;
    const auto renderWith = [] (bool change)
    {
        PluginAudioProcessor processor;
        processor.prepareToPlay (rate, blockSize);
        auto output = loudInput();
        juce::MidiBuffer midi;
        for (int start = 0; start < 2000; start += blockSize)
        {
            // changeAt must be a multiple of blockSize, here the 21st block, or this condition
            // would not be met and both runs would be equal.
            if (change && start == changeAt)
                setRaw (processor, "outputGain", -12.0f);
            juce::AudioBuffer<double> block (output.getArrayOfWritePointers(), 2, start, blockSize);
            processor.processBlock (block, midi);
        }
        return output;
    };

    const auto before = renderWith (false);
    const auto after = renderWith (true);
    int firstDifference = -1;
    // An exact comparison works because both runs use the same block cuts and settings until the
    // change. If nothing differs the index stays at -1 and the check below fails.
    for (int i = 0; i < 2000 && firstDifference < 0; ++i)
        if (before.getSample (0, i) != after.getSample (0, i))
            firstDifference = i;
    // Checks both directions: no sample before 1024 may differ, and 1024 itself must, although it
    // lies 24 samples inside the block that starts at 1000.
    EXPECT_EQ (firstDifference, 1024);
}

TEST (ControlGrid, AModulatorSwitchedOffBetweenBlocksLeavesNoTargetBehind)
{
    // The LFO goes off before sample 5000 in both runs; the second cuts its blocks elsewhere
    // afterwards (one block starts just before the table's grid point 5632). Its last value
    // still moves the targets at the next grid point, the zero it writes from then on at the one
    // after, and the table at its next grid point: none may wait for the host's next block.
    const auto renderWith = [] (const std::function<void (PluginAudioProcessor&)>& setup, const std::vector<int>& sizes)
    {
        PluginAudioProcessor processor;
        setup (processor);
        lfo (processor, 1, sine, 9.0f);
        processor.prepareToPlay (rate, 1000);
        auto output = loudInput();
        juce::MidiBuffer midi;
        int start = 0;
        // Sizes are used as given, without cutting the last one, so each list must add up to
        // totalSamples and stay within the 1000 prepared for.
        for (const int n : sizes)
        {
            // Both lists start with five blocks of 1000, so a block begins at exactly 5000 in each
            // run and the switch happens at the same sample.
            if (start == 5000)
                setRaw (processor, "slot1_lfo_shape", 0);
            juce::AudioBuffer<double> block (output.getArrayOfWritePointers(), 2, start, n);
            processor.processBlock (block, midi);
            start += n;
        }
        return output;
    };

    // One target for each update interval: the output gain follows the 32-sample grid, Morph goes
    // through the table and its 512-sample one.
    const Case targets[] = {
        { "output gain", [] (PluginAudioProcessor& p) { setRaw (p, "modDepth_slot1_outputGain", 0.5f); } },
        { "Morph, offline", [] (PluginAudioProcessor& p)
          {
              p.setNonRealtime (true);
              p.transferFunction->laneMixer.setLaneBlendDepth (0, -1.0);
              setRaw (p, "modDepth_slot1_morph", 0.9f);
          } },
    };
    for (const auto& c : targets)
    {
        const auto reference = renderWith (c.setup, { 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000 });
        // After 5000 the blocks start at 5010, 5630, 6000, 7000, 7999 and 8000. The 10-sample
        // block ends before grid point 5024, and the one at 5630 starts two samples before 5632 =
        // 11 * 512.
        const auto cut = renderWith (c.setup, { 1000, 1000, 1000, 1000, 1000, 10, 620, 370, 1000, 999, 1, 1000, 1000, 1000, 1000 });
        EXPECT_LT (nullDb (reference, cut), -100.0) << c.name;
    }
}

TEST (ControlGrid, TheTableTakesModulationEvery512SamplesButAMorphStepAtTheNextGridPoint)
{
    PluginAudioProcessor processor;
    lfo (processor, 1, square, 0.01f); // 1 for the first 50 s
    setRaw (processor, "modDepth_slot1_morph", 0.25f);
    // With blocks of exactly one grid step, each processBlock call handles one grid point, and the
    // test can look at the mixer between them.
    processor.prepareToPlay (rate, PluginAudioProcessor::controlGridSamples);
    auto& mixer = processor.transferFunction->laneMixer;
    juce::AudioBuffer<double> block (2, PluginAudioProcessor::controlGridSamples);
    juce::MidiBuffer midi;
    // The block is cleared each time because a new AudioBuffer is not zeroed and processing
    // overwrites it in place.
    const auto step = [&] { block.clear(); processor.processBlock (block, midi); };

    // Sixteen steps of 32 samples cover grid points 0 to 480, so the next table update, at 512, is
    // still to come.
    for (int k = 0; k < 16; ++k)
        step();
    EXPECT_EQ (mixer.modulationValues[0].load(), 0.0); // the update at 0 saw the slot at 0
    step();                                            // the update at 512
    EXPECT_EQ (mixer.modulationValues[0].load(), 1.0);
    // The square is at 1 and the depth is 0.25, so with Morph at its default the blend is moved by
    // exactly the depth.
    EXPECT_NEAR (mixer.blendAmount.load(), 0.25, 1e-6);

    step();
    setRaw (processor, "morph", 0.4f);
    // This is grid point 576, while the table's next regular update would be at 1024. The new
    // Morph value of 0.4 is added to the modulation of 0.25 already in force, giving 0.65.
    step(); // a grid point between the table's: the step does not wait for the next one
    EXPECT_NEAR (mixer.blendAmount.load(), 0.4 + 0.25, 1e-6);
}

} // namespace control_grid_cases
