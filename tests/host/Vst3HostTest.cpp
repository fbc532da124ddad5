// End-to-end checks of the built VST3 bundle through JUCE's own VST3 hosting: what a host sees
// when it scans, instantiates and streams audio through the plug-in.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostStateSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>


namespace
{
// The process set-up (user folder, session bus, window manager atoms, JUCE) is HostProcess.cpp's.

// Under the sanitizers every restore and instance is many times slower: loops run fewer rounds and
// hang bounds make room.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#if defined(__SANITIZE_THREAD__)
constexpr bool threadSanitized = true;
#else
constexpr bool threadSanitized = false;
#endif

juce::File bundle() { return juce::File (juce::String (HALVO_VST3_BUNDLE)); }

using host_state::describeBundle;

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    auto instance = host_state::loadPlugin();
    EXPECT_NE (instance, nullptr);
    return instance;
}

//==============================================================================
// The host parameters as a host must find them, written down independently of the plug-in's
// own code: name, range and default of each, in order.
struct ExpectedParameter
{
    juce::String name;
    juce::NormalisableRange<float> range; // floats
    float defaultValue;                   // real units, or the default index of a choice
    juce::StringArray choices;            // empty for floats
    double shownPerUnit = 1.0;            // a 0..1 amount shows as a percentage: 100

    std::unique_ptr<juce::RangedAudioParameter> makeReference() const
    {
        if (choices.isEmpty())
            return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID ("reference", 0), name, range, defaultValue);
        return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID ("reference", 0), name, choices, (int) defaultValue);
    }
};

std::vector<ExpectedParameter> expectedParameters()
{
    using Range = juce::NormalisableRange<float>;
    const auto number = [] (juce::String name, Range range, float def) { return ExpectedParameter { name, range, def, {} }; };
    const auto percentage = [] (juce::String name, Range range, float def) { return ExpectedParameter { name, range, def, {}, 100.0 }; };
    const auto choice = [] (juce::String name, juce::StringArray labels, int def) { return ExpectedParameter { name, {}, (float) def, labels }; };

    std::vector<ExpectedParameter> p {
        number ("Input Gain", Range (-36, 36), 0),
        number ("Output Gain", Range (-36, 36), 0),
        number ("Dry/Wet Mix", Range (0, 100), 100),
        percentage ("Morph", Range (0, 1), 0),
        percentage ("Hysteresis Width", Range (0, 1), 0.5f),
        number ("Surge Duration", Range (0, 2), 1),
        choice ("Slot 1 Type", { "Envelope", "LFO" }, 0),
        choice ("Slot 2 Type", { "Envelope", "LFO" }, 1),
    };
    for (const juce::String slot : { "1", "2" })
    {
        const auto name = "Slot " + slot + " Env";
        p.push_back (number (name + " Gain", Range (-36, 36, 1, 1), 0));
        p.push_back (number (name + " Attack", Range (0, 10000, 1, 0.2f), 5));
        p.push_back (number (name + " Release", Range (0, 10000, 1, 0.2f), 150));
        p.push_back (choice (name + " Input", { "Off", "Main", "Sidechain" }, 0));
        p.push_back (number (name + " HPF Hz", Range (0, 500, 1, 0.3f), 0));
    }
    for (const juce::String slot : { "1", "2" })
    {
        const auto name = "Slot " + slot + " LFO";
        p.push_back (choice (name + " Shape", { "Off", "Sin", "Tri", "Saw", "Sq", "Random" }, 0));
        p.push_back (number (name + " Rate", Range (0.01f, 20, 0, 0.3f), 1));
        p.push_back (choice (name + " Units", { "Hz", "BPM" }, 0));
        p.push_back (choice (name + " Div", { "1/16", "1/8", "1/4", "1/2", "Bar", "2 Bar", "4 Bar" }, 2));
        p.push_back (choice (name + " Flavor", { "Str", "Tri", "Dot" }, 0));
        p.push_back (number (name + " Phase", Range (-180, 180), 0));
    }
    for (const juce::String slot : { "1", "2" })
        for (const juce::String target : { "Morph", "Surge", "Coercivity", "Input Gain", "Output Gain", "Mix" })
            p.push_back (percentage ("Mod Depth S" + slot + " " + target, Range (-1, 1), 0));
    return p;
}

// Sets a host parameter, found by name, to a value in its own units (a choice by index).
void setParameter (juce::AudioPluginInstance& plugin, const juce::String& name, float value)
{
    for (const auto& expected : expectedParameters())
    {
        if (expected.name != name)
            continue;
        const auto reference = expected.makeReference();
        for (auto* parameter : plugin.getParameters())
        {
            if (parameter->getName (100) == name)
            {
                parameter->setValue (reference->convertTo0to1 (value));
                return;
            }
        }
    }
    ADD_FAILURE() << "no parameter " << name;
}

// The value a host's text of a float parameter stands for, in the range's units, and how exactly:
// the text's number (to its last decimal) times its unit ("1.5 s" is 1500 ms; "Off" is below 1 Hz).
struct ShownValue
{
    double value, precision;
};

ShownValue shownValue (const juce::String& text, double shownPerUnit)
{
    const auto trimmed = text.trim();
    if (trimmed == "Off")
        return { 0.0, 1.0 };

    const double unit = (trimmed.endsWith (" s") ? 1000.0 : 1.0) / shownPerUnit;
    const auto number = trimmed.initialSectionContainingOnly ("+-0123456789.");
    const int decimals = number.containsChar ('.') ? number.length() - number.indexOfChar ('.') - 1 : 0;
    return { number.getDoubleValue() * unit, 0.5 * std::pow (10.0, -decimals) * unit + 1.0e-6 };
}

//==============================================================================
template <typename Sample>
bool allFinite (const juce::AudioBuffer<Sample>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (channel, i)))
                return false;
    return true;
}

template <typename Sample>
void fillSine (juce::AudioBuffer<Sample>& buffer, double frequency, double sampleRate, int firstSample = 0, double amplitude = 0.8)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, (Sample) (amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * (firstSample + i) / sampleRate)));
}

template <typename Sample>
double peak (const juce::AudioBuffer<Sample>& buffer)
{
    double result = 0.0;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            result = std::max (result, std::abs ((double) buffer.getSample (channel, i)));
    return result;
}

