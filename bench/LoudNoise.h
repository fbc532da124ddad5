#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <random>

namespace halvo_bench
{

// Full-scale white noise, the same every run: the worst case for every level-dependent stage.
inline juce::AudioBuffer<double> makeLoudNoise (int channels, int samples)
{
    juce::AudioBuffer<double> noise (channels, samples);
    std::mt19937 random (1);
    std::uniform_real_distribution<double> sample (-1.0, 1.0);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            noise.setSample (c, i, sample (random));
    return noise;
}

} // namespace halvo_bench
