#pragma once

#include "dsp_core/AudioInputFifo.h"
#include "dsp_core/AutoLevelState.h"
#include "dsp_core/SeamlessTransferFunction.h"
#include "dsp_core/audio_pipeline/AudioPipeline.h"
#include "dsp_core/audio_pipeline/ProcessorChain.h"
#include "plugin/ParameterHandles.h"
#include "plugin/PluginSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

// The plug-in as the host drives it: buses, the 42 host parameters, and the double-precision
// chain that every block runs through, in either host precision, with its latency.
//
// Audio thread rules: parameters are read through handles looked up at construction, every
// buffer is sized in prepareToPlay, blocks longer than prepared are processed in prepared-size
// pieces, and nothing of our own locks or allocates.
class PluginAudioProcessor : public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener
{
public:
    PluginAudioProcessor();
    ~PluginAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    // Framework overrides
    const juce::String getName() const override { return "Pellucite Vivuzedude"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // Message thread

    // Brings the oversampler to the settings' factor and reports the resulting latency to the
    // host. Safe while audio runs: the audio thread switches the factor at its next block.
    void updateLatency();
    // Stores the index (clamped to 0..4), updates the latency and tells the listeners.
    void setOversamplingIndex (int index);

    // Where the per-block update pushes the morph position when it moved by more than 0.0001
    // since the last push (the curve editor's morph, which re-renders gesture-driven lanes).
    // Called on the audio thread; set it before audio runs.
    void setMorphPositionTarget (std::function<void (double)> target) { morphPositionTarget = std::move (target); }

    // The raw value of a parameter moved by the two slots' depths times the previous block's
    // modulator outputs, clamped to [minimum, maximum]. Looks the ids up: not for the audio thread.
    double getModulatedParameterValue (const juce::String& id, const juce::String& depth1Id, const juce::String& depth2Id,
                                       double minimum, double maximum) const;

    //==============================================================================
    // What the editor and the rest of the plug-in reach
    juce::AudioProcessorValueTreeState parameters;
    PluginSettings settings;
    juce::ChangeBroadcaster changeBroadcaster; // a change message whenever a setting changes
    std::unique_ptr<dsp_core::SeamlessTransferFunction> transferFunction;

    std::function<void()> onPresetLoaded;
    std::function<void (dsp_core::LaneMixer::MixerMode)> onMixerModeChanged;
    int editingMode = 1; // transfer_function_editor::EditingTool::Harmonic

    dsp_core::AudioInputFifo inputFifo { dsp_core::AudioInputFifo::defaultCapacity };
    juce::String currentPresetPath;

    // Typed pointers into the chain (all set after construction).
    const dsp_core::audio_pipeline::ProcessorChain& getChain() const noexcept { return chain; }
    dsp_core::AutoLevelState& getAutoLevelState() noexcept { return autoLevel; }
    // The slots' outputs of the last processed block, which the next block's update reads.
    double getModulatorValue (int slot) const noexcept { return modulatorValues[(size_t) slot]; }
    double getBpm() const noexcept { return bpm; }
    bool isFadeInPending() const noexcept { return fadeInPending; }

private:
    void buildPipeline();

    template <typename Sample>
    void processHostBlock (juce::AudioBuffer<Sample>& buffer);
    void readPlayHead();
    template <typename Sample>
    void copySidechainToModulators (const juce::AudioBuffer<Sample>& hostBuffer, int startSample, int numSamples);
    void processDoubleBlock (juce::AudioBuffer<double>& buffer);
    void updatePipelineParameters();
    void updateModulatorSlot (int slot);
    void pushMorph (double morph);
    double modulated (const plugin_core::ModulatedParameter& parameter) const noexcept;

    plugin_core::ParameterHandles handles;

    dsp_core::audio_pipeline::AudioPipeline pipeline;
    dsp_core::audio_pipeline::ProcessorChain chain; // root moved into `pipeline`; pointers only
    dsp_core::AutoLevelState autoLevel;
    std::array<double, 2> modulatorValues {};

    const std::atomic<float>* morphValue = nullptr;
    double lastMorphPushed = -1.0;
    std::function<void (double)> morphPositionTarget;

    double bpm = 120.0;
    double ppqPosition = 0.0;
    bool isPlaying = false;

    int preparedBlockSize = 0;
    int sidechainFirstChannel = 0; // where the sidechain bus starts in the host buffer
    int sidechainChannels = 0;     // 0 when there is none or it is disabled
    juce::AudioBuffer<double> workBuffer;
    juce::AudioBuffer<double> sidechainBuffer;
    juce::AudioBuffer<double> sidechainView; // the current block's part of sidechainBuffer
    std::array<int, 2> envInputChoice {};
    juce::AudioBuffer<double> dryBuffer;
    bool fadeInPending = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
