#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

/** Stateless operations on a curve of n samples, sample i at x = 2i/(n - 1) - 1. */
namespace dsp_core::curve_ops
{

struct ZeroCrossing
{
    double x = 0.0;     // position in [-1, 1]; meaningless unless found
    bool found = false;
};

/** A curve read from outside (a file, a drop, a stored state) plays only finite samples: each NaN
    or infinite one becomes 0, the rest stay as they are. One such sample would otherwise make
    the mix's peak infinite and its normalised output silent. */
inline double finiteSample (double v) noexcept { return std::isfinite (v) ? v : 0.0; }
void makeSamplesFinite (double* samples, std::size_t count) noexcept;

/** Scales the curve so its largest magnitude is 1; curves quieter than 1e-10 are left alone. */
void normalizePeak (std::vector<double>& curve);

/** Centred moving average of 2r + 1 samples, continuing the end slopes (clamped to +-0.1 per
    sample) beyond the ends; the result is clamped to [-1, 1]. Linear in n whatever the radius. */
void smooth (std::vector<double>& curve, int radius);

/** Blends the curve halfway towards the identity line, then peak-normalises it. */
void linearize (std::vector<double>& curve);

/** Moves the curve's point at x = from to x = to by a piecewise-linear warp of the x axis with
    fixed ends; both positions are limited to +-0.95. */
void warpHorizontal (std::vector<double>& curve, double from, double to);

/** Looks for a zero crossing between samples i and i + 1 of a curve of n samples. */
ZeroCrossing findZeroCrossing (const std::vector<double>& curve, int i, int n);

/** Rotates the curve so the crossing nearest its centre lands on the centre sample, then sets
    the centre sample to 0. A curve not holding exactly n samples is left unchanged. */
void recentreZeroCrossing (std::vector<double>& curve, int n);

} // namespace dsp_core::curve_ops
