#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace dsp_core
{

// State shared by the auto squash stage (before the waveshaper) and the auto restore stage (at
// the end of the chain): the squash brings the signal to a target level and records the gain of
// every sample in `gainBuffer`; the restore divides by the same gains within the same block.
// Owned by the processor, which writes `enabled` and `targetLevel` every block. `enabled` is also
// switched from the message thread (the NORM button, preset and state loads), so it is atomic.
struct AutoLevelState
{
    double maxGain = 100.0;             // squash gain bound, both directions (1/100 to 100)
    double threshold = 0.001;           // envelope below which no gain is applied
    double attackSeconds = 0.0005;
    double releaseSeconds = 0.2;
    double holdSeconds = 0.04;          // envelope hold after a new peak
    double enableRampSeconds = 0.02;    // fade of the effect when switched on or off
    double gainSmoothingSeconds = 0.002; // smoothing of rising gain

    std::atomic<bool> enabled { false };
    double targetLevel = 0.9;

    juce::AudioBuffer<double> gainBuffer { 1, 0 };
    bool gainsAreUnity = false;  // the squash applied gain 1 to every sample of the last block
    int unityGainSamples = 0;    // leading samples of gainBuffer known to hold 1.0
    double envelope = 0.0;
    int holdCounter = 0;
    double enableRamp = 0.0; // 0 = effect off, 1 = fully on
    double smoothedGain = 1.0;

    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double gainSmoothingCoeff = 0.0;
    int holdSamples = 0;
    int enableRampSamples = 1;
    double sampleRate = 44100.0;

    // One-pole coefficients and sample counts for `rate` (44100 Hz when rate is not positive).
    void computeCoefficients (double rate) noexcept;

    // Gives the gain buffer room for `numSamples` without ever shrinking its allocation.
    void ensureGainCapacity (int numSamples);
};

} // namespace dsp_core
