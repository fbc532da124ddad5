#include <gtest/gtest.h>

#include "plugin/PluginAudioProcessor.h"
#include "plugin/PluginStateSerializer.h"
#include "service/PluginPresetSerializer.h"
#include "tests/plugin/ProcessorTestHelpers.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
namespace serializer = plugin_core::PluginStateSerializer;

// A prepared processor whose played output gain is read where the audio thread sets it: the
// output stage's target after a block.
struct LinkedProcessor
{
    LinkedProcessor() { processor.prepareToPlay (48000.0, 256); }

    void set (const char* id, float decibels)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (decibels));
    }

    float parameterDb (const char* id) const
    {
        auto* parameter = processor.parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    // What the output stage plays after a block, in dB.
    float playedDb()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // anything posted has its turn
        return (float) (20.0 * std::log10 (processor.getChain().outputGain->getTargetGain()));
    }

    PluginAudioProcessor processor;
};

juce::MemoryBlock save (PluginAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock withoutReference (const juce::MemoryBlock& state)
{
    auto trees = serializer::readBlock (state.getData(), state.getSize());
    trees.settings.removeProperty ("gainLinkReference", nullptr);
    juce::MemoryBlock block;
    serializer::appendTrees (block, trees);
    return block;
}

// The preset's lanes and parameters with the link on, as a preset saved before the link kept its
// reference.
juce::MemoryBlock linkedPresetWithoutReference (const juce::MemoryBlock& preset)
{
    const auto read = Service::PluginPresetSerializer::deserialize (preset.getData(), (int) preset.getSize());
    Service::PluginPresetSerializer::SettingsValues settings;
    settings.gainLink = true;
    return Service::PluginPresetSerializer::serializeParts (read.laneMixer, {}, read.parameters, settings, {}, {}, {}).data;
}
} // namespace

// The output plays Output Gain offset by the input's move since the link was switched on,
// clamped to the range: a function of the two values and the reference, whatever came before.
TEST (GainLink, TheOutputPlaysOutputGainOffsetByTheInputsMoveSinceTheLinkWasSwitchedOn)
{
    struct Case
    {
        const char* what;
        float inputAtSwitch, input;
        std::vector<float> outputMoves; // the last one stands
        float played;
    };
    const Case cases[] = {
        { "switched on, nothing moved", 5.0f, 5.0f, { -2.0f }, -2.0f },
        { "input up", 0.0f, 6.0f, { 0.0f }, -6.0f },
        { "then Output Gain moved", 0.0f, 6.0f, { -3.0f }, -9.0f },
        { "a lane 0/-6/0/-12/0 dB", 0.0f, 3.0f, { -6.0f, 0.0f, -12.0f, 0.0f }, -3.0f },
        { "clamped at the top", 0.0f, -12.0f, { 30.0f }, 36.0f },
        { "clamped at the bottom", 0.0f, 24.0f, { -20.0f }, -36.0f },
    };
    for (const auto& c : cases)
    {
        LinkedProcessor p;
        p.set ("inputGain", c.inputAtSwitch);
        p.processor.setGainLinkEnabled (true);
        p.set ("inputGain", c.input);
        for (const auto output : c.outputMoves)
        {
            p.set ("outputGain", output);
            p.playedDb(); // each move is heard before the next
        }
        EXPECT_NEAR (p.playedDb(), c.played, 1e-3) << c.what;
        EXPECT_NEAR (p.processor.playedOutputGain(), c.played, 1e-3) << c.what;
        // The link writes no parameter: Output Gain holds the last value it was given.
        EXPECT_NEAR (p.parameterDb ("outputGain"), c.outputMoves.back(), 1e-3) << c.what;
    }
}

TEST (GainLink, TheOutputGainThatPlaysALevelIsTheInverseWithinTheRange)
{
    LinkedProcessor p;
    p.processor.setGainLinkEnabled (true); // at 0 dB input
    p.set ("inputGain", 6.0f);
    EXPECT_NEAR (p.processor.outputGainPlaying (-9.0f), -3.0f, 1e-3);
    EXPECT_NEAR (p.processor.outputGainPlaying (36.0f), 36.0f, 1e-3); // plays 30 dB, the most there is
    p.set ("outputGain", p.processor.outputGainPlaying (-9.0f));
    EXPECT_NEAR (p.playedDb(), -9.0f, 1e-3);

    p.processor.setGainLinkEnabled (false);
    EXPECT_NEAR (p.processor.outputGainPlaying (-9.0f), -9.0f, 1e-6);
    EXPECT_NEAR (p.playedDb(), -3.0f, 1e-3); // Output Gain itself, once unlinked without undo
}