// Streams consecutive sine blocks of one precision through a hosted instance.
template <typename Sample>
struct Stream
{
    Stream (juce::AudioPluginInstance& p, double rate, double frequency = 441.0) : plugin (p), sampleRate (rate), hz (frequency) {}

    juce::AudioBuffer<Sample> next (int numSamples)
    {
        juce::AudioBuffer<Sample> buffer (2, numSamples);
        fillSine (buffer, hz, sampleRate, position);
        position += numSamples;
        plugin.processBlock (buffer, midi);
        return buffer;
    }

    juce::AudioPluginInstance& plugin;
    double sampleRate, hz;
    int position = firstSample; // a phase where the input is not zero
    juce::MidiBuffer midi;
    static constexpr int firstSample = 17;
};

void prepare (juce::AudioPluginInstance& plugin, juce::AudioProcessor::ProcessingPrecision precision, double rate, int blockSize)
{
    plugin.setProcessingPrecision (precision);
    plugin.prepareToPlay (rate, blockSize);
}

class FixedTempo final : public juce::AudioPlayHead
{
public:
    explicit FixedTempo (double tempo) : bpm (tempo) {}
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (false);
        return info;
    }

private:
    double bpm;
};
} // namespace

//==============================================================================
TEST (Vst3Host, BundleExistsAndScansWithProductIdentity)
{
    ASSERT_TRUE (bundle().isDirectory()) << bundle().getFullPathName();
    const auto description = describeBundle();
    EXPECT_EQ (description.name, "Pellucite Vivuzedude");
    EXPECT_EQ (description.manufacturerName, "Halvo Instruments");
    EXPECT_EQ (description.version, "0.1.0");
    EXPECT_TRUE (description.category.contains ("Fx")) << description.category;
    EXPECT_FALSE (description.isInstrument);
}

TEST (Vst3Host, DeclaresInputSidechainAndOutputBuses)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (plugin->getBus (true, 0)->isEnabled());
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled());
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
}

TEST (Vst3Host, AcceptsMatchingMonoOrStereoMainBusesAndAMonoOrStereoSidechain)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;
    struct Case { Set in, sidechain, out; bool supported; };
    const Case cases[] = {
        { Set::stereo(), Set::disabled(), Set::stereo(), true },
        { Set::mono(), Set::disabled(), Set::mono(), true },
        { Set::stereo(), Set::mono(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), Set::mono(), true },
        { Set::mono(), Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), Set::mono(), false },
        { Set::create5point1(), Set::disabled(), Set::create5point1(), false },
        { Set::stereo(), Set::createLCR(), Set::stereo(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " / " << c.sidechain.getDescription() << " / " << c.out.getDescription();
    }
}

TEST (Vst3Host, ExposesTheFortyTwoParametersInOrderWithTheirRangesAndDefaults)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    const auto expected = expectedParameters();
    ASSERT_EQ (expected.size(), 42u);

    // The 400 automation slots follow; the wrapper may add its own bypass parameter after them.
    ASSERT_TRUE (parameters.size() == 442 || parameters.size() == 443) << parameters.size();
    if (parameters.size() == 443)
        EXPECT_TRUE (parameters.getLast()->getName (100).containsIgnoreCase ("bypass"));

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.name.toStdString());
        auto* hosted = parameters[(int) i];
        const auto reference = e.makeReference();

        EXPECT_EQ (hosted->getName (100), e.name);
        EXPECT_NEAR (hosted->getDefaultValue(), reference->getDefaultValue(), 1e-6);
        EXPECT_NEAR (hosted->getValue(), reference->getDefaultValue(), 1e-6);
        EXPECT_TRUE (hosted->isAutomatable());
        // A choice declares its labels as steps; so does a float stepped evenly (no skew), whose
        // host steps are its own values. A skewed stepped float declares none.
        const bool evenSteps = e.choices.isEmpty() && e.range.interval > 0.0f && e.range.skew == 1.0f;
        EXPECT_EQ (hosted->isDiscrete(), ! e.choices.isEmpty() || evenSteps);
        if (! e.choices.isEmpty())
            EXPECT_EQ (hosted->getNumSteps(), e.choices.size());
        if (evenSteps)
            EXPECT_EQ (hosted->getNumSteps(), juce::roundToInt (e.range.getRange().getLength() / e.range.interval) + 1);

        // The texts at these points pin the range ends, the step and the skew: a choice shows its
        // label, a float the value of the range at that point, in its unit.
        for (const float normalised : { 0.0f, 0.1f, 0.25f, 0.5f, 0.9f, 1.0f, reference->getDefaultValue() })
        {
            const auto text = hosted->getText (normalised, 100);
            if (! e.choices.isEmpty())
            {
                EXPECT_EQ (text, reference->getText (normalised, 100)) << normalised;
                continue;
            }
            const auto shown = shownValue (text, e.shownPerUnit);
            EXPECT_NEAR (shown.value, reference->convertFrom0to1 (normalised), shown.precision) << normalised << " " << text;
            EXPECT_EQ (hosted->getText (hosted->getValueForText (text), 100), text); // a shown text reads back
        }
    }
}

TEST (Vst3Host, ProcessesFiniteAudioAtEveryBlockSizeRateAndPrecision)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->supportsDoublePrecisionProcessing());

    // Something moving: slot 2's LFO sweeps morph and output gain.
    setParameter (*plugin, "Slot 2 LFO Shape", 1);
    setParameter (*plugin, "Slot 2 LFO Rate", 7.0f);
    setParameter (*plugin, "Mod Depth S2 Morph", 0.8f);
    setParameter (*plugin, "Mod Depth S2 Output Gain", -0.1f);
    setParameter (*plugin, "Input Gain", 12.0f);

    for (const auto precision : { juce::AudioProcessor::singlePrecision, juce::AudioProcessor::doublePrecision })
    {
        for (const double rate : { 44100.0, 96000.0 })
        {
            for (const int blockSize : { 1, 7, 512, 4096 })
            {
                SCOPED_TRACE (juce::String (precision == juce::AudioProcessor::singlePrecision ? "float " : "double ")
                              + juce::String (rate) + " Hz, block " + juce::String (blockSize));
                prepare (*plugin, precision, rate, blockSize);
                EXPECT_EQ (plugin->getLatencySamples(), 0); // 1x oversampling adds none

                const int blocks = std::max (3, 6000 / blockSize);
                bool finite = true;
                double loudest = 0.0;
                for (int block = 0; block < blocks; ++block)
                {
                    if (precision == juce::AudioProcessor::singlePrecision)
                    {
                        Stream<float> stream (*plugin, rate);
                        stream.position = block * blockSize;
                        const auto out = stream.next (blockSize);
                        finite = finite && allFinite (out);
                        loudest = std::max (loudest, peak (out));
                    }
                    else
                    {
                        Stream<double> stream (*plugin, rate);
                        stream.position = block * blockSize;
                        const auto out = stream.next (blockSize);
                        finite = finite && allFinite (out);
                        loudest = std::max (loudest, peak (out));
                    }
                }
                EXPECT_TRUE (finite);
                EXPECT_GT (loudest, 0.01); // it does produce sound
                plugin->releaseResources();
            }
        }
    }
}

