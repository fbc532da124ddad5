#include <gtest/gtest.h>

#include "ProcessorTestHelpers.h"
#include "plugin/PluginAudioProcessor.h"
#include "support/AudioMeasures.h"

#include <functional>
#include <vector>

// What a listener hears when the host starts, restarts or restores the processor: silence stays
// silent from the first sample, a project load plays its own curve from the start, and a state
// sent again changes nothing.
namespace restart_sound_cases
{
namespace
{
namespace audio = test_support::audio;
using processor_test::setRaw;

using Curve = std::function<double (double)>;
using Input = std::function<double (int channel, int n)>;

// Plays `blocks` blocks of `input` from sample `first` on; returns channel 0.
std::vector<double> play (PluginAudioProcessor& p, int blockSize, int blocks, const Input& input, int first = 0)
{
    std::vector<double> out;
    juce::AudioBuffer<double> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, input (c, first + b * blockSize + i));
        p.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}

double silence (int, int) { return 0.0; }

// Loud noise riding on an offset: material that leaves every filter and the blocker far from rest.
double loudNoiseWithDC (int channel, int n)
{
    juce::Random random ((juce::int64) (n * 2 + channel + 1));
    return 0.5 + 0.9 * (2.0 * random.nextDouble() - 1.0);
}

Input sine (double rate, double frequency = 441.0, double amplitude = 0.7)
{
    return [=] (int, int n) { return amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * n / rate); };
}

double largestDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0.0;
    for (size_t n = 0; n < std::min (a.size(), b.size()); ++n)
        largest = std::max (largest, std::abs (a[n] - b[n]));
    return largest;
}

juce::MemoryBlock stateOf (PluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// ---- silence from the first sample ------------------------------------------------------------

// A curve that answers silence with an offset of a quarter of full scale, with DC blocking on:
// silence in is silence out from the first sample of a fresh instance, after every prepare and
// after every reset, at every rate and factor, whatever played before, with hysteresis off and on
// (its widest loop, whose make-up gain is the largest), and when hysteresis is switched on while
// silence plays.
TEST (RestartSound, SilenceInIsSilenceOutFromTheFirstSampleThroughACurveWithAnOffset)
{
    const Curve quarterOffset = [] (double x) { return 0.25 + 0.6 * x; };
    const double limit = juce::Decibels::decibelsToGain (-60.0);
    constexpr int blockSize = 512, silentBlocks = 12; // 12 blocks: beyond a 5 Hz blocker's time constant

    for (const bool hysteresis : { false, true })
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
            for (const int factor : { 0, 1, 2, 3, 4 })
            {
                SCOPED_TRACE (juce::String (rate) + " Hz, oversampling index " + juce::String (factor) + ", hysteresis "
                              + (hysteresis ? "on" : "off"));
                PluginAudioProcessor p;
                processor_test::useSingleLaneCurve (p, quarterOffset);
                p.setOversamplingIndex (factor);
                p.setHysteresisEnabled (hysteresis);
                setRaw (p, "hysteresisWidth", 1.0f);
                ASSERT_TRUE (p.settings.dcBlocking);

                const auto expectSilence = [&] (const char* after)
                {
                    const auto out = play (p, blockSize, silentBlocks, silence);
                    const auto level = audio::rms1ms (out, 0, (int) out.size(), rate).highest;
                    double peak = 0.0;
                    for (double x : out)
                        peak = std::max (peak, std::abs (x));
                    EXPECT_LT (level, limit) << after << ": loudest 1 ms " << audio::decibels (level) << " dBFS";
                    EXPECT_LT (peak, limit) << after << ": peak " << audio::decibels (peak) << " dBFS";
                };

                p.prepareToPlay (rate, blockSize);
                expectSilence ("a fresh instance");

                play (p, blockSize, 6, loudNoiseWithDC);
                p.prepareToPlay (rate, blockSize);
                expectSilence ("prepare after loud material");

                play (p, blockSize, 6, loudNoiseWithDC);
                p.reset();
                expectSilence ("reset after loud material");

                if (! hysteresis)
                {
                    p.setHysteresisEnabled (true);
                    expectSilence ("hysteresis switched on");
                }
            }
}

// ---- a host's stop and start ------------------------------------------------------------------

// `total` samples of `input` from sample `first` on, in host blocks of the sizes `nextSize` gives
// (at most `maxBlock`); returns channel 0.
std::vector<double> playInBlocks (PluginAudioProcessor& p, int maxBlock, int total, const Input& input, int first,
                                  const std::function<int()>& nextSize)
{
    std::vector<double> out;
    juce::AudioBuffer<double> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    for (int start = 0; start < total;)
    {
        const int n = std::min ({ nextSize(), maxBlock, total - start });
        juce::AudioBuffer<double> block (buffer.getArrayOfWritePointers(), 2, 0, n);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, input (c, first + start + i));
        p.processBlock (block, midi);
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
        start += n;
    }
    return out;
}

