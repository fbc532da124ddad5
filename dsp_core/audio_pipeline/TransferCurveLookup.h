#pragma once

#include "dsp_core/TransferTableSet.h"

#include <cmath>

namespace dsp_core::audio_pipeline
{

// The transfer function's value and slope at one input from a single grid lookup. The
// hysteresis model needs both at the same point four times per sample; TransferTable's
// `evaluate` and `evaluateSlope` would each find the position and fetch the four control points
// again. Results equal those two functions up to rounding.
struct CurveValueAndSlope
{
    double value;
    double slope;
};

inline CurveValueAndSlope evaluateWithSlope (const TransferTable& table, double x) noexcept
{
    using T = TransferTable;
    if (std::isnan (x))
        return { 0.0, 0.0 };

    double xc = x;
    double knee = 1.0;
    if (table.softClipEnabled)
    {
        const double a = std::abs (x);
        if (a > T::softClipThreshold)
        {
            const double s = x >= 0.0 ? 1.0 : -1.0;
            if (a >= T::softClipKneeEnd)
            {
                xc = s;
                knee = 0.0;
            }
            else
            {
                constexpr double halfPi = 1.5707963267948966;
                const double phase = (a - T::softClipThreshold) * T::softClipKneeScale * halfPi;
                xc = s * (T::softClipThreshold + T::softClipHeadroom * std::sin (phase));
                knee = std::cos (phase);
            }
        }
    }

    double pos = (xc + 1.0) * 0.5 * static_cast<double> (T::lastIndex);
    constexpr double posLimit = 1073741824.0; // keeps the conversion to int defined
    pos = std::fmin (std::fmax (pos, -posLimit), posLimit);
    const int i = static_cast<int> (pos);
    const double t = pos - static_cast<double> (i);

    const int mode = table.extrapolationMode;
    double p0, p1, p2, p3;
    if (i >= 1 && i <= T::lastIndex - 2)
    {
        const double* p = table.samples.data() + (i - 1);
        p0 = p[0];
        p1 = p[1];
        p2 = p[2];
        p3 = p[3];
    }
    else
    {
        const auto fetch = [&table, mode] (int j) noexcept {
            if (mode == static_cast<int> (ExtrapolationMode::Clamp))
                return table.samples[static_cast<size_t> (j < 0 ? 0 : (j > T::lastIndex ? T::lastIndex : j))];
            if (mode == static_cast<int> (ExtrapolationMode::Mirror))
            {
                constexpr int period = 2 * T::lastIndex;
                int m = j % period;
                if (m < 0)
                    m += period;
                if (m > T::lastIndex)
                    m = period - m;
                return table.samples[static_cast<size_t> (m)];
            }
            if (j < 0)
                return table.samples[0] + static_cast<double> (j) * table.slopeLow;
            if (j > T::lastIndex)
                return table.samples[T::lastIndex] + static_cast<double> (j - T::lastIndex) * table.slopeHigh;
            return table.samples[static_cast<size_t> (j)];
        };
        p0 = fetch (i - 1);
        p1 = fetch (i);
        p2 = fetch (i + 1);
        p3 = fetch (i + 2);
    }

    // Catmull-Rom in Horner form, and its derivative from the same coefficients.
    const double c1 = p2 - p0;
    const double c2 = 2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3;
    const double c3 = 3.0 * (p1 - p2) + p3 - p0;
    double y = p1 + 0.5 * t * (c1 + t * (c2 + t * c3));
    if (mode != static_cast<int> (ExtrapolationMode::Clamp) && mode != static_cast<int> (ExtrapolationMode::Mirror))
        y = ! std::isfinite (y) ? 0.0 : (y < -T::linearOutputLimit ? -T::linearOutputLimit : (y > T::linearOutputLimit ? T::linearOutputLimit : y));

    const double dydt = 0.5 * (c1 + t * (2.0 * c2 + 3.0 * c3 * t));
    const double slope = dydt * (0.5 * static_cast<double> (T::lastIndex)) * knee;
    return { y, std::isfinite (slope) ? slope : 0.0 };
}

// The hysteresis model's anhysteretic curve: the audible (crossfade-aware) value of the transfer
// function and the active table's slope. Outside a table crossfade both come from one lookup.
struct TransferCurve
{
    const TransferTableSet& tables;

    CurveValueAndSlope operator() (double q) const noexcept
    {
        const TransferTable& active = tables.activeTable();
        if (! tables.isFading())
            return evaluateWithSlope (active, q);
        return { tables.evaluate (q), active.evaluateSlope (q) };
    }
};

} // namespace dsp_core::audio_pipeline