//==============================================================================
// The fade only weights the output; the chain runs the same whatever the block length. So for
// the first block the output minus the dry input is (i / n) times (processed - dry): halving the
// weight (a block twice as long) halves that difference, sample for sample.
TEST (Vst3Host, StartFadesInLinearlyFromTheDrySignalOverTenMillisecondsWhateverTheBlockSize)
{
    constexpr int n = 256;
    constexpr double rate = 48000.0;
    constexpr int fade = 480; // 10 ms
    auto shortBlocks = loadPlugin();
    auto longBlocks = loadPlugin();
    auto unfaded = loadPlugin();
    ASSERT_TRUE (shortBlocks != nullptr && longBlocks != nullptr && unfaded != nullptr);
    // Each first settles (its first table's crossfade, which its message thread may start at any
    // time) and is prepared again, for another block size (the host skips a prepare that changes
    // nothing), which arms the fade anew.
    for (auto* plugin : { shortBlocks.get(), longBlocks.get(), unfaded.get() })
    {
        prepare (*plugin, juce::AudioProcessor::doublePrecision, rate, 8 * n);
        host_state::pumpMessages (50);
        juce::AudioBuffer<double> settle (2, 4 * n);
        settle.clear();
        juce::MidiBuffer none;
        plugin->processBlock (settle, none);
    }
    prepare (*shortBlocks, juce::AudioProcessor::doublePrecision, rate, n);
    prepare (*longBlocks, juce::AudioProcessor::doublePrecision, rate, 4 * n);
    prepare (*unfaded, juce::AudioProcessor::doublePrecision, rate, 2 * n);

    Stream<double> a (*shortBlocks, rate), b (*longBlocks, rate);
    juce::AudioBuffer<double> inShortBlocks (2, 4 * n);
    for (int block = 0; block < 4; ++block)
    {
        const auto out = a.next (n);
        for (int ch = 0; ch < 2; ++ch)
            inShortBlocks.copyFrom (ch, block * n, out, ch, 0, n);
    }
    const auto inOneBlock = b.next (4 * n);

    // The sound without the fade: an instance that heard silence through its fade first (the
    // chain stays at rest on silence; 512 samples keep the control grid aligned), then the same
    // signal.
    juce::AudioBuffer<double> silence (2, 2 * n);
    silence.clear();
    juce::MidiBuffer midi;
    unfaded->processBlock (silence, midi);
    Stream<double> c (*unfaded, rate);
    juce::AudioBuffer<double> processed (2, 4 * n);
    for (int half = 0; half < 2; ++half)
    {
        const auto out = c.next (2 * n);
        for (int ch = 0; ch < 2; ++ch)
            processed.copyFrom (ch, half * 2 * n, out, ch, 0, 2 * n);
    }

    juce::AudioBuffer<double> dry (2, 4 * n);
    fillSine (dry, 441.0, rate, Stream<double>::firstSample);

    double largestDifference = 0.0;
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (inShortBlocks.getSample (ch, 0), dry.getSample (ch, 0)); // weight 0 on the processed sample
        for (int i = 0; i < 4 * n; ++i)
        {
            const double d = dry.getSample (ch, i);
            const double w = std::min (1.0, (double) i / fade);
            ASSERT_NEAR (inShortBlocks.getSample (ch, i), inOneBlock.getSample (ch, i), 1e-12) << ch << " " << i;
            ASSERT_NEAR (inShortBlocks.getSample (ch, i), (1.0 - w) * d + w * processed.getSample (ch, i), 1e-12) << ch << " " << i;
            largestDifference = std::max (largestDifference, std::abs (processed.getSample (ch, i) - d));
        }
    }
    EXPECT_GT (largestDifference, 1e-3); // processing does change the signal, so the fade is visible
}

//==============================================================================
namespace
{
// Times between flips of the output level when slot 2's square LFO, synced to quarter notes,
// switches the output gain between 0 and -36 dB.
std::vector<double> levelFlipIntervals (juce::AudioPluginInstance& plugin, juce::AudioPlayHead* playHead)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;
    plugin.setPlayHead (playHead);
    prepare (plugin, juce::AudioProcessor::doublePrecision, rate, blockSize);
    setParameter (plugin, "Slot 2 Type", 1);
    setParameter (plugin, "Slot 2 LFO Shape", 4); // Sq
    setParameter (plugin, "Slot 2 LFO Units", 1); // BPM
    setParameter (plugin, "Slot 2 LFO Div", 2);   // 1/4
    setParameter (plugin, "Mod Depth S2 Output Gain", -0.5f);

    Stream<double> stream (plugin, rate, 1000.0);
    std::vector<double> flips;
    std::optional<bool> loud;
    for (int block = 0; block < 250; ++block)
    {
        const bool isLoud = peak (stream.next (blockSize)) > 0.1;
        if (loud.has_value() && isLoud != *loud)
            flips.push_back (block * blockSize / rate);
        loud = isLoud;
    }
    plugin.releaseResources();
    plugin.setPlayHead (nullptr);

    // The first flip comes from the LFO's start-up, not from a cycle; measure from the second.
    std::vector<double> intervals;
    for (size_t i = 2; i < flips.size(); ++i)
        intervals.push_back (flips[i] - flips[i - 1]);
    return intervals;
}
} // namespace

TEST (Vst3Host, TempoFallsBackTo120BpmWithoutAPlayHead)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // Half a beat at 120 BPM is 0.25 s.
    const auto without = levelFlipIntervals (*plugin, nullptr);
    ASSERT_GE (without.size(), 5u);
    for (const double interval : without)
        EXPECT_NEAR (interval, 0.25, 0.011);

    // The host's tempo does reach the LFO: at 60 BPM the flips come every 0.5 s.
    FixedTempo slow (60.0);
    const auto with = levelFlipIntervals (*plugin, &slow);
    ASSERT_GE (with.size(), 2u);
    for (const double interval : with)
        EXPECT_NEAR (interval, 0.5, 0.011);
}

