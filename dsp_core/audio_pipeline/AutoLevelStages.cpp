#include "dsp_core/audio_pipeline/AutoLevelStages.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp_core::audio_pipeline
{

namespace
{
    // Below this the envelope is silence; snapping keeps a long release out of denormals.
    constexpr double envelopeFloor = 1.0e-30;
}

void AutoSquashStage::prepareToPlay (double sampleRate, int maximumBlockSize, int)
{
    auto& s = *state;
    s.computeCoefficients (sampleRate);
    s.ensureGainCapacity (juce::jmax (1, maximumBlockSize));
    s.gainBuffer.clear();
    s.envelope = 0.0;
    s.holdCounter = 0;
    s.enableRamp = s.enabled.load (std::memory_order_relaxed) ? 1.0 : 0.0;
    s.smoothedGain = 1.0;
    targetSmoother.reset (sampleRate > 0.0 ? sampleRate : 44100.0, targetRampSeconds);
    targetSmoother.setCurrentAndTargetValue (s.targetLevel);
}

void AutoSquashStage::process (juce::AudioBuffer<double>& buffer)
{
    const int n = buffer.getNumSamples();
    if (n == 0)
        return;

    auto& s = *state;
    s.ensureGainCapacity (n);
    auto* gains = s.gainBuffer.getWritePointer (0);

    const double e = s.enabled.load (std::memory_order_relaxed) ? 1.0 : 0.0;
    const double rampStep = 1.0 / static_cast<double> (s.enableRampSamples);
    targetSmoother.setTargetValue (s.targetLevel);

    const int channels = buffer.getNumChannels();
    auto* const* data = buffer.getArrayOfWritePointers();
    const double minGain = 1.0 / s.maxGain;

    double envelope = s.envelope;
    int holdCounter = s.holdCounter;
    double enableRamp = s.enableRamp;
    double smoothedGain = s.smoothedGain;

    for (int i = 0; i < n; ++i)
    {
        const double t = targetSmoother.getNextValue();

        double peak = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            const double magnitude = std::abs (data[c][i]);
            if (magnitude > peak && magnitude <= std::numeric_limits<double>::max())
                peak = magnitude; // NaN and infinity are skipped: they would stick the envelope
        }

        if (peak > envelope)
        {
            envelope += (peak - envelope) * s.attackCoeff;
            holdCounter = s.holdSamples;
        }
        else if (holdCounter > 0)
        {
            --holdCounter;
        }
        else
        {
            envelope += (peak - envelope) * s.releaseCoeff;
        }

        double gain = 1.0;
        if (envelope > s.threshold)
            gain = std::max (minGain, std::min (s.maxGain, t / envelope));

        enableRamp = enableRamp < e ? std::min (enableRamp + rampStep, e) : std::max (enableRamp - rampStep, e);
        gain = (gain - 1.0) * enableRamp + 1.0;

        if (gain >= smoothedGain)
            smoothedGain += (gain - smoothedGain) * s.gainSmoothingCoeff;
        else
            smoothedGain = gain; // reductions act at once, increases are smoothed

        gains[i] = smoothedGain;
        for (int c = 0; c < channels; ++c)
            data[c][i] *= smoothedGain;
    }

    s.envelope = envelope < envelopeFloor ? 0.0 : envelope;
    s.holdCounter = holdCounter;
    s.enableRamp = enableRamp;
    s.smoothedGain = smoothedGain;
}

void AutoSquashStage::reset()
{
    auto& s = *state;
    s.envelope = 0.0;
    s.holdCounter = 0;
    s.enableRamp = s.enabled.load (std::memory_order_relaxed) ? 1.0 : 0.0;
    s.smoothedGain = 1.0;
    s.gainBuffer.clear();
    targetSmoother.setCurrentAndTargetValue (s.targetLevel);
}

void AutoRestoreStage::prepareToPlay (double sampleRate, int maximumBlockSize, int)
{
    state->computeCoefficients (sampleRate);
    state->ensureGainCapacity (juce::jmax (1, maximumBlockSize));
}

void AutoRestoreStage::process (juce::AudioBuffer<double>& buffer)
{
    const int n = std::min (buffer.getNumSamples(), state->gainBuffer.getNumSamples());
    const auto* gains = state->gainBuffer.getReadPointer (0);
    const int channels = buffer.getNumChannels();
    auto* const* data = buffer.getArrayOfWritePointers();

    for (int i = 0; i < n; ++i)
    {
        const double g = gains[i];
        if (g > 0.0 && g != 1.0)
        {
            const double inverse = 1.0 / g;
            for (int c = 0; c < channels; ++c)
                data[c][i] *= inverse;
        }
    }
}

} // namespace dsp_core::audio_pipeline
