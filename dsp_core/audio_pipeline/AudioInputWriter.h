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
    void process (juce::AudioBuffer<double>& buffer) override
    {
        if (! held)
            fifo->write (buffer);
    }
    // The ring's read position belongs to the reader (the editor's meter): a reset on the audio
    // thread must not move it, so the writer, which keeps nothing else, leaves the ring alone.
    void reset() override {}
    // The passes of the oversampler's factor change that are undone afterwards write nothing:
    // the meter hears each block once.
    void holdState() override { held = true; }
    void restoreHeldState() override { held = false; }
    juce::String getName() const override { return "AudioInputWriter"; }

private:
    AudioInputFifo* fifo;
    bool held = false;
};

} // namespace dsp_core::audio_pipeline