//==============================================================================
TEST (Vst3Host, NonFiniteInputBlockLeavesLaterBlocksFinite)
{
    for (const auto precision : { juce::AudioProcessor::singlePrecision, juce::AudioProcessor::doublePrecision })
    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        prepare (*plugin, precision, 48000.0, 512);
        juce::MidiBuffer midi;

        const auto runBlocks = [&] (double badValue, bool poison)
        {
            bool finite = true;
            for (int block = 0; block < 4; ++block)
            {
                const bool bad = poison && block == 1;
                if (precision == juce::AudioProcessor::singlePrecision)
                {
                    juce::AudioBuffer<float> buffer (2, 512);
                    fillSine (buffer, 441.0, 48000.0);
                    if (bad)
                        for (int i = 0; i < 512; i += 5)
                            buffer.setSample (i % 2, i, (float) badValue);
                    plugin->processBlock (buffer, midi);
                    finite = finite && (block < 2 || allFinite (buffer));
                }
                else
                {
                    juce::AudioBuffer<double> buffer (2, 512);
                    fillSine (buffer, 441.0, 48000.0);
                    if (bad)
                        for (int i = 0; i < 512; i += 5)
                            buffer.setSample (i % 2, i, badValue);
                    plugin->processBlock (buffer, midi);
                    finite = finite && (block < 2 || allFinite (buffer));
                }
            }
            return finite;
        };

        for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity() })
            EXPECT_TRUE (runBlocks (bad, true)) << bad;
    }
}

TEST (Vst3Host, SilenceInGivesSilenceOutAfterTheFade)
{
    for (const auto precision : { juce::AudioProcessor::singlePrecision, juce::AudioProcessor::doublePrecision })
    {
        auto plugin = loadPlugin();
        ASSERT_NE (plugin, nullptr);
        prepare (*plugin, precision, 44100.0, 256);
        juce::MidiBuffer midi;
        double loudest = 0.0;
        for (int block = 0; block < 40; ++block)
        {
            if (precision == juce::AudioProcessor::singlePrecision)
            {
                juce::AudioBuffer<float> buffer (2, 256);
                buffer.clear();
                plugin->processBlock (buffer, midi);
                if (block > 0)
                    loudest = std::max (loudest, peak (buffer));
            }
            else
            {
                juce::AudioBuffer<double> buffer (2, 256);
                buffer.clear();
                plugin->processBlock (buffer, midi);
                if (block > 0)
                    loudest = std::max (loudest, peak (buffer));
            }
        }
        EXPECT_LT (loudest, 1e-9);
    }
}

TEST (Vst3Host, SurvivesRepeatedPrepareAndReleaseThenPrepare)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    juce::AudioBuffer<double> dry (2, 512);
    fillSine (dry, 441.0, 48000.0, Stream<double>::firstSample);

    const auto firstBlockStartsDry = [&] (int blockSize)
    {
        Stream<double> stream (*plugin, 48000.0);
        const auto out = stream.next (blockSize);
        const bool startsDry = out.getSample (0, 0) == dry.getSample (0, 0);
        bool finite = allFinite (out);
        for (int block = 0; block < 4; ++block)
            finite = finite && allFinite (stream.next (blockSize));
        return startsDry && finite;
    };

    prepare (*plugin, juce::AudioProcessor::doublePrecision, 48000.0, 512);
    prepare (*plugin, juce::AudioProcessor::doublePrecision, 48000.0, 512); // twice in a row
    EXPECT_TRUE (firstBlockStartsDry (512));

    plugin->releaseResources();
    prepare (*plugin, juce::AudioProcessor::doublePrecision, 44100.0, 128);
    EXPECT_TRUE (firstBlockStartsDry (128));

    plugin->releaseResources();
    plugin->releaseResources();
    prepare (*plugin, juce::AudioProcessor::doublePrecision, 96000.0, 512);
    EXPECT_TRUE (firstBlockStartsDry (512));
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

TEST (Vst3Host, StateRoundTripsIntoAFreshInstance)
{
    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock restored;
    second->getStateInformation (restored);
    EXPECT_EQ (saved, restored);
}

//==============================================================================
// Automation slots and the plug-in state as a host stores it
namespace
{
using host_state::blockOf;
using host_state::hostState;
using host_state::pumpMessages;
using host_state::treesOf;
using host_state::withComponentChunk;

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    ADD_FAILURE() << "no parameter " << name;
    return nullptr;
}

// The plug-in's own block inside the host's state, without the wrapper's private data.
juce::MemoryBlock componentState (const juce::MemoryBlock& host)
{
    return host_state::pluginBlock (host_state::componentChunk (host));
}

::testing::AssertionResult isFourTreeState (const juce::MemoryBlock& component)
{
    const auto trees = treesOf (component);
    const char* types[] = { "PARAMETERS", "PluginSettings", "LaneMixer", "AutomationMappings" };
    if (trees.size() != 4)
        return ::testing::AssertionFailure() << trees.size() << " trees";
    for (size_t i = 0; i < 4; ++i)
        if (! trees[i].hasType (types[i]))
            return ::testing::AssertionFailure() << "tree " << i << " is " << trees[i].getType().toString();
    return ::testing::AssertionSuccess();
}


// Streams a few single-precision blocks (prepare for them) and tells whether everything that
// came out was finite.
bool processesFiniteAudio (juce::AudioPluginInstance& plugin, int blocks = 8)
{
    Stream<float> stream (plugin, 48000.0);
    bool finite = true;
    for (int block = 0; block < blocks; ++block)
    {
        finite = finite && allFinite (stream.next (256));
        pumpMessages (1);
    }
    return finite;
}
} // namespace

TEST (Vst3Host, FourHundredAutomationSlotsFollowInGroupOrderWithLaneNames)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& parameters = plugin->getParameters();
    ASSERT_GE (parameters.size(), 442);

    const char* suffixes[] = { " Amount", " Mod 1 Depth", " Mod 2 Depth", " Morph Depth" };
    for (int group = 0; group < 4; ++group)
    {
        for (int index = 0; index < 100; ++index)
        {
            auto* slot = parameters[42 + group * 100 + index];
            EXPECT_EQ (slot->getName (100), "Lane " + juce::String (index).paddedLeft ('0', 2) + suffixes[group]);
            EXPECT_TRUE (slot->isAutomatable());
            EXPECT_NEAR (slot->getDefaultValue(), group == 0 ? 0.0f : 0.5f, 1e-6);
        }
    }
}

