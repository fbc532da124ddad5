/*
 * Soft-limits samples beyond +-1 by mixing each sample with its clamped value, weighted by a ramp
 * that moves one step per sample. process() takes one of three routes per block: blend() while a
 * switch is under way, nothing when settled off, or the plain surge loop when settled on. The
 * ramps are shared by both active routes, so the end of a blend continues without a jump.
 */
#include "dsp_core/audio_pipeline/SurgeStage.h"

#include <algorithm>

namespace dsp_core::audio_pipeline
{

void SurgeStage::updateStep() noexcept
{
    // 1 ms at 48000 Hz gives 1/48 per sample. A duration of one sample or less gives 1, so the
    // ramp is full at once. Without a positive rate the old step stays.
    if (sampleRate > 0.0)
        step = durationSeconds > 1.0 / sampleRate ? 1.0 / (durationSeconds * sampleRate) : 1.0;
}

void SurgeStage::setDurationSeconds (double seconds) noexcept
{
    durationSeconds = seconds;
    updateStep();
}

void SurgeStage::prepareToPlay (double newSampleRate, int, int)
{
    sampleRate = newSampleRate;
    updateStep();
    bypass.prepare (sampleRate);
}

double SurgeStage::surge (double x, double& over, double& under) const noexcept
{
    if (x > 1.0)
    {
        over = std::min (over + step, 1.0);
        under = std::max (under - step, 0.0);
    }
    else if (x < -1.0)
    {
        over = std::max (over - step, 0.0);
        under = std::min (under + step, 1.0);
    }
    else
    {
        over = std::max (over - step, 0.0);
        under = std::max (under - step, 0.0);
    }

    // The weight is g = 1 - (1 - r^2)^8. At r = 0 the sample passes unchanged, at r = 1 it is
    // clamped; at r = 0.5, g is about 0.9 and x = 1.5 comes out near 1.05. Inside +-1 both terms
    // hold x, so the ramp has no effect there.
    const double r = x >= 0.0 ? over : under;
    const double q = 1.0 - r * r;
    const double q2 = q * q;
    const double q4 = q2 * q2;
    const double g = 1.0 - q4 * q4;
    return g * std::clamp (x, -1.0, 1.0) + (1.0 - g) * x;
}

void SurgeStage::process (juce::AudioBuffer<double>& buffer)
{
    bypass.startBlock (enabled);
    if (! bypass.isSettled (enabled))
    {
        blend (buffer);
        return;
    }
    if (! enabled)
    {
        overRamp = {}; // switched on again, it starts from rest
        underRamp = {};
        return;
    }

    const int n = buffer.getNumSamples();
    const int channels = std::min (buffer.getNumChannels(), 2);
    for (int c = 0; c < channels; ++c)
    {
        double over = overRamp[static_cast<size_t> (c)];
        double under = underRamp[static_cast<size_t> (c)];
        auto* data = buffer.getWritePointer (c);

        for (int i = 0; i < n; ++i)
            data[i] = surge (data[i], over, under);

        overRamp[static_cast<size_t> (c)] = over;
        underRamp[static_cast<size_t> (c)] = under;
    }
}

void SurgeStage::blend (juce::AudioBuffer<double>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    const int channels = std::min (buffer.getNumChannels(), 2);
    auto* const* data = buffer.getArrayOfWritePointers();

    for (int i = 0; i < n; ++i)
    {
        // Drawn once per sample, outside the channel loop, so both channels get the same weight.
        // At w = 0 the input stays, at w = 1 it is the full surge output.
        const double w = bypass.next (enabled);
        for (int c = 0; c < channels; ++c)
        {
            const double x = data[c][i];
            data[c][i] = x + w * (surge (x, overRamp[static_cast<size_t> (c)], underRamp[static_cast<size_t> (c)]) - x);
        }
    }

}

void SurgeStage::holdState()
{
    heldOverRamp = overRamp;
    heldUnderRamp = underRamp;
    heldBypass = bypass;
}

void SurgeStage::restoreHeldState()
{
    overRamp = heldOverRamp;
    underRamp = heldUnderRamp;
    bypass = heldBypass;
    // Uses the current sampleRate, so prepareToPlay has to set the new rate before the held state
    // is restored.
    bypass.retime (sampleRate);
}

void SurgeStage::reset()
{
    overRamp = {};
    underRamp = {};
    bypass.reset();
}

} // namespace dsp_core::audio_pipeline
