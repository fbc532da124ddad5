/*
 * Multiplies every channel by one shared gain: a settled gain takes one vector multiply per
 * channel, while a moving one is read from a ramp that advances once per frame, whatever the
 * channel count.
 */
#include "dsp_core/audio_pipeline/GainStage.h"

#include <algorithm>
#include <array>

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
    // Before prepareToPlay the buffer passes through unchanged.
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

    // The ramp's gains a stretch at a time, each shared by every channel's frame.
    std::array<double, rampChunk> gains;
    for (int start = 0; start < n; start += rampChunk)
    {
        // The last stretch takes what remains: 150 frames go as 64, 64 and 22.
        const int m = std::min (rampChunk, n - start);
        gain.fillNextValues (gains.data(), m);
        for (int c = 0; c < channels; ++c)
        {
            double* x = data[c] + start;
            for (int i = 0; i < m; ++i)
                x[i] *= gains[(size_t) i];
        }
    }
}

void GainStage::reset()
{
    // Ends a ramp at its target, so the next block doesn't glide.
    gain.setCurrentAndTargetValue (gain.getTargetValue());
}

} // namespace dsp_core::audio_pipeline