// What a host's wrapper calls when the host stops and starts again.
using Stop = std::function<void (PluginAudioProcessor&, double rate, int blockSize)>;

void reactivated (PluginAudioProcessor& p, double rate, int blockSize) // processing off, which resets; inactive; active
{
    p.reset();
    p.releaseResources();
    p.prepareToPlay (rate, blockSize);
}

// A host stops (processing off, inactive, any pause, active, processing on; a release and a
// prepare alone; processing off and on alone) after a loud low sine through a curve with an
// offset, with an LFO on Output Gain: from its start on, the output is a fresh instance's fed the
// same input, in fixed or random host blocks, whether silence or new material follows; at 1x and
// 8x, hysteresis and DC blocking on and off.
TEST (RestartSound, AHostsStopAndStartPlaysAsAFreshInstance)
{
    struct StopCase
    {
        const char* name;
        Stop stop;
    };
    const StopCase stops[] = {
        { "reactivated", reactivated },
        { "reactivated after a pause of 120 ms", [] (PluginAudioProcessor& p, double rate, int blockSize)
          {
              p.reset();
              p.releaseResources();
              juce::Thread::sleep (120);
              p.collectLatencyReport();
              p.prepareToPlay (rate, blockSize);
          } },
        { "released and prepared", [] (PluginAudioProcessor& p, double rate, int blockSize)
          {
              p.releaseResources();
              p.prepareToPlay (rate, blockSize);
          } },
        { "processing off and on", [] (PluginAudioProcessor& p, double, int) { p.reset(); } },
    };
    struct Following
    {
        const char* name;
        Input input;
        bool randomBlocks;
    };
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, before = 24000, after = 9600; // 500 ms, then 200 ms
    const Following followings[] = {
        { "silence", silence, false },
        { "a sine in random blocks", sine (rate, 300.0, 0.5), true },
    };
    const Input lowSine = sine (rate, 80.0, 1.0);
    const Curve offsetCurve = [] (double x) { return 0.2 + 0.7 * std::tanh (2.0 * x); };
    const double limit = std::pow (10.0, -120.0 / 20.0);

    const auto setUp = [&] (PluginAudioProcessor& p, int factor, bool hysteresis, bool dcBlocking)
    {
        processor_test::useSingleLaneCurve (p, offsetCurve);
        p.setOversamplingIndex (factor);
        p.setHysteresisEnabled (hysteresis);
        p.setDCBlockingEnabled (dcBlocking);
        setRaw (p, "slot1_type", 1.0f); // LFO
        setRaw (p, "slot1_lfo_units", 0.0f);
        setRaw (p, "slot1_lfo_rate", 3.0f);
        setRaw (p, "modDepth_slot1_outputGain", 0.3f);
    };

    for (const int factor : { 0, 3 })
    for (const bool hysteresis : { false, true })
    for (const bool dcBlocking : { true, false })
    for (const auto& following : followings)
    {
        PluginAudioProcessor fresh;
        setUp (fresh, factor, hysteresis, dcBlocking);
        fresh.prepareToPlay (rate, blockSize);
        const auto expected = play (fresh, blockSize, after / blockSize + 1, following.input);

        for (const auto& stop : stops)
        {
            SCOPED_TRACE (juce::String (1 << factor) + "x, hysteresis " + (hysteresis ? "on" : "off") + ", DC blocking "
                          + (dcBlocking ? "on" : "off") + ", " + stop.name + ", then " + following.name);
            PluginAudioProcessor p;
            setUp (p, factor, hysteresis, dcBlocking);
            p.prepareToPlay (rate, blockSize);
            play (p, blockSize, before / blockSize, lowSine);
            stop.stop (p, rate, blockSize);
            juce::Random sizes (factor * 8 + (hysteresis ? 4 : 0) + (dcBlocking ? 2 : 0) + 1);
            const auto heard = playInBlocks (p, blockSize, after, following.input, 0, [&]
            {
                return following.randomBlocks ? 1 + sizes.nextInt (blockSize) : blockSize;
            });
            EXPECT_LT (largestDifference (heard, expected), limit)
                << audio::decibels (largestDifference (heard, expected)) << " dBFS apart";
        }
    }
}

