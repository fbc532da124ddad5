// End-to-end checks of the built VST3 bundle through JUCE's own VST3 hosting: what a host sees
// when it scans, instantiates and streams audio through the plug-in.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>

namespace
{
struct HostEnvironment : ::testing::Environment
{
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

const auto* const hostEnvironment = ::testing::AddGlobalTestEnvironment (new HostEnvironment());

juce::File bundle() { return juce::File (juce::String (HALVO_VST3_BUNDLE)); }

juce::PluginDescription describeBundle()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (describeBundle(), 48000.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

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
void fillSine (juce::AudioBuffer<Sample>& buffer, double frequency, double sampleRate)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (channel, i, (Sample) (0.8 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate)));
}
} // namespace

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
}

TEST (Vst3Host, ProcessesFiniteAudioInBothPrecisions)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->supportsDoublePrecisionProcessing());

    for (const auto precision : { juce::AudioProcessor::singlePrecision, juce::AudioProcessor::doublePrecision })
    {
        plugin->setProcessingPrecision (precision);
        plugin->prepareToPlay (48000.0, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
        {
            if (precision == juce::AudioProcessor::singlePrecision)
            {
                juce::AudioBuffer<float> buffer (2, 512);
                fillSine (buffer, 440.0, 48000.0);
                plugin->processBlock (buffer, midi);
                EXPECT_TRUE (allFinite (buffer));
            }
            else
            {
                juce::AudioBuffer<double> buffer (2, 512);
                fillSine (buffer, 440.0, 48000.0);
                plugin->processBlock (buffer, midi);
                EXPECT_TRUE (allFinite (buffer));
            }
        }
        plugin->releaseResources();
    }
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
