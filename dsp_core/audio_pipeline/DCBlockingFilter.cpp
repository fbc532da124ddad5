#include "dsp_core/audio_pipeline/DCBlockingFilter.h"

#include "dsp_core/audio_pipeline/FirstOrderHighPass.h"

#include <algorithm>

namespace dsp_core::audio_pipeline
{

DCBlockingFilter::DCBlockingFilter (double cutoff)
    : cutoffHz (cutoff)
{
    coefficients = makeFirstOrderHighPass (sampleRate, cutoffHz);
}

namespace
{
    struct Section
    {
        double b0, b1, a1;

        // JUCE's first-order loop: y = b0 x + s; s = b1 x - a1 y.
        double operator() (double input, double& state) const noexcept
        {
            const double output = input * b0 + state;
            state = (input * b1) - (output * a1);
            return output;
        }
    };

    // Denormal guard at the end of each block, as JUCE's filter does it.
    void snapToZero (double& state) noexcept
    {
        juce::dsp::util::snapToZero (state);
    }
}

void DCBlockingFilter::ensureStates (int count)
{
    if (static_cast<int> (states.size()) < count)
        states.resize (static_cast<size_t> (count), 0.0);
    heldStates.resize (states.size(), 0.0);
}

void DCBlockingFilter::prepareToPlay (double newSampleRate, int, int numChannels)
{
    sampleRate = newSampleRate;
    setFirstOrderHighPass (*coefficients, sampleRate, cutoffHz);
    ensureStates (juce::jmax (2, numChannels));
    bypass.prepare (sampleRate);
}

void DCBlockingFilter::process (juce::AudioBuffer<double>& buffer)
{
    const int channels = buffer.getNumChannels();
    if (channels > static_cast<int> (states.size()))
        ensureStates (channels); // more channels than prepared: outside the host contract

    auto* const* data = buffer.getArrayOfWritePointers();
    bypass.startBlock (enabled);
    if (! bypass.isSettled (enabled))
        blend (data, channels, buffer.getNumSamples());
    else if (enabled)
        filter (data, channels, buffer.getNumSamples());
    else
        std::fill (states.begin(), states.end(), 0.0); // switched on again, it starts from rest
}

void DCBlockingFilter::blend (double* const* data, int channels, int n) noexcept
{
    const auto* raw = coefficients->getRawCoefficients();
    const Section section { raw[0], raw[1], raw[2] };

    for (int i = 0; i < n; ++i)
    {
        const double w = bypass.next (enabled);
        for (int c = 0; c < channels; ++c)
        {
            const double x = data[c][i];
            data[c][i] = x + w * (section (x, states[static_cast<size_t> (c)]) - x);
        }
    }

    for (auto& state : states)
        snapToZero (state);
}

void DCBlockingFilter::filter (double* const* data, int channels, int n) noexcept
{
    const auto* raw = coefficients->getRawCoefficients();
    const Section section { raw[0], raw[1], raw[2] };

    int c = 0;
    for (; c + 1 < channels; c += 2)
    {
        double* left = data[c];
        double* right = data[c + 1];
        double leftState = states[static_cast<size_t> (c)], rightState = states[static_cast<size_t> (c + 1)];
        for (int i = 0; i < n; ++i)
        {
            left[i] = section (left[i], leftState);
            right[i] = section (right[i], rightState);
        }
        snapToZero (leftState);
        snapToZero (rightState);
        states[static_cast<size_t> (c)] = leftState;
        states[static_cast<size_t> (c + 1)] = rightState;
    }

    if (c < channels)
    {
        double* samples = data[c];
        double state = states[static_cast<size_t> (c)];
        for (int i = 0; i < n; ++i)
            samples[i] = section (samples[i], state);
        snapToZero (state);
        states[static_cast<size_t> (c)] = state;
    }
}

void DCBlockingFilter::reset()
{
    std::fill (states.begin(), states.end(), 0.0);
    bypass.reset();
}

void DCBlockingFilter::holdState()
{
    std::copy_n (states.begin(), std::min (states.size(), heldStates.size()), heldStates.begin());
}

void DCBlockingFilter::restoreHeldState()
{
    std::copy_n (heldStates.begin(), std::min (states.size(), heldStates.size()), states.begin());
}

} // namespace dsp_core::audio_pipeline
