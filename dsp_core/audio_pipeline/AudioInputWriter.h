#pragma once

#include "dsp_core/AudioInputFifo.h"
#include "dsp_core/audio_pipeline/AudioProcessingStage.h"

namespace dsp_core::audio_pipeline
{

// Copies each block into the processor's meter FIFO; the audio passes unchanged.
class AudioInputWriter final : public AudioProcessingStage
{
public:
    explicit AudioInputWriter (AudioInputFifo& target) : fifo (&target) {}

    void prepareToPlay (double, int, int) override {}
    void process (juce::AudioBuffer<double>& buffer) override { fifo->write (buffer); }
    void reset() override { fifo->clear(); }
    juce::String getName() const override { return "AudioInputWriter"; }

private:
    AudioInputFifo* fifo;
};

} // namespace dsp_core::audio_pipeline
