#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <vector>

// What a listener hears of a rendered signal, measured as a reviewer would: the level in short
// windows (a dropout is a dip of the 1 ms RMS, a burst a peak of it) and the energy of the low
// band where a thump lives.
namespace test_support::audio
{

inline int samplesIn (double milliseconds, double sampleRate)
{
    return std::max (1, static_cast<int> (std::lround (milliseconds * 0.001 * sampleRate)));
}

inline double decibels (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1.0e-30));
}

struct ShortWindowLevels
{
    double lowest = 0.0, highest = 0.0;
};

// The RMS of every window of `windowSamples` consecutive samples lying within [from, to): the
// quietest and the loudest of them. Every start position counts, so no dip hides between hops.
inline ShortWindowLevels shortWindowRms (const std::vector<double>& x, int from, int to, int windowSamples)
{
    from = std::max (0, from);
    to = std::min (static_cast<int> (x.size()), to);
    ShortWindowLevels levels;
    if (windowSamples <= 0 || to - from < windowSamples)
        return levels;

    // Sums are formed afresh per window: a running sum would drift by rounding over long signals
    // and blur the difference between silence and -140 dB.
    levels.lowest = std::numeric_limits<double>::max();
    for (int start = from; start + windowSamples <= to; ++start)
    {
        double sum = 0.0;
        for (int n = start; n < start + windowSamples; ++n)
            sum += x[static_cast<size_t> (n)] * x[static_cast<size_t> (n)];
        const double rms = std::sqrt (sum / windowSamples);
        levels.lowest = std::min (levels.lowest, rms);
        levels.highest = std::max (levels.highest, rms);
    }
    return levels;
}

// The 1 ms RMS, the window a dropout or a click is judged by.
inline ShortWindowLevels rms1ms (const std::vector<double>& x, int from, int to, double sampleRate)
{
    return shortWindowRms (x, from, to, samplesIn (1.0, sampleRate));
}

struct BandEnergy
{
    double band = 0.0, total = 0.0;
};

// Energy of a Hann-windowed stretch of `size` samples from `start`, in the bins whose centre lies
// in [lowHz, highHz], and over the whole spectrum on the same scale (one-sided |X_k|^2). Computed
// in double precision bin by bin, so a band 60 dB or more below the signal is still exact.
inline BandEnergy bandEnergy (const std::vector<double>& x, int start, int size, double sampleRate, double lowHz, double highHz)
{
    BandEnergy energy;
    if (start < 0 || size <= 1 || static_cast<size_t> (start + size) > x.size())
        return energy;

    std::vector<double> windowed (static_cast<size_t> (size));
    double sumOfSquares = 0.0;
    for (int n = 0; n < size; ++n)
    {
        const double hann = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * n / size);
        windowed[static_cast<size_t> (n)] = hann * x[static_cast<size_t> (start + n)];
        sumOfSquares += windowed[static_cast<size_t> (n)] * windowed[static_cast<size_t> (n)];
    }
    // Parseval over the one-sided spectrum.
    energy.total = 0.5 * size * sumOfSquares;

    const double binHz = sampleRate / size;
    const int firstBin = std::max (0, static_cast<int> (std::ceil (lowHz / binHz)));
    const int lastBin = std::min (size / 2, static_cast<int> (std::floor (highHz / binHz)));
    for (int k = firstBin; k <= lastBin; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < size; ++n)
        {
            const double phase = 2.0 * std::numbers::pi * static_cast<double> (k) * n / size;
            re += windowed[static_cast<size_t> (n)] * std::cos (phase);
            im -= windowed[static_cast<size_t> (n)] * std::sin (phase);
        }
        energy.band += re * re + im * im;
    }
    return energy;
}

// The band of a thump: 20 to 200 Hz. A steady offset is no thump; the offset moving in or out
// within tens of milliseconds is. A Hann window leaves a constant nothing from its second bin on,
// so the band starts there at the earliest: an offset that merely stays adds nothing to it.
inline BandEnergy lowBandEnergy (const std::vector<double>& x, int start, int size, double sampleRate)
{
    return bandEnergy (x, start, size, sampleRate, std::max (20.0, 2.0 * sampleRate / size), 200.0);
}

} // namespace test_support::audio

// The same measures against references whose level may differ, over samples that may be missing (NaN): a
// take played through a latency change has no sample where the host skips one.
namespace test_support
{

// RMS of x[start, start + length); samples that are NaN (no sample at that time) are skipped.
inline double rms (const std::vector<double>& x, int start, int length)
{
    double sum = 0.0;
    int count = 0;
    for (int n = std::max (0, start); n < std::min ((int) x.size(), start + length); ++n)
    {
        if (std::isnan (x[(size_t) n]))
            continue;
        sum += x[(size_t) n] * x[(size_t) n];
        ++count;
    }
    return count > 0 ? std::sqrt (sum / count) : 0.0;
}

// The lowest level of `x`, in dB, against the quieter of two references, over consecutive 1 ms
// windows (`windowSamples` long) from `from` to `to`: a dropout or a dip shows as a large negative
// value, however smooth its edges. Windows where both references are silent are skipped.
inline double shortWindowRmsFloorDb (const std::vector<double>& x, const std::vector<double>& referenceA,
                                     const std::vector<double>& referenceB, int from, int to, int windowSamples)
{
    double lowest = std::numeric_limits<double>::infinity();
    for (int start = from; start + windowSamples <= to; start += windowSamples / 2)
    {
        const double reference = std::min (rms (referenceA, start, windowSamples), rms (referenceB, start, windowSamples));
        if (reference < 1.0e-9)
            continue;
        lowest = std::min (lowest, 20.0 * std::log10 (std::max (rms (x, start, windowSamples), 1.0e-12) / reference));
    }
    return lowest;
}

} // namespace test_support
