#include "dsp_core/audio_pipeline/SurgeStage.h"

#include <algorithm>

namespace dsp_core::audio_pipeline
{

void SurgeStage::updateStep() noexcept
{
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
}

void SurgeStage::process (juce::AudioBuffer<double>& buffer)
{
    if (! enabled)
        return;

    const int n = buffer.getNumSamples();
    const int channels = std::min (buffer.getNumChannels(), 2);
    for (int c = 0; c < channels; ++c)
    {
        double over = overRamp[static_cast<size_t> (c)];
        double under = underRamp[static_cast<size_t> (c)];
        auto* data = buffer.getWritePointer (c);

        for (int i = 0; i < n; ++i)
        {
            const double x = data[i];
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

            const double r = x >= 0.0 ? over : under;
            const double q = 1.0 - r * r;
            const double q2 = q * q;
            const double q4 = q2 * q2;
            const double g = 1.0 - q4 * q4;
            data[i] = g * std::clamp (x, -1.0, 1.0) + (1.0 - g) * x;
        }

        overRamp[static_cast<size_t> (c)] = over;
        underRamp[static_cast<size_t> (c)] = under;
    }
}

void SurgeStage::reset()
{
    overRamp = {};
    underRamp = {};
}

} // namespace dsp_core::audio_pipeline
