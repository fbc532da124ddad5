#include "dsp_core/audio_pipeline/DryWetMixStage.h"

#include <algorithm>
#include <array>

namespace dsp_core::audio_pipeline
{

DryWetMixStage::DryWetMixStage (std::unique_ptr<AudioProcessingStage> innerStage)
    : inner (std::move (innerStage))
{
}

void DryWetMixStage::prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels)
{
    dryBuffer.setSize (maxChannels, juce::jmax (1, maximumBlockSize), false, false, true);
    if (inner != nullptr)
        inner->prepareToPlay (sampleRate, maximumBlockSize, numChannels);

    // The ramp restarts at the current target rather than at fully wet: when the oversampler
    // re-prepares the chain mid-stream, the target the processor set for this block still holds.
    mix.reset (sampleRate, rampSeconds);
}

void DryWetMixStage::process (juce::AudioBuffer<double>& buffer)
{
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), maxChannels);
    // Fully wet and staying so, the output is the processed signal alone: no dry copy. Outside
    // the prepared contract (no room for the dry copy) the stage only processes too.
    const bool fullyWet = ! mix.isSmoothing() && mix.getTargetValue() == 1.0;
    if (fullyWet || n > dryBuffer.getNumSamples())
    {
        if (inner != nullptr)
            inner->process (buffer);
        return;
    }

    for (int c = 0; c < channels; ++c)
    {
        if (buffer.hasBeenCleared())
            dryBuffer.clear (c, 0, n);
        else
            dryBuffer.copyFrom (c, 0, buffer, c, 0, n);
    }

    if (inner != nullptr)
        inner->process (buffer);

    auto* const* wet = buffer.getArrayOfWritePointers();
    const auto* const* dry = dryBuffer.getArrayOfReadPointers();

    if (! mix.isSmoothing())
    {
        const double w = mix.getTargetValue();
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                wet[c][i] = (1.0 - w) * dry[c][i] + w * wet[c][i];
        return;
    }

    // The ramp's weights a stretch at a time, each shared by every channel's frame.
    std::array<double, rampChunk> weights;
    for (int start = 0; start < n; start += rampChunk)
    {
        const int m = std::min (rampChunk, n - start);
        mix.fillNextValues (weights.data(), m);
        for (int c = 0; c < channels; ++c)
        {
            double* out = wet[c] + start;
            const double* in = dry[c] + start;
            for (int i = 0; i < m; ++i)
            {
                const double w = weights[(size_t) i];
                out[i] = (1.0 - w) * in[i] + w * out[i];
            }
        }
    }
}

void DryWetMixStage::reset()
{
    if (inner != nullptr)
        inner->reset();
    dryBuffer.clear();
    mix.setCurrentAndTargetValue (mix.getTargetValue());
}

juce::String DryWetMixStage::getName() const
{
    return "DryWetMix(" + (inner != nullptr ? inner->getName() : juce::String()) + ")";
}

int DryWetMixStage::getLatencySamples() const
{
    return inner != nullptr ? inner->getLatencySamples() : 0;
}

void DryWetMixStage::holdState()
{
    heldMix = mix;
    if (inner != nullptr)
        inner->holdState();
}

void DryWetMixStage::restoreHeldState()
{
    mix.resumeFrom (heldMix);
    if (inner != nullptr)
        inner->restoreHeldState();
}

} // namespace dsp_core::audio_pipeline
