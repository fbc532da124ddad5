#pragma once

#include "plugin/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace integration_test
{

// A processor with nothing but the real parameter tree, for testing the parts the plug-in's
// processor is built from without the processor itself.
class BareProcessor final : public juce::AudioProcessor
{
public:
    BareProcessor() : BareProcessor (plugin_core::ParameterLayoutBuilder().build()) {}
    // A tree of just the given parameters, for views that read a few of them.
    explicit BareProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : parameters (*this, nullptr, "PARAMETERS", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

// What a host hears of the processor: parameter edits and display updates.
struct HostRecorder final : juce::AudioProcessorListener
{
    struct Edit
    {
        int index;
        float value;
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { edits.push_back ({ index, value }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.parameterInfoChanged)
            ++parameterInfoChanges;
    }

    std::vector<Edit> edits;
    int parameterInfoChanges = 0;
};

} // namespace integration_test
