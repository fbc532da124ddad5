/*
 * Reshapes sampled curves in place and locates their zeros. Operations that read other samples
 * than the one they write build a second vector and swap it in, so no result feeds back into its
 * own input. The swap replaces the curve's storage, so pointers into the old data do not survive
 * it. linearize finishes through normalizePeak, while smooth clamps instead.
 */
#include "dsp_core/CurveOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace dsp_core::curve_ops
{

void makeSamplesFinite (double* samples, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = finiteSample (samples[i]);
}

void normalizePeak (std::vector<double>& curve)
{
    double peak = 0.0;
    for (double y : curve)
        peak = std::max (peak, std::abs (y)); // NaN samples do not raise the peak

    if (peak < 1e-10)
        return;

    const double scale = 1.0 / peak;
    for (double& y : curve)
        y *= scale;
}

void smooth (std::vector<double>& curve, int radius)
{
    const int n = static_cast<int> (curve.size());
    if (n < 2)
        return;

    // The window never spans more than the curve: 5 samples allow a radius of at most 2.
    const int r = std::min ((n - 1) / 2, std::max (0, radius));
    const double window = 2.0 * r + 1.0;

    const double first = curve.front();
    const double last = curve.back();
    const double slopeLow = std::clamp (curve[1] - curve[0], -0.1, 0.1);
    const double slopeHigh = std::clamp (curve[(size_t) n - 1] - curve[(size_t) n - 2], -0.1, 0.1);

    // Continuing the end slopes keeps a straight line straight right up to the ends.
    auto extended = [&] (int k) {
        if (k < 0)
            return first + k * slopeLow;
        if (k > n - 1)
            return last + (k - (n - 1)) * slopeHigh;
        return curve[(size_t) k];
    };

    std::vector<double> out ((size_t) n);

    double sum = 0.0;
    for (int k = -r; k <= r; ++k)
        sum += extended (k);
    out[0] = std::clamp (sum / window, -1.0, 1.0);

    // Slides the window by dropping one sample and adding one. Only the stored mean is clamped,
    // since clamping the sum would spoil every later window.
    for (int i = 1; i < n; ++i)
    {
        sum -= extended (i - 1 - r);
        sum += extended (i + r);
        out[(size_t) i] = std::clamp (sum / window, -1.0, 1.0);
    }

    curve.swap (out);
}

void linearize (std::vector<double>& curve)
{
    const auto n = curve.size();
    // A single sample has no span to divide by, so it is only normalised.
    if (n >= 2)
    {
        for (size_t i = 0; i < n; ++i)
        {
            const double x = (2.0 * (double) i) / (double) (n - 1) - 1.0;
            curve[i] = x * 0.5 + curve[i] * 0.5;
        }
    }
    normalizePeak (curve);
}

void warpHorizontal (std::vector<double>& curve, double from, double to)
{
    const int n = static_cast<int> (curve.size());
    if (n < 2 || ! std::isfinite (from) || ! std::isfinite (to))
        return;

    const double a = std::clamp (from, -0.95, 0.95);
    const double b = std::clamp (to, -0.95, 0.95);
    if (std::abs (a - b) < 1e-12)
        return;

    const int lastIndex = n - 1;
    // Maps each output x back to its source, so x = b reads the old value at a. The 0.95 limits
    // keep both divisors well above zero. Moving 0 to 0.5 gives scaleBelow = 2/3, and x = -0.25
    // reads from -0.5.
    const double scaleBelow = (a + 1.0) / (b + 1.0);
    const double scaleAbove = (1.0 - a) / (1.0 - b);

    std::vector<double> out ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double x = (2.0 * i) / lastIndex - 1.0;
        const double source = x <= b ? (x + 1.0) * scaleBelow - 1.0
                                     : (x - b) * scaleAbove + a;
        const double p = std::clamp ((source + 1.0) * 0.5 * lastIndex, 0.0, (double) lastIndex);
        const int k = static_cast<int> (std::floor (p));
        const double t = p - k;
        out[(size_t) i] = (1.0 - t) * curve[(size_t) k] + t * curve[(size_t) std::min (k + 1, lastIndex)];
    }

    curve.swap (out);
}

ZeroCrossing findZeroCrossing (const std::vector<double>& curve, int i, int n)
{
    // Also refuse intervals beyond the curve's real size, whatever n the caller claims.
    if (i < 0 || i + 1 >= n || (size_t) i + 1 >= curve.size())
        return {};

    const double y0 = curve[(size_t) i];
    const double y1 = curve[(size_t) i + 1];
    const double scale = 2.0 / (n - 1);

    if (y0 == 0.0)
        return { scale * i - 1.0, true };

    // A NaN here would otherwise pass the y1 == 0 test below and report a crossing at NaN.
    if (std::isnan (y0))
        return {};

    // A zero at i + 1 counts too, with fraction 1. For n = 5, i = 1 and values -0.1 and 0.3, the
    // fraction is 0.25 and x = -0.375.
    if ((y0 < 0.0 && y1 > 0.0) || (y0 > 0.0 && y1 < 0.0) || y1 == 0.0)
    {
        const double fraction = std::abs (y0) / (std::abs (y0) + std::abs (y1));
        return { 2.0 * (i + fraction) / (n - 1) - 1.0, true };
    }

    return {};
}

void recentreZeroCrossing (std::vector<double>& curve, int n)
{
    if (n <= 0 || curve.size() != (size_t) n)
        return;

    const int centre = n / 2;

    int best = -1;
    for (int i = 0; i + 1 < n; ++i)
    {
        const double y0 = curve[(size_t) i];
        const double y1 = curve[(size_t) i + 1];
        const bool crossing = y0 == 0.0 || y1 == 0.0 || y0 * y1 < 0.0;
        if (crossing && (best < 0 || std::abs (centre - i) < std::abs (centre - best)))
            best = i;
    }

    if (best >= 0 && best != centre)
    {
        const int shift = centre - best;
        std::vector<double> out ((size_t) n);
        for (int j = 0; j < n; ++j)
        {
            // The added n lifts negative remainders: with n = 8 and shift = 2, j = 0 reads sample
            // 6, so the curve's end wraps to its start.
            const int source = ((j - shift) % n + n) % n;
            out[(size_t) j] = curve[(size_t) source];
        }
        curve.swap (out);
    }

    // Applies even when no crossing was found; then this one sample changes and nothing rotates.
    curve[(size_t) centre] = 0.0;
}

} // namespace dsp_core::curve_ops