TEST (Vst3Host, AutomatingAnAmountSlotChangesTheSoundOnTheNextBlock)
{
    auto automated = loadPlugin();
    auto plain = loadPlugin();
    ASSERT_TRUE (automated != nullptr && plain != nullptr);
    prepare (*automated, juce::AudioProcessor::doublePrecision, 48000.0, 512);
    prepare (*plain, juce::AudioProcessor::doublePrecision, 48000.0, 512);
    Stream<double> a (*automated, 48000.0), b (*plain, 48000.0);
    for (int block = 0; block < 3; ++block)
    {
        a.next (512);
        b.next (512);
    }

    // Lane 01 is the third harmonic, silent by default; the host brings it in.
    auto* amount = parameterNamed (*automated, "Lane 01 Amount");
    ASSERT_NE (amount, nullptr);
    amount->setValue (1.0f);
    a.next (512); // the change reaches the plug-in with this block
    b.next (512);

    // The plug-in renders the new table on its message thread; a loaded machine may take a while
    // to get there, so the blocks go on until it has (or two seconds have passed).
    double difference = 0.0;
    for (int attempt = 0; attempt < 100 && difference <= 0.01; ++attempt)
    {
        pumpMessages (20);
        const auto changed = a.next (512);
        const auto unchanged = b.next (512);
        for (int i = 0; i < 512; ++i)
            difference = std::max (difference, std::abs (changed.getSample (0, i) - unchanged.getSample (0, i)));
    }
    EXPECT_GT (difference, 0.01);
    EXPECT_NEAR (amount->getValue(), 1.0f, 1e-6);
}

TEST (Vst3Host, StateIsFourBinaryTreesAndRoundTripsByteForByteWhenChanged)
{
    auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    setParameter (*first, "Input Gain", 9.5f);
    setParameter (*first, "Slot 1 LFO Div", 4);
    setParameter (*first, "Mod Depth S2 Mix", -0.25f);
    parameterNamed (*first, "Lane 12 Mod 1 Depth")->setValue (0.8f); // an unbound slot's own value
    prepare (*first, juce::AudioProcessor::doublePrecision, 48000.0, 256);
    Stream<double> (*first, 48000.0).next (256); // lets the parameter changes reach the plug-in

    const auto saved = hostState (*first);
    const auto component = componentState (saved);
    ASSERT_TRUE (isFourTreeState (component));
    const auto trees = treesOf (component);
    EXPECT_NEAR ((double) trees[0].getChildWithProperty ("id", "inputGain")["value"], 9.5, 1e-4);
    EXPECT_EQ (trees[3].getNumChildren(), 40); // ten default lanes in four groups

    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (componentState (hostState (*second)), component);
}

TEST (Vst3Host, LatencyFollowsTheOversamplingOfARestoredState)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, juce::AudioProcessor::singlePrecision, 48000.0, 256);
    const auto saved = hostState (*plugin);
    auto trees = treesOf (componentState (saved));
    ASSERT_EQ (trees.size(), 4u);

    std::map<int, int> latency;
    for (const int index : { 1, 2, 3, 4, 9, 0 }) // 9 is clamped to 4
    {
        trees[1].setProperty ("oversampling", index, nullptr);
        const auto state = withComponentChunk (saved, blockOf (trees));
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        pumpMessages (100); // the wrapper reports a latency change to the host asynchronously
        EXPECT_TRUE (processesFiniteAudio (*plugin, 3)) << index;
        // A change the plug-in's own thread finds reaches the host at its next call on its UI
        // thread, here the save. That thread may find it after one save on a loaded machine: a
        // few rounds of both let it through.
        EXPECT_EQ ((int) treesOf (componentState (hostState (*plugin)))[1]["oversampling"], std::min (index, 4));
        for (int round = 0; round < 20; ++round)
        {
            pumpMessages (10);
            (void) hostState (*plugin);
        }
        latency[index] = plugin->getLatencySamples();
    }

    // Each doubling adds its filters' delay (a fraction of a host sample at the higher factors,
    // so neighbours may round alike); 1x adds none.
    EXPECT_EQ (latency[0], 0);
    EXPECT_GT (latency[1], 0);
    EXPECT_GE (latency[2], latency[1]);
    EXPECT_GE (latency[3], latency[2]);
    EXPECT_GE (latency[4], latency[3]);
    EXPECT_GT (latency[4], latency[1]);
    EXPECT_EQ (latency[9], latency[4]);
}

