#include "dsp_core/audio_pipeline/GainStage.h"

namespace dsp_core::audio_pipeline
{

void GainStage::prepareToPlay (double sampleRate, int, int channels)
{
    numChannels = channels;
    gain.reset (sampleRate, rampSeconds);
    prepared = true;
}

void GainStage::process (juce::AudioBuffer<double>& buffer)
{
    if (! prepared)
        return;

    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    auto* const* data = buffer.getArrayOfWritePointers();

    if (! gain.isSmoothing())
    {
        const double g = gain.getTargetValue();
        if (g != 1.0)
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::multiply (data[c], g, n);
        return;
    }

    // One gain step per frame, shared by every channel.
    for (int i = 0; i < n; ++i)
    {
        const double g = gain.getNextValue();
        for (int c = 0; c < channels; ++c)
            data[c][i] *= g;
    }
}

void GainStage::reset()
{
    gain.setCurrentAndTargetValue (gain.getTargetValue());
}

} // namespace dsp_core::audio_pipeline
