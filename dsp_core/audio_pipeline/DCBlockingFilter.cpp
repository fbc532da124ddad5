/*
 * Runs a one-state high-pass per channel and fades between its output and the unfiltered input
 * when the stage is switched. Each non-empty block first settles the blend's position, leaves the
 * samples alone if the stage is fully off, primes stale or freshly reset states, then takes either
 * the plain filter loop or the blending one. The states and the blend position survive a new
 * sample rate, while a reset discards both and makes the next filtered block prime again.
 */
#include "dsp_core/audio_pipeline/DCBlockingFilter.h"

#include "dsp_core/audio_pipeline/FirstOrderHighPass.h"

#include <algorithm>

namespace dsp_core::audio_pipeline
{

DCBlockingFilter::DCBlockingFilter (double cutoff)
    : cutoffHz (cutoff)
{
    coefficients = makeFirstOrderHighPass (sampleRate, cutoffHz);
    // At the initial 48000 Hz the glide is 48000 x 0.2 = 9600 samples long. Later rate changes
    // only rescale it: position 2400 of 9600 becomes 4800 of 19200 at 96000 Hz.
    bypass.prepare (sampleRate);
}

namespace
{
    // Denormal guard at the end of each block, as JUCE's filter does it.
    void snapToZero (double& state) noexcept
    {
        // The qualified name is needed: a bare snapToZero would find this function and recurse.
        juce::dsp::util::snapToZero (state);
    }
}

void DCBlockingFilter::ensureStates (int count)
{
    if (static_cast<int> (states.size()) < count)
        states.resize (static_cast<size_t> (count), 0.0);
    // Sized here so that holdState and restoreHeldState copy every channel without allocating.
    heldStates.resize (states.size(), 0.0);
}

void DCBlockingFilter::prepareToPlay (double newSampleRate, int, int numChannels)
{
    sampleRate = newSampleRate;
    setFirstOrderHighPass (*coefficients, sampleRate, cutoffHz);
    // At least two states, so a stereo block after a mono prepare needs no resize in process.
    ensureStates (juce::jmax (2, numChannels));
    bypass.retime (sampleRate);
}

void DCBlockingFilter::prime (const double* const* data, int channels) noexcept
{
    // Output b0 x + s is 0 for s = -b0 x, and the state stays there while x does (b1 = -b0).
    const double b0 = coefficients->getRawCoefficients()[0];
    for (int c = 0; c < channels; ++c)
    {
        const double rest = restLevelSource != nullptr ? restLevelSource->outputForSilence() : data[c][0];
        states[static_cast<size_t> (c)] = -b0 * rest;
    }
}

void DCBlockingFilter::process (juce::AudioBuffer<double>& buffer)
{
    const int channels = buffer.getNumChannels();
    if (channels > static_cast<int> (states.size()))
        ensureStates (channels); // more channels than prepared: outside the host contract

    auto* const* data = buffer.getArrayOfWritePointers();
    const int n = buffer.getNumSamples();
    // Must precede priming, which may read sample 0. An empty block leaves the pending prime and
    // the blend's restart for the next one.
    if (n <= 0)
        return;

    bypass.startBlock (enabled);
    // Position 0 alone is not enough to leave: a stage just switched on is also there and must
    // begin its fade.
    if (bypass.isSettled (false) && ! enabled)
        return;

    // Switched on from fully off, the old state is stale: start from what plays now.
    if (primePending || bypass.isBypassed())
        prime (data, channels);
    primePending = false;

    if (bypass.isSettled (enabled))
        filter (data, channels, n);
    else
        blend (data, channels, n);
}

void DCBlockingFilter::blend (double* const* data, int channels, int n) noexcept
{
    const auto section = FirstOrderSection::coefficientsOf (*coefficients);

    for (int i = 0; i < n; ++i)
    {
        // Drawn once per frame, outside the channel loop; once per channel would shorten the glide
        // and give channels different weights.
        const double w = bypass.next (enabled);
        for (int c = 0; c < channels; ++c)
        {
            const double x = data[c][i];
            data[c][i] = x + w * (section.step (x, states[static_cast<size_t> (c)]) - x);
        }
    }

    for (auto& state : states)
        snapToZero (state);
}

void DCBlockingFilter::filter (double* const* data, int channels, int n) noexcept
{
    const auto section = FirstOrderSection::coefficientsOf (*coefficients);

    int c = 0;
    // With three channels, 0 and 1 run here and 2 falls through to the single-channel loop.
    for (; c + 1 < channels; c += 2)
    {
        double* left = data[c];
        double* right = data[c + 1];
        double leftState = states[static_cast<size_t> (c)], rightState = states[static_cast<size_t> (c + 1)];
        for (int i = 0; i < n; ++i)
        {
            left[i] = section.step (left[i], leftState);
            right[i] = section.step (right[i], rightState);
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
            samples[i] = section.step (samples[i], state);
        snapToZero (state);
        states[static_cast<size_t> (c)] = state;
    }
}

void DCBlockingFilter::reset()
{
    std::fill (states.begin(), states.end(), 0.0);
    primePending = true;
    bypass.reset();
}

void DCBlockingFilter::holdState()
{
    heldBypass = bypass;
    heldPrimePending = primePending;
    std::copy_n (states.begin(), std::min (states.size(), heldStates.size()), heldStates.begin());
}

void DCBlockingFilter::restoreHeldState()
{
    bypass = heldBypass;
    // The held position counts samples at the rate in force when it was held, so it is rescaled to
    // the current one.
    bypass.retime (sampleRate);
    primePending = heldPrimePending;
    std::copy_n (heldStates.begin(), std::min (states.size(), heldStates.size()), states.begin());
}

double DCBlockingFilter::getMemory (int channel) const noexcept
{
    return juce::isPositiveAndBelow (channel, static_cast<int> (states.size())) ? states[static_cast<size_t> (channel)] : 0.0;
}

void DCBlockingFilter::setMemory (int channel, double memory) noexcept
{
    // A value set while a prime is pending is overwritten when the next filtered block primes that
    // channel.
    if (juce::isPositiveAndBelow (channel, static_cast<int> (states.size())))
        states[static_cast<size_t> (channel)] = memory;
}

} // namespace dsp_core::audio_pipeline