TEST (Vst3Host, GarbageTruncatedEmptyAndHostileStatesAreSurvived)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    prepare (*plugin, juce::AudioProcessor::singlePrecision, 48000.0, 256);
    setParameter (*plugin, "Morph", 0.5f);
    const auto saved = hostState (*plugin);
    const auto valid = componentState (saved);
    ASSERT_TRUE (isFourTreeState (valid));

    std::vector<std::pair<juce::String, juce::MemoryBlock>> blobs {
        { "empty", juce::MemoryBlock() },
        { "garbage", juce::MemoryBlock ("\x05\x03\x7f this is not a plug-in state", 32) },
    };
    for (const size_t cut : { (size_t) 1, (size_t) 9, valid.getSize() / 4, valid.getSize() / 2, valid.getSize() - 1 })
        blobs.push_back ({ "truncated at " + juce::String ((int) cut), juce::MemoryBlock (valid.getData(), cut) });

    {
        // Nested far deeper than any reader's stack allows.
        juce::MemoryBlock deep;
        juce::MemoryOutputStream out (deep, false);
        for (int level = 0; level < 200000; ++level)
        {
            out << (level == 0 ? "PARAMETERS" : "PARAM");
            out.writeByte (0);
            out.writeCompressedInt (0);
            out.writeCompressedInt (1);
        }
        out.flush();
        blobs.push_back ({ "deep nesting", deep });
    }
    {
        // A tree that claims two billion properties and children.
        juce::MemoryBlock huge;
        juce::MemoryOutputStream out (huge, false);
        out << "PARAMETERS";
        out.writeByte (0);
        out.writeCompressedInt (std::numeric_limits<int>::max());
        for (int i = 0; i < 2000; ++i)
            out << "value";
        out.flush();
        blobs.push_back ({ "huge counts", huge });
    }
    std::mt19937 random (11);
    for (int flip = 0; flip < 25; ++flip)
    {
        auto flipped = valid;
        auto* bytes = static_cast<unsigned char*> (flipped.getData());
        const auto at = random() % flipped.getSize();
        bytes[at] = static_cast<unsigned char> (bytes[at] ^ (1u << (random() % 8)));
        blobs.push_back ({ "bit flip at " + juce::String ((int) at), flipped });
    }

    // A restore over the hang bound is tried once more, from the state it started from, before it
    // fails: a machine loaded by the rest of a parallel test run is told apart from a state that
    // costs the plug-in that time. Both tries are printed, and the second one counts.
    constexpr double hangBoundSeconds = sanitized ? 5.0 : 1.0;
    const auto restoreSeconds = [&] (const juce::MemoryBlock& state)
    {
        const auto start = std::chrono::steady_clock::now();
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };
    auto previous = saved;
    for (const auto& [what, blob] : blobs)
    {
        SCOPED_TRACE (what.toStdString());
        const auto state = withComponentChunk (saved, blob);
        if (const auto first = restoreSeconds (state); first >= hangBoundSeconds)
        {
            restoreSeconds (previous);
            const auto again = restoreSeconds (state);
            std::printf ("[ restore  ] %s: %.3f s, again %.3f s (bound %.1f s)\n", what.toRawUTF8(), first, again, hangBoundSeconds);
            EXPECT_LT (again, hangBoundSeconds);
        }
        previous = state;

        EXPECT_TRUE (processesFiniteAudio (*plugin));
        EXPECT_TRUE (isFourTreeState (componentState (hostState (*plugin))));
    }

    // An empty host state and one the host cannot read change nothing either.
    plugin->setStateInformation (nullptr, 0);
    plugin->setStateInformation ("junk", 4);
    EXPECT_TRUE (processesFiniteAudio (*plugin));
    EXPECT_TRUE (isFourTreeState (componentState (hostState (*plugin))));
}

//==============================================================================
// Hosts on Linux call the plug-in from threads of their own while its message loop runs on
// another thread, and destroy instances at any moment. These cases run many cycles so that a
// race shows up, each in a child process of its own: a crash there is this test's failure, not
// the end of the whole run.
namespace
{
// Every parameter value a host reads, normalised, in the order of the parameter list.
std::vector<float> hostValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

constexpr int firstSlot = 42;
constexpr int slotCount = 400;

// A state in which every named parameter that can, and every slot bound to one of the ten
// default lanes, holds a value of its own, varied by `seed`; with the values a host then reads.
struct DistinctState
{
    juce::MemoryBlock state;
    std::vector<float> values;
};

void restoreOnAnotherThread (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state);

// The values a host reads once a restore of the state has long settled: restored, given time to
// finish on the plug-in's message thread, and restored again over the lanes that now hold them.
std::vector<float> settledValues (const juce::MemoryBlock& state)
{
    auto plugin = loadPlugin();
    if (plugin == nullptr)
        return {};
    restoreOnAnotherThread (*plugin, state);
    juce::Thread::sleep (200);
    restoreOnAnotherThread (*plugin, state);
    return hostValues (*plugin);
}

DistinctState makeDistinctState (float seed)
{
    auto plugin = loadPlugin();
    if (plugin == nullptr)
        return {};
    const auto& parameters = plugin->getParameters();
    for (int i = 0; i < firstSlot; ++i)
        parameters[i]->setValue (std::fmod (seed + 0.137f * (float) i, 1.0f));
    for (int group = 0; group < 4; ++group)
        for (int lane = 0; lane < 10; ++lane)
            parameters[firstSlot + group * 100 + lane]->setValue (std::fmod (seed + 0.071f * (float) (lane + 10 * group), 1.0f));

    // Lets the changes reach the plug-in, as a host's next block would.
    prepare (*plugin, juce::AudioProcessor::singlePrecision, 48000.0, 64);
    Stream<float> (*plugin, 48000.0).next (64);
    plugin->releaseResources();
    const auto state = hostState (*plugin);
    return { state, settledValues (state) };
}

// Runs `body` in a child process; the case passes when the child ends normally, reporting no
// failure. A child that crashes or hangs (the test's time limit) fails it.
void expectSurvivesInChild (const std::function<juce::String()>& body)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT ({
        const auto failure = body();
        if (failure.isNotEmpty())
            std::fprintf (stderr, "%s\n", failure.toRawUTF8());
        std::fflush (stderr);
        std::_Exit (failure.isEmpty() ? 0 : 1);
    }, ::testing::ExitedWithCode (0), "");
}

// Runs `work` on a thread of its own. Meanwhile this thread, the host's message thread, keeps
// dispatching: the hosting side of a call takes the host's message-manager lock.
void runOnHostThread (const std::function<void()>& work)
{
    std::atomic<bool> done { false };
    std::thread host ([&] {
        work();
        done = true;
    });
    while (! done)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::yield();
    host.join();
}

void restoreOnAnotherThread (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
{
    runOnHostThread ([&] { plugin.setStateInformation (state.getData(), (int) state.getSize()); });
}
} // namespace

TEST (Vst3Host, EveryParameterAndSlotHoldsTheRestoredValueWhenARestoreFromAnotherThreadReturns)
{
    const auto first = makeDistinctState (0.11f);
    const auto second = makeDistinctState (0.53f);
    ASSERT_EQ (first.values.size(), second.values.size());
    ASSERT_GE (first.values.size(), (size_t) (firstSlot + slotCount));

    expectSurvivesInChild ([&]() -> juce::String
    {
        auto plugin = loadPlugin();
        if (plugin == nullptr)
            return "no instance";

        int staleNamed = 0, staleSlots = 0;
        constexpr int restores = 200;
        for (int round = 0; round < restores; ++round)
        {
            const auto& expected = round % 2 == 0 ? first : second;
            restoreOnAnotherThread (*plugin, expected.state);
            const auto seen = hostValues (*plugin); // at once: no time for posted work
            for (size_t i = 0; i < (size_t) (firstSlot + slotCount); ++i)
                if (std::abs (seen[i] - expected.values[i]) > 1e-5f)
                    ++(i < (size_t) firstSlot ? staleNamed : staleSlots);
        }
        if (staleNamed + staleSlots == 0)
            return {};
        return juce::String (staleNamed) + " named and " + juce::String (staleSlots) + " slot values of "
               + juce::String (restores * (firstSlot + slotCount)) + " were stale right after the restore returned";
    });
}