// A state and a preset keep the reference: reopened, they play what they played when saved, from
// the Output Gain the user set. One saved before the reference was kept plays its Output Gain.
TEST (GainLink, StatesAndPresetsKeepTheReferenceAndOlderOnesPlayTheirOutputGain)
{
    LinkedProcessor source;
    source.processor.setGainLinkEnabled (true); // reference: 0 dB input
    source.set ("inputGain", 6.0f);
    source.set ("outputGain", -2.0f);
    ASSERT_NEAR (source.playedDb(), -8.0f, 1e-3);

    const auto state = save (source.processor);
    juce::MemoryBlock preset;
    source.processor.savePluginPreset (preset);

    const auto presetWithoutReference = linkedPresetWithoutReference (preset);

    struct Case
    {
        const char* what;
        std::function<void (PluginAudioProcessor&)> reopen;
        float played;
    };
    const Case cases[] = {
        { "state", [&] (PluginAudioProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); }, -8.0f },
        { "state saved before", [&] (PluginAudioProcessor& p) {
             const auto older = withoutReference (state);
             p.setStateInformation (older.getData(), (int) older.getSize());
         }, -2.0f },
        { "preset", [&] (PluginAudioProcessor& p) { p.loadPluginPreset (preset.getData(), (int) preset.getSize(), {}, "Linked"); }, -8.0f },
        { "preset saved before", [&] (PluginAudioProcessor& p) {
             p.loadPluginPreset (presetWithoutReference.getData(), (int) presetWithoutReference.getSize(), {}, "Older");
         }, -2.0f },
    };
    for (const auto& c : cases)
    {
        LinkedProcessor target;
        target.set ("inputGain", -20.0f); // a link already on elsewhere changes nothing
        target.processor.setGainLinkEnabled (true);
        c.reopen (target.processor);
        EXPECT_TRUE (target.processor.settings.gainLink.get()) << c.what;
        EXPECT_NEAR (target.parameterDb ("outputGain"), -2.0f, 1e-3) << c.what;
        EXPECT_NEAR (target.playedDb(), c.played, 1e-3) << c.what;
        // The input moves on from there as it did before the save.
        target.set ("inputGain", 0.0f);
        EXPECT_NEAR (target.playedDb(), c.played + 6.0f, 1e-3) << c.what;
    }
}

// A host's Input Gain lane plays +12 dB on the audio thread while a state or preset without a
// stored reference is restored with Input Gain at 0 dB: the reference is the restored data's,
// never what the lane wrote meanwhile. Initialize Preset and a curve preset's reset take the
// default Input Gain's, whatever the lane plays.
TEST (GainLink, TheReferenceComesFromTheRestoredDataWhileAnInputLanePlaysAnotherValue)
{
    LinkedProcessor source;
    source.processor.setGainLinkEnabled (true); // at 0 dB input
    source.set ("outputGain", -2.0f);
    const auto state = withoutReference (save (source.processor));
    juce::MemoryBlock preset;
    source.processor.savePluginPreset (preset);
    const auto presetWithoutReference = linkedPresetWithoutReference (preset);
    juce::MemoryBlock curve;
    source.processor.serializeTransferFunctionPreset (curve);

    const float restoredReference = source.processor.getGainLink().referenceAt (0.0f);
    struct Case
    {
        const char* what;
        int rounds;
        std::function<void (PluginAudioProcessor&)> restore;
    };
    const Case cases[] = {
        { "state", 300, [&] (PluginAudioProcessor& p) { p.setStateInformation (state.getData(), (int) state.getSize()); } },
        { "preset", 100, [&] (PluginAudioProcessor& p) {
             p.loadPluginPreset (presetWithoutReference.getData(), (int) presetWithoutReference.getSize(), {}, "Older");
         } },
        { "Initialize Preset", 100, [] (PluginAudioProcessor& p) { p.initializePreset(); } },
        { "curve preset", 100, [&] (PluginAudioProcessor& p) { p.loadTransferFunctionWithUndo (curve.getData(), (int) curve.getSize(), {}, "Curve"); } },
    };
    for (const auto& c : cases)
    {
        LinkedProcessor target;
        target.processor.setGainLinkEnabled (true);
        auto* input = target.processor.parameters.getParameter ("inputGain");
        const float lane = input->convertTo0to1 (12.0f);

        std::atomic<bool> done { false };
        std::atomic<int> writes { 0 };
        std::thread host ([&]
        {
            while (! done.load())
            {
                input->setValueNotifyingHost (lane);
                writes.fetch_add (1);
            }
        });
        while (writes.load() == 0)
            std::this_thread::yield();

        int fromTheLane = 0;
        for (int round = 0; round < c.rounds; ++round)
        {
            c.restore (target.processor);
            fromTheLane += std::abs (target.processor.settings.gainLinkReference.get() - restoredReference) > 1.0e-6f ? 1 : 0;
        }
        done.store (true);
        host.join();

        EXPECT_TRUE (target.processor.settings.gainLink.get()) << c.what;
        EXPECT_EQ (fromTheLane, 0) << c.what << ": restores whose reference is the lane's, of " << c.rounds;
    }
}
