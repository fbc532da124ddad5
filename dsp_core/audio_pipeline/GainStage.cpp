#include "dsp_core/audio_pipeline/GainStage.h"

namespace dsp_core::audio_pipeline
{

void GainStage::prepareToPlay (double sampleRate, int maximumBlockSize, int channels)
{
    numChannels = channels;
    gain.prepare ({ sampleRate, static_cast<juce::uint32> (juce::jmax (1, maximumBlockSize)),
                    static_cast<juce::uint32> (juce::jmax (1, channels)) });
    gain.setRampDurationSeconds (rampSeconds);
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
        const double g = gain.getGainLinear();
        if (g != 1.0)
            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::multiply (data[c], g, n);
        return;
    }

    // One gain step per frame, shared by every channel. (juce::dsp::Gain::process would put the
    // block's gains on the stack, which at 16x oversampling can be hundreds of kilobytes.)
    for (int i = 0; i < n; ++i)
    {
        const double g = gain.processSample (1.0);
        for (int c = 0; c < channels; ++c)
            data[c][i] *= g;
    }
}

void GainStage::reset()
{
    gain.reset();
}

} // namespace dsp_core::audio_pipeline