TEST (Vst3Host, InstancesCreatedRestoredAndDestroyedAtOnceInATightLoopSurvive)
{
    const auto state = makeDistinctState (0.29f).state;
    ASSERT_GT (state.getSize(), 0u);

    expectSurvivesInChild ([&]() -> juce::String
    {
        auto keeper = loadPlugin(); // keeps the bundle loaded between the cycles
        const auto description = describeBundle();
        juce::VST3PluginFormat format;
        constexpr int cycles = sanitized ? 300 : 1500;
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            juce::String error;
            auto plugin = format.createInstanceFromDescription (description, 48000.0, 512, error);
            if (plugin == nullptr)
                return "cycle " + juce::String (cycle) + ": " + error;

            // The restore posts its message-thread share; the instance goes at once, alternately
            // on the calling host thread and on this thread, which is the host's message thread.
            if (cycle % 2 == 0)
            {
                runOnHostThread ([&] {
                    plugin->setStateInformation (state.getData(), (int) state.getSize());
                    plugin.reset();
                });
            }
            else
            {
                restoreOnAnotherThread (*plugin, state);
                plugin.reset();
            }
        }
        return {};
    });
}

TEST (Vst3Host, EditorsOpenAndCloseAndInstancesCloseOverRestoresInFlight)
{
    const auto first = makeDistinctState (0.41f).state;
    const auto second = makeDistinctState (0.77f).state;

    expectSurvivesInChild ([&]() -> juce::String
    {
        auto keeper = loadPlugin();
        // An editor opened under the thread sanitizer takes about as long as the twelve restores
        // beside it (each instance some seconds): fewer instances keep the case in its time limit.
        constexpr int instances = threadSanitized ? 12 : sanitized ? 50 : 150;
        for (int instance = 0; instance < instances; ++instance)
        {
            auto plugin = loadPlugin();
            if (plugin == nullptr)
                return "no instance";

            std::atomic<bool> restoresDone { false }, editorsClosed { false }, closed { false };
            std::thread host ([&] {
                for (int round = 0; round < 12; ++round)
                {
                    const auto& state = round % 2 == 0 ? first : second;
                    plugin->setStateInformation (state.getData(), (int) state.getSize());
                }
                restoresDone = true;
                while (! editorsClosed)
                    std::this_thread::yield();

                // One more restore, and the instance closes over its message-thread share.
                plugin->setStateInformation (first.getData(), (int) first.getSize());
                plugin.reset();
                closed = true;
            });

            // The editor opens and closes while those restores are posted and run.
            do
            {
                std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
                editor.reset();
                juce::dispatchNextMessageOnSystemQueue (true); // the host thread's calls need it
            } while (! restoresDone);
            editorsClosed = true;

            while (! closed)
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    std::this_thread::yield();
            host.join();
        }
        return {};
    });
}

//==============================================================================
// The editor in a real window: the host's window embeds the plug-in's view, resizes it through
// the view's size constraint and closes it. Needs a display; the suite runs under a virtual X
// server when none is set.
TEST (Vst3Host, EditorOpensInAWindowResizesWithinItsLimitsAndCloses)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);

    for (int opening = 0; opening < 2; ++opening)
    {
        SCOPED_TRACE (opening);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 530);
        EXPECT_EQ (editor->getHeight(), 615);

        {
            // A bare top-level window holding the host's view of the editor, as a host's own
            // plug-in window does.
            juce::Component window;
            window.setOpaque (true);
            window.addAndMakeVisible (*editor);
            window.setSize (editor->getWidth(), editor->getHeight());
            window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
            window.setVisible (true);
            pumpMessages (200);
            ASSERT_NE (window.getPeer(), nullptr);

            struct Resize
            {
                int width, height, expectedWidth, expectedHeight;
            };
            const Resize resizes[] = {
                { 800, 700, 800, 700 },     // within the limits
                { 510, 500, 510, 500 },     // at the minimum
                { 300, 200, 510, 500 },     // below: held at the minimum
                { 1600, 2000, 1600, 2000 }, // at the maximum
                { 2500, 2600, 1600, 2000 }, // beyond: held at the maximum
                { 530, 615, 530, 615 },
            };
            for (const auto& r : resizes)
            {
                editor->setSize (r.width, r.height);
                pumpMessages (30);
                EXPECT_EQ (editor->getWidth(), r.expectedWidth) << r.width << " x " << r.height;
                EXPECT_EQ (editor->getHeight(), r.expectedHeight) << r.width << " x " << r.height;
            }

            // JUCE's embedding of the plug-in's X window posts its resize handling with a bare
            // pointer to itself: let every such call run, and the X server's answers to hiding
            // the window arrive, while the embedding still exists.
            pumpMessages (200);
            window.setVisible (false);
            window.removeChildComponent (editor.get());
            window.removeFromDesktop();
            pumpMessages (200);
        }
        editor.reset();
        pumpMessages (50);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }

    // Audio still runs after the editor closed.
    juce::AudioBuffer<float> buffer (plugin->getTotalNumInputChannels(), 512);
    buffer.clear();
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    plugin->releaseResources();
}

//==============================================================================
// Until a host's run loop drives it (the editor's frame brings one), the plug-in dispatches its
// messages on a thread of its own. Idle, that thread sleeps: it wakes for what is posted (the
// plug-in's few slow timers), not every millisecond. That it delivers what is posted, the
// restores from host threads above show.
namespace
{
// The context switches so far of this process's threads whose name (the kernel keeps 15
// characters of it) is or is not the one given.
long contextSwitchesOfThreads (const std::string& name, bool named)
{
    const auto kept = name.substr (0, 15);
    long switches = 0;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string threadName;
        std::getline (comm, threadName);
        if ((threadName == kept) != named)
            continue;
        std::ifstream status (task.path() / "status");
        for (std::string line; std::getline (status, line);)
            if (line.find ("ctxt_switches:") != std::string::npos)
                switches += std::stol (line.substr (line.find (':') + 1));
    }
    return switches;
}

// The context switches of those threads while `during` runs.
long contextSwitchesWhile (const std::string& name, bool named, const std::function<void()>& during)
{
    const auto before = contextSwitchesOfThreads (name, named);
    during();
    return contextSwitchesOfThreads (name, named) - before;
}

