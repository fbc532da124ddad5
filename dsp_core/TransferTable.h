#pragma once

#include <array>
#include <cmath>

namespace dsp_core
{

// How a table continues beyond x = ±1. Stored as a plain int in the lane mixer and the tables.
enum class ExtrapolationMode : int
{
    Clamp = 0,  // hold the end samples
    Linear = 1, // continue with the end slopes
    Mirror = 2  // fold the input back into the table
};

// One rendered transfer function as the audio thread sees it: 16384 samples over x in [-1, 1]
// plus the input-range settings that were current when it was rendered.
//
// Evaluation runs per sample on the audio thread (and several times per sample inside the
// hysteresis model), so everything here is inline arithmetic: no allocation, no lock, and no
// branch on the table contents.
struct TransferTable
{
    static constexpr int tableSize = 16384;
    static constexpr int lastIndex = tableSize - 1;

    // Quarter-sine soft-clip knee from slope 1 at the threshold to slope 0 at the knee end.
    static constexpr double softClipThreshold = 0.95;
    static constexpr double softClipKneeEnd = 1.0285398163397448;     // 0.95 + 0.05 * pi/2
    static constexpr double softClipHeadroom = 0.050000000000000044;  // 1 - 0.95
    static constexpr double softClipKneeScale = 12.732395447351628;   // 1 / (0.05 * pi/2)

    // Bound of the Linear mode's output: +24 dB.
    static constexpr double linearOutputLimit = 15.848931924611135;
    // Bound of a Linear end slope, per index step.
    static constexpr double endSlopeLimit = 16.0;

    std::array<double, tableSize> samples;
    int extrapolationMode = static_cast<int> (ExtrapolationMode::Clamp);
    double slopeLow = 0.0;
    double slopeHigh = 0.0;
    bool softClipEnabled = false;

    TransferTable() noexcept { resetToIdentity(); }

    // Identity ramp, Clamp, no slopes, no soft clip.
    void resetToIdentity() noexcept;

    // Sets the end slopes the way a freshly rendered table carries them: the first and last
    // sample differences (bounded) in Linear mode, zero in every other mode.
    void updateEndSlopes() noexcept;

    static double softClip (double x) noexcept;

    struct ValueAndSlope
    {
        double value;
        double slope;
    };

    double evaluate (double x) const noexcept;
    double evaluateSlope (double x) const noexcept; // dy/dx of the same interpolant

    // Both from one grid lookup: the hysteresis model needs them at the same point four times
    // per sample. The value is `evaluate`'s, the slope `evaluateSlope`'s.
    ValueAndSlope evaluateWithSlope (double x) const noexcept;

    // Crossfade between two tables: each is read with its own mode and soft clip, so a change of
    // either fades in like a change of the curve. Tables that read alike share one interpolation
    // (the control points of both are mixed with the weights before the Catmull-Rom step).
    static double evaluateCrossfaded (const TransferTable& from, const TransferTable& to,
                                      double x, double weightFrom, double weightTo) noexcept;

    // Same mode and soft clip: the two tables continue and clip the input alike.
    bool readsLike (const TransferTable& other) const noexcept
    {
        return extrapolationMode == other.extrapolationMode && softClipEnabled == other.softClipEnabled;
    }

private:
    struct GridPosition
    {
        int index;       // i: the control points are i-1 .. i+2
        double fraction; // t, may be negative below the table
    };

    struct ControlPoints
    {
        double p0, p1, p2, p3;
    };

    // Coefficients of the Catmull-Rom cubic through the control points, shared by value and slope.
    struct Cubic
    {
        double c1, c2, c3;
    };

    static double softClipSlope (double x) noexcept;
    static GridPosition positionOf (double x, bool softClipOn) noexcept;
    ControlPoints fetch (int i, int mode) const noexcept;
    double fetchOne (int j, int mode) const noexcept;