// ---- a project load ----------------------------------------------------------------------------

// A state with another curve arrives while the host is stopped, then the host prepares (or
// reactivates) and plays: the first sample already plays the restored curve, exactly as a fresh
// instance of that state plays.
TEST (RestartSound, AStateRestoredBeforePreparePlaysItsCurveFromTheFirstSample)
{
    struct Case
    {
        double rate;
        int factor;
    };
    const Case cases[] { { 44100.0, 0 }, { 48000.0, 2 }, { 96000.0, 1 } };
    const Curve oldCurve = [] (double x) { return std::tanh (3.0 * x); };
    const Curve newCurve = [] (double x) { return 0.3 - 0.5 * x + 0.2 * x * x; };
    constexpr int blockSize = 256;

    for (const auto& c : cases)
    for (const bool reactivation : { false, true })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, oversampling index " + juce::String (c.factor)
                      + (reactivation ? ", reactivated" : ", prepared again"));

        PluginAudioProcessor source;
        processor_test::useSingleLaneCurve (source, newCurve);
        source.setOversamplingIndex (c.factor);
        const auto state = stateOf (source);

        PluginAudioProcessor loaded;
        processor_test::useSingleLaneCurve (loaded, oldCurve);
        loaded.setOversamplingIndex (c.factor);
        loaded.prepareToPlay (c.rate, blockSize);
        play (loaded, blockSize, 8, sine (c.rate));
        loaded.setStateInformation (state.getData(), (int) state.getSize());
        if (reactivation)
            reactivated (loaded, c.rate, blockSize);
        else
            loaded.prepareToPlay (c.rate, blockSize);
        const auto heard = play (loaded, blockSize, 16, sine (c.rate));

        PluginAudioProcessor neverOld;
        neverOld.setStateInformation (state.getData(), (int) state.getSize());
        neverOld.prepareToPlay (c.rate, blockSize);
        const auto expected = play (neverOld, blockSize, 16, sine (c.rate));

        EXPECT_LT (largestDifference (heard, expected), 1.0e-9);
    }
}

// ---- the state in force, sent again --------------------------------------------------------------

// Two lanes whose shapes follow Morph (a spline whose middle anchor rises with it, an equation in
// m) and, for Scan mode, a last lane of another shape to scan towards.
void morphingLanes (PluginAudioProcessor& p, int mode)
{
    auto& mixer = p.transferFunction->laneMixer;
    processor_test::shapeFollowingLanes (mixer, true);
    std::vector<double> negated ((size_t) dsp_core::LaneMixer::tableSize);
    for (int k = 0; k < dsp_core::LaneMixer::tableSize; ++k)
        negated[(size_t) k] = 0.2 - 0.8 * (2.0 * k / (dsp_core::LaneMixer::tableSize - 1) - 1.0);
    mixer.setLaneCurve (mixer.numLanes - 1, negated);
    mixer.setMixerMode (mode);
    p.transferFunction->renderSynchronously();
}