const std::string timerThreadName = "JUCE Timer";

// An opaque window of its own on the desktop that counts its paints.
struct CountingWindow final : juce::Component
{
    CountingWindow()
    {
        setOpaque (true);
        setSize (300, 200);
        addToDesktop (0);
        setVisible (true);
    }
    ~CountingWindow() override { removeFromDesktop(); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::darkgrey);
        ++paints;
    }

    std::atomic<int> paints { 0 };
};

// How long a wait for threads to settle may take; far longer than they need.
constexpr auto settleDeadline = std::chrono::seconds (sanitized ? 60 : 20);
} // namespace

TEST (Vst3Host, ThePluginsOwnMessageThreadSleepsWhileNothingIsPosted)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);

    // This thread sleeps and no audio runs: of the threads besides the timer threads (whose
    // posts wake the plug-in's message thread a few dozen times a second), only that one could
    // wake. Polling every millisecond woke it about a thousand times a second.
    constexpr long boundPerSecond = 200;
    const auto wokenWhileAsleep = [] (std::chrono::milliseconds span)
    {
        return contextSwitchesWhile (timerThreadName, false, [span] { std::this_thread::sleep_for (span); });
    };

    // The plug-in's start-up work is done once its threads stay that quiet for a tenth of a second.
    const auto giveUp = std::chrono::steady_clock::now() + settleDeadline;
    for (long settling = 0; (settling = wokenWhileAsleep (std::chrono::milliseconds (100))) >= boundPerSecond / 10;)
        ASSERT_LT (std::chrono::steady_clock::now(), giveUp) << "the plug-in's threads never settled: they woke "
                                                              << settling << " times in the last tenth of a second";

    // A second over the bound is measured once more before it fails (on a machine loaded by a
    // parallel test run, other work wakes threads too); both are printed, and the second counts.
    auto woken = wokenWhileAsleep (std::chrono::seconds (1));
    if (woken >= boundPerSecond)
    {
        const auto again = wokenWhileAsleep (std::chrono::seconds (1));
        std::printf ("[ idle     ] the idle plug-in's threads woke %ld times in a second, then %ld\n", woken, again);
        woken = again;
    }
    EXPECT_LT (woken, boundPerSecond) << "the idle plug-in's threads woke " << woken << " times in a second";
}

//==============================================================================
// A window's peer paints what is asked for from a timer at the display's rate. With nothing left
// to paint that timer stops (once the back buffer is released, 3 s after its last use), so an idle
// window does not wake the process; a repaint brings it back at once. The plug-in's editor window
// is built from the same GUI code as this one.
TEST (Vst3Host, AnIdleWindowStopsWakingTheProcessAndARepaintStillPaints)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    // Only the timer wake-ups the window adds count: those of the process's other timers (and of
    // the timer threads' own rounds) in half a second before it opens are taken off.
    const auto timerWakeUpsIn = [] (double milliseconds)
    {
        return contextSwitchesWhile (timerThreadName, true, [milliseconds] { pumpMessages (milliseconds); });
    };
    const auto withoutWindow = timerWakeUpsIn (500);

    CountingWindow window;
    pumpMessages (300);
    ASSERT_GT (window.paints.load(), 0);

    pumpMessages (3500); // the back buffer goes 3 s after its last use, and the window's timer with it

    // At the display's rate (60 to 100 times a second) the window's timer alone woke its thread
    // 30 times or more in half a second. Half a second over the bound is counted once more
    // before it fails (a machine loaded by a parallel test run delays timers); both are printed,
    // and the second counts.
    constexpr long bound = 20;
    auto added = timerWakeUpsIn (500) - withoutWindow;
    if (added >= bound)
    {
        const auto again = timerWakeUpsIn (500) - withoutWindow;
        std::printf ("[ idle     ] the idle window added %ld timer wake-ups in half a second, then %ld\n", added, again);
        added = again;
    }
    EXPECT_LT (added, bound) << "the idle window added " << added << " timer wake-ups in half a second";

    const int paintsBefore = window.paints.load();
    window.repaint();
    pumpMessages (200);
    EXPECT_GT (window.paints.load(), paintsBefore) << "a repaint after the quiet spell is painted";

}

// A window repainted at a frame rate (a moving picture, here 30 frames a second) paints each frame
// without a round of its timer: a repaint after a rest is painted in the wake that asked for it, and
// the timer rests as soon as a paint leaves nothing to paint, rather than taking another round to
// hear that the X server has finished the paint's blit.
TEST (Vst3Host, AWindowRepaintedAtAFrameRatePaintsWithoutWakingItsTimer)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    CountingWindow window;
    pumpMessages (300);
    ASSERT_GT (window.paints.load(), 0);

    // Frames of a second, their own timer's wake-ups taken off: the same frames asking a
    // component without a window to repaint.
    juce::Component windowless;
    struct Frames final : juce::Timer
    {
        juce::Component* target = nullptr;
        void timerCallback() override { target->repaint(); }
    } frames;
    const auto timerWakeUpsOfFrames = [&frames] (juce::Component& target)
    {
        frames.target = &target;
        return contextSwitchesWhile (timerThreadName, true, [&frames] {
            frames.startTimer (33);
            pumpMessages (1000);
            frames.stopTimer();
        });
    };
    const auto measure = [&]
    {
        const auto withoutWindow = timerWakeUpsOfFrames (windowless);
        const int paintsBefore = window.paints.load();
        const auto added = timerWakeUpsOfFrames (window) - withoutWindow;
        const int painted = window.paints.load() - paintsBefore;
        return std::pair { added, painted };
    };

    // Taking another round for each blit's report, the window's timer added about nine wake-ups
    // of the timer thread a frame; restarted for each frame and resting at once, about six;
    // painting in the wake that asked, under one (its slow rounds while the back buffer is kept,
    // and the frames whose blit the X server had not yet reported done). A second try counts when
    // the first is over the bound (a loaded machine delays timers and the X server).
    constexpr int boundPerFrame = 3;
    auto [added, painted] = measure();
    ASSERT_GT (painted, 15) << "the frames are painted";
    if (added >= boundPerFrame * painted)
    {
        std::printf ("[ frames   ] %ld timer wake-ups for %d paints\n", added, painted);
        std::tie (added, painted) = measure();
    }
    EXPECT_LT (added, boundPerFrame * painted) << added << " timer wake-ups for " << painted << " paints";

}
