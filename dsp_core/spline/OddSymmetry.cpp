/*
 * Scores how well the right half of a sampled curve mirrors the negated left half, then grades the
 * score against two thresholds. classifyOddSymmetry reads both halves outwards from the centre
 * into equally long lists, and mirrorCorrelation compares them.
 */
#include "dsp_core/spline/OddSymmetry.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::spline
{

OddSymmetryResult classifyOddSymmetry (const std::vector<double>& samples, const OddSymmetryOptions& options)
{
    const auto n = static_cast<int> (samples.size());
    const auto m = options.sampleCount;

    if (n < 3 || m < 2)
        return { 0.0, OddSymmetryResult::NotOdd };

    const auto mid = n / 2;
    // The negated test also turns away a NaN centre.
    if (! (std::abs (samples[static_cast<size_t> (mid)]) <= 0.1))
        return { 0.0, OddSymmetryResult::NotOdd };

    std::vector<double> positive (static_cast<size_t> (m));
    std::vector<double> negative (static_cast<size_t> (m));

    for (int j = 0; j < m; ++j)
    {
        const auto u = static_cast<double> (j) / (m - 1);
        // Each side is scaled by its own length, so both reach their end even when an even count
        // makes them unequal. For n = 5 and m = 3 the right side reads 2, 3, 4 and the left 2, 1,
        // 0.
        positive[static_cast<size_t> (j)] = samples[static_cast<size_t> (mid + static_cast<int> (std::trunc ((n - mid - 1) * u)))];
        negative[static_cast<size_t> (j)] = samples[static_cast<size_t> (mid - static_cast<int> (std::trunc (mid * u)))];
    }

    const auto r = mirrorCorrelation (positive, negative);

    int classification = OddSymmetryResult::NotOdd;
    if (r >= options.oddThreshold)
        classification = OddSymmetryResult::Odd;
    else if (r >= options.nearThreshold)
        classification = OddSymmetryResult::NearlyOdd;

    return { r, classification };
}

double mirrorCorrelation (const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty() || a.size() != b.size())
        return 0.0;

    const auto count = static_cast<double> (a.size());
    double meanA = 0.0, meanB = 0.0;

    for (size_t j = 0; j < a.size(); ++j)
    {
        meanA += a[j];
        meanB += b[j];
    }

    meanA /= count;
    meanB /= count;

    double sxx = 0.0, syy = 0.0, sxy = 0.0;

    for (size_t j = 0; j < a.size(); ++j)
    {
        const auto p = a[j] - meanA;
        // The sign flip makes a mirrored pair correlate positively: {0, 1, 2} and {0, -1, -2} give
        // 1. So does {0, -2, -4}, since scale and offset drop out.
        const auto q = -(b[j] - meanB);
        sxx += p * p;
        syy += q * q;
        sxy += p * q;
    }

    // A flat half has no variance to divide by, so the means decide instead.
    if (sxx < 1e-12 || syy < 1e-12)
        return (std::abs (meanA) < 1e-6 && std::abs (meanB) < 1e-6) ? 1.0 : 0.0;

    const auto r = sxy / std::sqrt (sxx * syy);
    // A negative correlation, such as -1 for an even curve, counts as 0.
    return std::isfinite (r) ? std::clamp (r, 0.0, 1.0) : 0.0;
}

} // namespace dsp_core::spline