// While a restore runs on the message thread, the host's audio thread may process at any moment.
// Here it processes one block at every parameter change the restore makes: the worst
// interleaving, made repeatable.
class BlockAtEveryParameterChange final : public juce::AudioProcessorParameter::Listener
{
public:
    BlockAtEveryParameterChange (PluginAudioProcessor& p, std::function<void()> processOneBlock)
        : processor (p), block (std::move (processOneBlock))
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~BlockAtEveryParameterChange() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int, float) override { block(); }
    void parameterGestureChanged (int, bool) override {}

private:
    PluginAudioProcessor& processor;
    std::function<void()> block;
};

// The state in force sent again while playing (hosts do so on transport start or a preset
// reload) leaves the output bit for bit as it would have been, in every mixer mode, at every
// factor and Morph position, with the audio thread running in the middle of the restore.
TEST (RestartSound, TheStateInForceSentAgainWhilePlayingChangesNoSample)
{
    struct Case
    {
        int mode, factor;
        float morph;
    };
    const Case cases[] {
        { dsp_core::LaneMixer::Blend, 2, 0.5f },  { dsp_core::LaneMixer::Scan, 2, 0.5f },   { dsp_core::LaneMixer::Series, 2, 0.5f },
        { dsp_core::LaneMixer::Blend, 0, 0.85f }, { dsp_core::LaneMixer::Scan, 4, 0.25f },  { dsp_core::LaneMixer::Series, 1, 1.0f },
    };
    constexpr double rate = 48000.0;
    constexpr int blockSize = 128, blocksBefore = 12, blocksAfter = 40;

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("mode " + juce::String (c.mode) + ", oversampling index " + juce::String (c.factor) + ", Morph "
                      + juce::String (c.morph));

        // The project as a host loads it.
        PluginAudioProcessor source;
        morphingLanes (source, c.mode);
        source.setOversamplingIndex (c.factor);
        setRaw (source, "morph", c.morph);
        setRaw (source, "dry_wet_mix", 80.0f);
        setRaw (source, "outputGain", -4.0f);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
        const auto project = stateOf (source);

        // Plays `blocksBefore`, then lets `middle` happen, then `blocksAfter`, giving the message
        // thread the same time at the same places in every take.
        const auto take = [&] (const std::function<void (PluginAudioProcessor&, std::vector<double>&)>& middle)
        {
            PluginAudioProcessor p;
            p.setStateInformation (project.getData(), (int) project.getSize());
            p.prepareToPlay (rate, blockSize);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (40);

            auto out = play (p, blockSize, blocksBefore, sine (rate, 330.0));
            juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
            middle (p, out);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (40);
            const auto after = play (p, blockSize, blocksAfter, sine (rate, 330.0), (int) out.size());
            out.insert (out.end(), after.begin(), after.end());
            return out;
        };

        int blocksDuringRestore = 0;
        const auto resent = take ([&] (PluginAudioProcessor& p, std::vector<double>& out)
        {
            const auto state = stateOf (p);
            const BlockAtEveryParameterChange audioThread (p, [&]
            {
                const auto block = play (p, blockSize, 1, sine (rate, 330.0), (int) out.size());
                out.insert (out.end(), block.begin(), block.end());
                ++blocksDuringRestore;
            });
            p.setStateInformation (state.getData(), (int) state.getSize());
        });
        const auto untouched = take ([&] (PluginAudioProcessor& p, std::vector<double>& out)
        {
            const auto blocks = play (p, blockSize, blocksDuringRestore, sine (rate, 330.0), (int) out.size());
            out.insert (out.end(), blocks.begin(), blocks.end());
        });

        ASSERT_EQ (resent.size(), untouched.size());
        size_t firstDifference = resent.size();
        for (size_t n = 0; n < resent.size() && firstDifference == resent.size(); ++n)
            if (resent[n] != untouched[n])
                firstDifference = n;
        EXPECT_EQ (firstDifference, resent.size()) << "differs from sample " << firstDifference << " by up to "
                                                   << largestDifference (resent, untouched) << " (" << blocksDuringRestore
                                                   << " blocks during the restore)";
    }
}

} // namespace
} // namespace restart_sound_cases
