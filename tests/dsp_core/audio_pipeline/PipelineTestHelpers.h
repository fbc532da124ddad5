/*
 * Builds test signals as double buffers, provides an inner stage whose calls can be watched, and
 * scans buffers for subnormal or non-finite samples. The constant, sine and noise builders each
 * pass a per-sample function to makeBuffer, which asks it for one value per channel and index. A
 * test keeps a raw pointer to a ScaleStage, gives ownership to a wrapper, and later reads which
 * rate, block size and sample count the wrapper passed on.
 */
#pragma once

#include "dsp_core/audio_pipeline/AudioProcessingStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <vector>

namespace pipeline_test
{

inline juce::AudioBuffer<double> makeBuffer (int channels, int samples, const std::function<double (int, int)>& value)
{
    juce::AudioBuffer<double> buffer (channels, samples);
    // Channel by channel, samples in order: makeNoise draws from a generator inside value, so this
    // loop order decides which random number lands where.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, value (c, i));
    return buffer;
}

inline juce::AudioBuffer<double> makeConstant (int channels, int samples, double value)
{
    return makeBuffer (channels, samples, [value] (int, int) { return value; });
}

// The offset counts whole samples, so a block of 4800 followed by one made with offset 4800 forms
// an unbroken sine.
inline juce::AudioBuffer<double> makeSine (int channels, int samples, double amplitude, double hz, double rate, int offset = 0)
{
    return makeBuffer (channels, samples, [=] (int, int i) {
        return amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * static_cast<double> (i + offset) / rate);
    });
}

// Deterministic noise in [-amplitude, amplitude], different per channel.
inline juce::AudioBuffer<double> makeNoise (int channels, int samples, double amplitude, int seed = 1)
{
    juce::Random random (seed);
    return makeBuffer (channels, samples, [&] (int, int) { return amplitude * (2.0 * random.nextDouble() - 1.0); });
}

// A stage that multiplies by a constant and reports a fixed latency: a visible inner chain.
class ScaleStage final : public dsp_core::audio_pipeline::AudioProcessingStage
{
public:
    // The latency is only reported; process() delays nothing.
    explicit ScaleStage (double factorToUse, int latencyToReport = 0, juce::String nameToUse = "Scale")
        : factor (factorToUse), latency (latencyToReport), name (std::move (nameToUse)) {}

    void prepareToPlay (double rate, int block, int channels) override
    {
        preparedRate = rate;
        preparedBlock = block;
        preparedChannels = channels;
        ++prepareCount;
    }

    void process (juce::AudioBuffer<double>& buffer) override
    {
        // Keeps the latest call only: when a wrapper splits a long block, this is the size of the
        // last piece.
        lastBlockSize = buffer.getNumSamples();
        processedSamples += buffer.getNumSamples();
        buffer.applyGain (factor);
    }

    void reset() override { ++resetCount; }
    juce::String getName() const override { return name; }
    int getLatencySamples() const override { return latency; }

    double factor;
    int latency;
    long long processedSamples = 0; // at the rate it runs
    juce::String name;
    double preparedRate = 0.0;
    int preparedBlock = 0;
    int preparedChannels = 0;
    int prepareCount = 0;
    int resetCount = 0;
    int lastBlockSize = 0;
};

// Zero is classified apart from subnormal values, so a state snapped to exactly 0.0 does not
// count.
inline bool isSubnormal (double v) { return std::fpclassify (v) == FP_SUBNORMAL; }

inline bool hasSubnormal (const juce::AudioBuffer<double>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (isSubnormal (buffer.getSample (c, i)))
                return true;
    return false;
}

inline bool allFinite (const juce::AudioBuffer<double>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

} // namespace pipeline_test
