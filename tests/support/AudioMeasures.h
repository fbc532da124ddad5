#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

// Measures of rendered audio as a listener judges it.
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