    static Cubic cubicOf (const ControlPoints& p) noexcept;
    static double catmullRom (const ControlPoints& p, double t) noexcept;
    static double catmullRomSlope (const ControlPoints& p, double t) noexcept; // dy/dt
    static double boundLinearOutput (double y) noexcept;
    static bool usesLinearRule (int mode) noexcept { return mode != 0 && mode != 2; }
};

// ---------------------------------------------------------------------------------------------
// Inline evaluation

inline double TransferTable::softClip (double x) noexcept
{
    const double a = std::abs (x);
    if (a <= softClipThreshold)
        return x;

    const double s = x >= 0.0 ? 1.0 : -1.0;
    if (a >= softClipKneeEnd)
        return s;

    constexpr double halfPi = 1.5707963267948966;
    return s * (softClipThreshold + softClipHeadroom * std::sin ((a - softClipThreshold) * softClipKneeScale * halfPi));
}

inline double TransferTable::softClipSlope (double x) noexcept
{
    const double a = std::abs (x);
    if (a <= softClipThreshold)
        return 1.0;
    if (a >= softClipKneeEnd)
        return 0.0;

    constexpr double halfPi = 1.5707963267948966;
    return std::cos ((a - softClipThreshold) * softClipKneeScale * halfPi);
}

inline TransferTable::GridPosition TransferTable::positionOf (double x, bool softClipOn) noexcept
{
    const double xc = softClipOn ? softClip (x) : x;
    double pos = (xc + 1.0) * 0.5 * static_cast<double> (lastIndex);

    // Keeps the truncating conversion defined for every input: infinities and huge values land
    // far outside the table (where every mode still gives a finite sample), NaN lands at the
    // low bound (its comparison fails). Within this range results are exact. Comparisons, not
    // fmin and fmax: those are library calls here, twice per lookup.
    constexpr double posLimit = 1073741824.0; // 2^30: i - 1 .. i + 2 stay within int
    pos = pos >= -posLimit ? pos : -posLimit;
    pos = pos <= posLimit ? pos : posLimit;

    const int i = static_cast<int> (pos);
    return { i, pos - static_cast<double> (i) };
}

inline double TransferTable::fetchOne (int j, int mode) const noexcept
{
    if (mode == static_cast<int> (ExtrapolationMode::Clamp))
        return samples[static_cast<size_t> (j < 0 ? 0 : (j > lastIndex ? lastIndex : j))];

    if (mode == static_cast<int> (ExtrapolationMode::Mirror))
    {
        constexpr int period = 2 * lastIndex; // 32766 index steps
        int m = j % period;
        if (m < 0)
            m += period;
        if (m > lastIndex)
            m = period - m;
        return samples[static_cast<size_t> (m)];
    }

    if (j < 0)
        return samples[0] + static_cast<double> (j) * slopeLow;
    if (j > lastIndex)
        return samples[lastIndex] + static_cast<double> (j - lastIndex) * slopeHigh;
    return samples[static_cast<size_t> (j)];
}

inline TransferTable::ControlPoints TransferTable::fetch (int i, int mode) const noexcept
{
    // Inside the table every mode reads the four neighbours directly.
    if (i >= 1 && i <= lastIndex - 2)
    {
        const double* p = samples.data() + (i - 1);
        return { p[0], p[1], p[2], p[3] };
    }
    return { fetchOne (i - 1, mode), fetchOne (i, mode), fetchOne (i + 1, mode), fetchOne (i + 2, mode) };
}

inline TransferTable::Cubic TransferTable::cubicOf (const ControlPoints& p) noexcept
{
    return { p.p2 - p.p0,
             2.0 * p.p0 - 5.0 * p.p1 + 4.0 * p.p2 - p.p3,
             3.0 * (p.p1 - p.p2) + p.p3 - p.p0 };
}

inline double TransferTable::catmullRom (const ControlPoints& p, double t) noexcept
{
    // 0.5 (2 p1 + (p2 - p0) t + (2 p0 - 5 p1 + 4 p2 - p3) t^2 + (3 p1 - p0 - 3 p2 + p3) t^3),
    // in Horner form.
    const auto [c1, c2, c3] = cubicOf (p);
    return p.p1 + 0.5 * t * (c1 + t * (c2 + t * c3));
}

inline double TransferTable::catmullRomSlope (const ControlPoints& p, double t) noexcept
{
    const auto [c1, c2, c3] = cubicOf (p);
    return 0.5 * (c1 + t * (2.0 * c2 + 3.0 * c3 * t));
}

inline double TransferTable::boundLinearOutput (double y) noexcept
{
    if (! std::isfinite (y))
        return 0.0;
    return y < -linearOutputLimit ? -linearOutputLimit : (y > linearOutputLimit ? linearOutputLimit : y);
}

inline double TransferTable::evaluate (double x) const noexcept
{
    if (std::isnan (x))
        return 0.0;

    const auto [i, t] = positionOf (x, softClipEnabled);
    const double y = catmullRom (fetch (i, extrapolationMode), t);
    return usesLinearRule (extrapolationMode) ? boundLinearOutput (y) : y;
}

inline double TransferTable::evaluateSlope (double x) const noexcept
{
    return evaluateWithSlope (x).slope;
}

inline TransferTable::ValueAndSlope TransferTable::evaluateWithSlope (double x) const noexcept
{
    if (std::isnan (x))
        return { 0.0, 0.0 };

    const auto [i, t] = positionOf (x, softClipEnabled);
    const auto p = fetch (i, extrapolationMode);
    const double y = catmullRom (p, t);

    // dy/dx = dy/dt * dt/dx, through the soft-clip knee when it is on.
    const double knee = softClipEnabled ? softClipSlope (x) : 1.0;
    const double slope = catmullRomSlope (p, t) * (0.5 * static_cast<double> (lastIndex)) * knee;
    return { usesLinearRule (extrapolationMode) ? boundLinearOutput (y) : y,
             std::isfinite (slope) ? slope : 0.0 };
}

inline double TransferTable::evaluateCrossfaded (const TransferTable& from, const TransferTable& to,
                                                 double x, double weightFrom, double weightTo) noexcept
{
    if (std::isnan (x))
        return 0.0;

    if (! from.readsLike (to))
        return weightFrom * from.evaluate (x) + weightTo * to.evaluate (x);

    const int mode = to.extrapolationMode;
    const auto [i, t] = positionOf (x, to.softClipEnabled);
    const auto a = from.fetch (i, mode);
    const auto b = to.fetch (i, mode);
    const ControlPoints mixed { weightFrom * a.p0 + weightTo * b.p0,
                                weightFrom * a.p1 + weightTo * b.p1,
                                weightFrom * a.p2 + weightTo * b.p2,
                                weightFrom * a.p3 + weightTo * b.p3 };
    const double y = catmullRom (mixed, t);
    return usesLinearRule (mode) ? boundLinearOutput (y) : y;
}

} // namespace dsp_core
