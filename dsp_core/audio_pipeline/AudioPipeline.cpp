/*
 * Passes each call on to a chain of owned stages in the order they were added. All work in place
 * on one buffer, so each stage hears the output of the one before. The name index serves lookups
 * only.
 */
#include "dsp_core/audio_pipeline/AudioPipeline.h"

namespace dsp_core::audio_pipeline
{

void AudioPipeline::addStage (std::unique_ptr<AudioProcessingStage> stage, std::string name)
{
    // A null stage is dropped before it takes a name or number, so the loops below dereference
    // unchecked.
    if (stage == nullptr)
        return;

    if (name.empty())
        name = "stage_" + std::to_string (unnamedCounter++);

    // Read before the push, the size is the new stage's position: 2 for the third.
    nameIndex[name] = stages.size();
    stages.push_back (std::move (stage));
}

void AudioPipeline::addStageById (std::unique_ptr<AudioProcessingStage> stage, StageId id)
{
    addStage (std::move (stage), stageIdToName (id));
}

AudioProcessingStage* AudioPipeline::findStage (const std::string& name) const
{
    const auto found = nameIndex.find (name);
    return found == nameIndex.end() ? nullptr : stages[found->second].get();
}

void AudioPipeline::prepareToPlay (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    blockSize = maximumBlockSize;
    for (auto& stage : stages)
        stage->prepareToPlay (newSampleRate, maximumBlockSize, numChannels);
}

void AudioPipeline::process (juce::AudioBuffer<double>& buffer)
{
    for (auto& stage : stages)
        stage->process (buffer);
}

void AudioPipeline::reset()
{
    for (auto& stage : stages)
        stage->reset();
}

void AudioPipeline::holdState()
{
    for (auto& stage : stages)
        stage->holdState();
}

void AudioPipeline::restoreHeldState()
{
    for (auto& stage : stages)
        stage->restoreHeldState();
}

juce::String AudioPipeline::getName() const
{
    // Stages A and B give "Pipeline[A -> B]"; no stages give "Pipeline[]".
    juce::String name ("Pipeline[");
    for (size_t i = 0; i < stages.size(); ++i)
    {
        if (i > 0)
            name << " -> ";
        name << stages[i]->getName();
    }
    return name + "]";
}

int AudioPipeline::getLatencySamples() const
{
    // In series, delays add: 64, 0 and 10 samples make 74.
    int latency = 0;
    for (const auto& stage : stages)
        latency += stage->getLatencySamples();
    return latency;
}

} // namespace dsp_core::audio_pipeline
