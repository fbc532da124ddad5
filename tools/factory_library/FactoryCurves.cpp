/*
 * Defines the waveshaping curves of the factory library as plain functions of one input sample,
 * lists them with their texts as presets, and samples any such curve into a table over the range
 * from -1 to 1.
 */
#include "tools/factory_library/FactoryCurves.h"

#include <algorithm>
#include <cmath>

namespace factory_library
{

namespace shapes
{
double softClip (double x)
{
    // Dividing by tanh (drive) brings the ends back to exactly -1 and 1. An input of 0.5 gives
    // about 0.86.
    constexpr double drive = 2.5;
    return std::tanh (drive * x) / std::tanh (drive);
}

double hardClip (double x)
{
    // Flat from |x| = 1 / 1.6 = 0.625 onwards; 0.5 gives 0.8.
    return std::clamp (1.6 * x, -1.0, 1.0);
}

double foldback (double x)
{
    // A triangle fold: the driven signal is reflected back every time it passes +-1.
    const double driven = 2.4 * x;
    // asin (sin ()) forms the triangle: 0.5 is driven to 1.2 and folds to 0.8, while 1.0 is driven
    // to 2.4 and folds to -0.4.
    return std::asin (std::sin (driven * juce::MathConstants<double>::halfPi)) / juce::MathConstants<double>::halfPi;
}

double asymmetricTube (double x)
{
    // The positive half bends gently, the negative half saturates early and lower, as a single
    // triode stage does; the curve stays inside [-1, 1].
    if (x >= 0.0)
        return std::tanh (1.6 * x) / std::tanh (1.6);
    // Both halves give 0 at 0, so they meet without a jump, though the slope changes from about
    // 2.98 below to 1.74 above. At -1 the result is about -0.85.
    return 0.85 * std::tanh (3.5 * x);
}

double fullWaveRectifier (double x)
{
    return std::abs (x);
}

double staircase (double x)
{
    constexpr double stepsPerSide = 4.0;
    // Halves round away from zero, so 0.125 already gives 0.25 and the zero step covers only |x| <
    // 0.125.
    return std::round (x * stepsPerSide) / stepsPerSide;
}

// The clamp keeps acos from returning NaN outside [-1, 1]. Even orders do not pass through zero:
// order 2 gives -1 at x = 0.
double chebyshev (int order, double x)
{
    // T_n (cos t) = cos (n t): fed a full-scale sine, it gives the n-th harmonic alone.
    return std::cos (order * std::acos (std::clamp (x, -1.0, 1.0)));
}
} // namespace shapes

std::vector<CurvePreset> curvePresets()
{
    using namespace shapes;
    return {
        { "Clipping", "Soft Clip", "Soft Clip, Saturation",
          "A smooth tanh curve: gentle saturation that rounds peaks off.", softClip },
        { "Clipping", "Hard Clip", "Hard Clip, Fuzz",
          "Straight up to full scale, then flat: a hard digital clip.", hardClip },
        { "Clipping", "Asymmetric Tube", "Tube, Asymmetrical, Even Harmonics",
          "Bends the negative half sooner than the positive one, adding even harmonics.", asymmetricTube },
        { "Folding", "Foldback", "Wavefolding, Experimental",
          "Folds the signal back each time it passes full scale: bright, metallic overtones.", foldback },
        { "Folding", "Full-Wave Rectifier", "Rectifier, Even Harmonics",
          "The absolute value: negative half-waves turn positive, an octave up.", fullWaveRectifier },
        { "Folding", "Staircase", "Quantization, Crush",
          "Nine levels across the range: a coarse bit crusher.", staircase },
        { "Harmonics", "Chebyshev 2nd", "Polynomial, Even Harmonics, Maths",
          "The second Chebyshev polynomial: a full-scale sine comes out as its octave.",
          [] (double x) { return chebyshev (2, x); } },
        { "Harmonics", "Chebyshev 3rd", "Polynomial, Odd Harmonics, Maths",
          "The third Chebyshev polynomial: a full-scale sine comes out as its third harmonic.",
          [] (double x) { return chebyshev (3, x); } },
        { "Harmonics", "Chebyshev 5th", "Polynomial, Odd Harmonics, Maths",
          "The fifth Chebyshev polynomial: a full-scale sine comes out as its fifth harmonic.",
          [] (double x) { return chebyshev (5, x); } },
    };
}

std::vector<double> sampleShape (const Shape& shape, int numSamples)
{
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
    // Both ends are sampled: 5 samples lie at -1, -0.5, 0, 0.5 and 1. A single sample is taken at
    // 0, which avoids dividing by zero.
    std::vector<double> table ((size_t) std::max (numSamples, 0));
    for (int k = 0; k < numSamples; ++k)
        table[(size_t) k] = shape (numSamples > 1 ? 2.0 * k / (numSamples - 1) - 1.0 : 0.0);
    return table;
}

} // namespace factory_library
