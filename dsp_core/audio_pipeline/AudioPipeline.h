#pragma once

#include "dsp_core/audio_pipeline/AudioProcessingStage.h"
#include "dsp_core/audio_pipeline/StageId.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace dsp_core::audio_pipeline
{

// An ordered list of stages that is itself a stage. Filled once on the message thread; its
// structure never changes afterwards, so the audio thread may iterate it while the message
// thread reads names and latencies.
class AudioPipeline final : public AudioProcessingStage
{
public:
    AudioPipeline() = default;

    // Appends the stage. An empty name becomes "stage_N"; a name used before now finds the new
    // stage, while the older one keeps processing.
    void addStage (std::unique_ptr<AudioProcessingStage> stage, std::string name);
    void addStageById (std::unique_ptr<AudioProcessingStage> stage, StageId id);

    // The stage last added under this name, or null.
    AudioProcessingStage* findStage (const std::string& name) const;
    int getNumStages() const noexcept { return static_cast<int> (stages.size()); }

    void prepareToPlay (double newSampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    void holdState() override;
    void restoreHeldState() override;
    juce::String getName() const override;
    int getLatencySamples() const override;

    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

private:
    std::vector<std::unique_ptr<AudioProcessingStage>> stages;
    std::unordered_map<std::string, size_t> nameIndex;
    int unnamedCounter = 0;
    double sampleRate = 44100.0;
    int blockSize = 512;
};

} // namespace dsp_core::audio_pipeline
