#include "dsp_core/audio_pipeline/EnvelopeFollowerStage.h"

#include "dsp_core/audio_pipeline/FirstOrderHighPass.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::audio_pipeline
{

namespace
{
    double onePole (double seconds, double rate)
    {
        return seconds <= 0.0 ? 1.0 : 1.0 - std::exp (-1.0 / (seconds * rate));
    }

    constexpr double meanSquareFloor = 1.0e-30; // keeps a long silence out of denormals
}

void EnvelopeFollowerStage::computeCoefficients() noexcept
{
    if (sampleRate <= 0.0)
        return;
    attackCoeff = onePole (attackSeconds, sampleRate);
    releaseCoeff = onePole (releaseSeconds, sampleRate);
    meanSquareCoeff = onePole (meanSquareSeconds, sampleRate);
}

void EnvelopeFollowerStage::updateHighPass() noexcept
{
    if (sampleRate > 0.0 && highPassCoefficients != nullptr)
        setFirstOrderHighPass (*highPassCoefficients, sampleRate, highPassHz);
}

void EnvelopeFollowerStage::ensureFilters (int count)
{
    while (static_cast<int> (filters.size()) < count)
        filters.emplace_back (highPassCoefficients);
}

void EnvelopeFollowerStage::prepareToPlay (double newSampleRate, int, int numChannels)
{
    sampleRate = newSampleRate;
    computeCoefficients();

    if (highPassCoefficients == nullptr)
        highPassCoefficients = makeFirstOrderHighPass (sampleRate, highPassHz);
    else
        updateHighPass();

    ensureFilters (std::max (2, numChannels));
    for (auto& filter : filters)
        filter.reset();
}

void EnvelopeFollowerStage::advance (const double* const* data, int channels, int i, double inverseChannels) noexcept
{
    double p = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        // A NaN or infinite sample would stick the follower (and its filter) at full scale.
        const double x = std::isfinite (data[c][i]) ? data[c][i] : 0.0;
        const double v = highPassEnabled ? filters[static_cast<size_t> (c)].processSample (x) : x;
        p += v * v;
    }
    if (! std::isfinite (p))
        p = 0.0;

    meanSquare += (p * inverseChannels - meanSquare) * meanSquareCoeff;
    const double level = std::min (1.0, std::sqrt (std::max (0.0, meanSquare)) * gain);
    const double d = level > 0.0 ? std::max (floorDb, 20.0 * std::log10 (level)) : floorDb;

    if (d > levelDb)
    {
        levelDb += (d - levelDb) * attackCoeff;
    }
    else
    {
        // The deeper the drop, the faster the release: up to 7 times at 24 dB and more.
        const double r = std::min (1.0, (1.0 + 3.0 * std::min (24.0, levelDb - d) / 12.0) * releaseCoeff);
        levelDb += (d - levelDb) * r;
    }
}

void EnvelopeFollowerStage::process (juce::AudioBuffer<double>& buffer)
{
    if (! active)
    {
        writeOutput (0.0);
        return;
    }

    const auto& detector = sidechain != nullptr ? *sidechain : buffer;
    const int channels = detector.getNumChannels();
    const int n = detector.getNumSamples();
    if (channels == 0 || n == 0)
        return;

    if (highPassEnabled && static_cast<int> (filters.size()) < channels)
        ensureFilters (channels); // more detector channels than prepared: outside the host contract

    // The follower runs at the rate it was prepared with (the oversampled one inside the
    // oversampler), while a sidechain arrives at the host rate and covers the same stretch of
    // time with fewer samples. Each sidechain sample is held for as many steps as the processed
    // buffer has samples per sidechain sample, so the times and the high-pass keep their meaning.
    const int stepsPerSample = sidechain != nullptr ? std::max (1, buffer.getNumSamples() / n) : 1;

    const auto* const* data = detector.getArrayOfReadPointers();
    const double inverseChannels = 1.0 / static_cast<double> (channels);

    for (int i = 0; i < n; ++i)
        for (int step = 0; step < stepsPerSample; ++step)
            advance (data, channels, i, inverseChannels);

    if (meanSquare < meanSquareFloor)
        meanSquare = 0.0;
    if (highPassEnabled)
        for (int c = 0; c < channels; ++c)
            filters[static_cast<size_t> (c)].snapToZero();

    writeOutput (levelDb > floorDb ? std::pow (10.0, levelDb * 0.05) : 0.0);
}

void EnvelopeFollowerStage::reset()
{
    levelDb = floorDb;
    meanSquare = 0.0;
    for (auto& filter : filters)
        filter.reset();
    writeOutput (0.0);
}

} // namespace dsp_core::audio_pipeline
