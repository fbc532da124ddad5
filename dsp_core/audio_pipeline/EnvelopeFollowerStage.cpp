#include "dsp_core/audio_pipeline/EnvelopeFollowerStage.h"

#include "dsp_core/audio_pipeline/LevelDecibels.h"

#include <algorithm>
#include <array>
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

void EnvelopeFollowerStage::setAttackSeconds (double seconds) noexcept
{
    attackSeconds = seconds;
    if (sampleRate > 0.0)
        attackCoeff = onePole (attackSeconds, sampleRate);
}

void EnvelopeFollowerStage::setReleaseSeconds (double seconds) noexcept
{
    releaseSeconds = seconds;
    if (sampleRate > 0.0)
        releaseCoeff = onePole (releaseSeconds, sampleRate);
}

void EnvelopeFollowerStage::updateHighPass() noexcept
{
    if (sampleRate > 0.0 && highPassCoefficients != nullptr)
        setFirstOrderHighPass (*highPassCoefficients, sampleRate, highPassHz);
}

void EnvelopeFollowerStage::ensureFilters (int count)
{
    if (static_cast<int> (filters.size()) < count)
        filters.resize (static_cast<size_t> (count));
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

namespace
{
    // A NaN or infinite sample would stick the follower (and its filter) at full scale.
    double finiteOrZero (double x) noexcept { return std::isfinite (x) ? x : 0.0; }

    // For `count` steps from `firstStep`, each sample held for `stepsPerSample` steps: the sum
    // of `width` channels' squared, filtered samples, in channel order, added to power[k] (unless
    // this is the first group of channels), handed to `finish`, and its result stored in power[k].
    // Two channels go together so that their filters' recurrences overlap.
    template <size_t width, bool firstGroup, typename Filter, typename Finish>
    void addSquares (const std::array<const double*, width>& samples, int firstStep, int count, int stepsPerSample,
                     double* power, Filter&& filter, Finish&& finish) noexcept
    {
        const auto addFrame = [&] (int k, int i)
        {
            double sum = firstGroup ? 0.0 : power[k];
            for (size_t c = 0; c < width; ++c)
            {
                const double v = filter (c, finiteOrZero (samples[c][i]));
                sum = firstGroup && c == 0 ? v * v : sum + v * v; // 0 + v * v is v * v
            }
            power[k] = finish (sum);
        };

        if (stepsPerSample == 1)
        {
            for (int k = 0; k < count; ++k)
                addFrame (k, firstStep + k);
            return;
        }

        int i = firstStep / stepsPerSample;
        int held = firstStep % stepsPerSample;
        for (int k = 0; k < count; ++k)
        {
            addFrame (k, i);
            if (++held == stepsPerSample)
            {
                held = 0;
                ++i;
            }
        }
    }
}

void EnvelopeFollowerStage::detectLevels (const double* const* data, int channels, int firstStep, int count,
                                          int stepsPerSample, double* levels) noexcept
{
    const bool filtering = highPassEnabled && highPassCoefficients != nullptr;
    const auto coefficients = filtering ? FirstOrderSection::coefficientsOf (*highPassCoefficients) : FirstOrderSection::Coefficients {};

    // The mean square's step, taken in the last group's pass over the steps so that its
    // recurrence overlaps the filters'. A sum that overflowed to infinity counts as silence, as
    // a non-finite sample does.
    double square = meanSquare;
    const double inverseChannels = 1.0 / static_cast<double> (channels);
    const auto takeMeanSquareStep = [&square, inverseChannels, step = meanSquareCoeff, sensitivity = gain] (double sum)
    {
        const double p = std::isfinite (sum) ? sum : 0.0;
        square += (p * inverseChannels - square) * step;
        return std::min (1.0, std::sqrt (std::max (0.0, square)) * sensitivity);
    };
    const auto keepSum = [] (double sum) { return sum; };

    const auto addChannels = [&]<size_t width, bool firstGroup> (int first, auto&& finish)
    {
        std::array<const double*, width> samples {};
        for (size_t c = 0; c < width; ++c)
            samples[c] = data[static_cast<size_t> (first) + c];

        if (! filtering)
        {
            addSquares<width, firstGroup> (samples, firstStep, count, stepsPerSample, levels, [] (size_t, double x) { return x; }, finish);
            return;
        }

        // Locals, which the sums' stores cannot touch.
        std::array<FirstOrderSection, width> sections;
        for (size_t c = 0; c < width; ++c)
            sections[c] = filters[static_cast<size_t> (first) + c];
        addSquares<width, firstGroup> (samples, firstStep, count, stepsPerSample, levels,
                                       [&sections, &coefficients] (size_t c, double x) { return sections[c].process (x, coefficients); },
                                       finish);
        for (size_t c = 0; c < width; ++c)
            filters[static_cast<size_t> (first) + c] = sections[c];
    };

    // Pairs of channels, the last pair (or the odd last channel) also taking the mean square's step.
    const int lastGroup = channels % 2 == 0 ? channels - 2 : channels - 1;
    const auto addLastGroup = [&]<bool firstGroup>()
    {
        if (channels % 2 == 0)
            addChannels.template operator()<2, firstGroup> (lastGroup, takeMeanSquareStep);
        else
            addChannels.template operator()<1, firstGroup> (lastGroup, takeMeanSquareStep);
    };
    if (lastGroup == 0)
    {
        addLastGroup.template operator()<true>();
    }
    else
    {
        addChannels.template operator()<2, true> (0, keepSum);
        for (int c = 2; c < lastGroup; c += 2)
            addChannels.template operator()<2, false> (c, keepSum);
        addLastGroup.template operator()<false>();
    }
    meanSquare = square;
}

void EnvelopeFollowerStage::follow (double* levels, int count) noexcept
{
    // Every step's decibels are computed and the silent ones then replaced, so that the loop has
    // no branch. A full-scale level is 0 dB exactly (its logarithm is exactly 0); one at or under
    // the floor's level (10^-6, which rounds down to a double) is the floor exactly, where a
    // logarithm within an ulp could land just above it.
    constexpr double floorLevel = 1.0e-6;
    for (int k = 0; k < count; ++k)
    {
        const double level = levels[k];
        const double db = decibelsOfPositiveNormal (level);
        const bool underFloor = (level <= floorLevel) | (db < floorDb);
        levels[k] = underFloor ? floorDb : db;
    }

    // One step waits on the last, so what counts is the chain from one level to the next: the
    // drop's quarter is taken as a product rather than as 3 x drop / 12, a division that would be
    // a third of a release step's wait (the two agree within an ulp).
    double db = levelDb;
    const double attack = attackCoeff;
    const double release = releaseCoeff;
    for (int k = 0; k < count; ++k)
    {
        const double difference = levels[k] - db;
        // The deeper the drop, the faster the release: up to 7 times at 24 dB and more.
        const double drop = std::min (24.0, -difference);
        const double fasterRelease = std::min (1.0, (1.0 + drop * 0.25) * release);
        db += difference * (difference > 0.0 ? attack : fasterRelease);
    }
    levelDb = db;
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
    const int steps = n * stepsPerSample;

    const auto* const* data = detector.getArrayOfReadPointers();
    std::array<double, stepsPerRun> levels;
    for (int first = 0; first < steps; first += stepsPerRun)
    {
        const int count = std::min (stepsPerRun, steps - first);
        detectLevels (data, channels, first, count, stepsPerSample, levels.data());
        follow (levels.data(), count);
    }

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
