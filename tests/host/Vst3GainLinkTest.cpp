// The gain link as a host hears it: the plug-in moves its output gain itself when the host
// automates the input gain, and the host's side of that parameter (what a DAW shows, records and
// saves) must end up with the value the plug-in plays.
#include "HostStateSupport.h"
#include "tests/support/ParameterEventLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace gain_link_host_cases
{
namespace
{
using namespace host_state;

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// The plug-in's state with the gain link switched on.
juce::MemoryBlock stateWithGainLink (juce::AudioPluginInstance& plugin)
{
    const auto saved = hostState (plugin);
    auto trees = treesOf (pluginBlock (componentChunk (saved)));
    for (auto& tree : trees)
        if (tree.hasType ("PluginSettings"))
            tree.setProperty ("gainLink", true, nullptr);
    return withComponentChunk (saved, blockOf (trees));
}
} // namespace

TEST (Vst3GainLink, TheLinkedOutputGainReachesTheHostAsOneGestureWhenTheHostAutomatesTheInputGain)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    auto* input = parameterNamed (*plugin, "Input Gain");
    auto* output = parameterNamed (*plugin, "Output Gain");
    ASSERT_TRUE (input != nullptr && output != nullptr);
    ASSERT_FLOAT_EQ (output->getValue(), 0.5f); // 0 dB on a symmetric range, as the input

    const auto state = stateWithGainLink (*plugin);
    ASSERT_FALSE (state.isEmpty());
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    pumpMessages (100);
    plugin->prepareToPlay (48000.0, 512);

    const test_support::ParameterEventLog log (*output); // the plug-in calls it on its own message thread

    // The host's automation moves the input gain: the value goes to the plug-in with the next
    // block, on the audio thread.
    input->setValue (0.75f);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    runOnHostThread ([&] {
        for (int block = 0; block < 8; ++block)
        {
            buffer.clear();
            plugin->processBlock (buffer, midi);
        }
    });

    // The plug-in's message thread tells the host; the limit only keeps a fault from hanging.
    for (int i = 0; i < 2000 && std::abs (output->getValue() - 0.25f) > 1.0e-4f; ++i)
        pumpMessages (10);

    EXPECT_NEAR (output->getValue(), 0.25f, 1.0e-4f) << "the host's output gain is not the linked one";
    EXPECT_EQ (log.events(), (std::vector<std::string> { "begin", "value", "end" }));

    // The host's project saves what plays.
    const auto trees = treesOf (pluginBlock (componentChunk (hostState (*plugin))));
    ASSERT_FALSE (trees.empty());
    const auto savedOutput = trees[0].getChildWithProperty ("id", "outputGain");
    EXPECT_NEAR ((double) savedOutput.getProperty ("value"), -18.0, 1.0e-3);
    plugin->releaseResources();
}

} // namespace gain_link_host_cases
