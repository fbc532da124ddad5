#pragma once

#include <juce_dsp/juce_dsp.h>

namespace dsp_core::audio_pipeline
{

// First-order high-pass coefficients as juce::dsp::IIR::Coefficients::makeFirstOrderHighPass
// gives them (n = tan(pi f / rate); numerator 1, -1; denominator n + 1, n - 1), written into an
// existing coefficient object so a rate change on the audio thread allocates nothing.
inline void setFirstOrderHighPass (juce::dsp::IIR::Coefficients<double>& coefficients, double sampleRate, double cutoffHz)
{
    const double n = std::tan (juce::MathConstants<double>::pi * cutoffHz / sampleRate);
    const double a = 1.0 / (n + 1.0);

    if (coefficients.coefficients.size() != 3)
    {
        coefficients = juce::dsp::IIR::Coefficients<double> (1.0, -1.0, n + 1.0, n - 1.0);
        return;
    }

    auto* raw = coefficients.getRawCoefficients(); // b0, b1, a1, normalised by a0
    raw[0] = a;
    raw[1] = -a;
    raw[2] = (n - 1.0) * a;
}

// One channel of a first-order filter, stepped as juce::dsp::IIR::Filter steps an order-1 filter
// (the same products and sums in the same order, so the same values to the bit) but inline: a
// detector steps it at every frame, where a call per sample cost more than the filter itself.
struct FirstOrderSection
{
    struct Coefficients
    {
        double b0, b1, a1; // normalised by a0

        // JUCE's first-order loop on a state kept elsewhere: y = b0 x + s; s = b1 x - a1 y.
        double step (double x, double& state) const noexcept
        {
            const double y = (b0 * x) + state;
            state = (b1 * x) - (a1 * y);
            return y;
        }
    };

    static Coefficients coefficientsOf (const juce::dsp::IIR::Coefficients<double>& coefficients) noexcept
    {
        const auto* raw = coefficients.getRawCoefficients();
        return { raw[0], raw[1], raw[2] };
    }

    double process (double x, const Coefficients& c) noexcept { return c.step (x, state); }

    void snapToZero() noexcept { juce::dsp::util::snapToZero (state); }
    void reset() noexcept { state = 0.0; }

    double state = 0.0;
};

inline juce::dsp::IIR::Coefficients<double>::Ptr makeFirstOrderHighPass (double sampleRate, double cutoffHz)
{
    juce::dsp::IIR::Coefficients<double>::Ptr coefficients (new juce::dsp::IIR::Coefficients<double> (1.0, -1.0, 1.0, 0.0));
    setFirstOrderHighPass (*coefficients, sampleRate, cutoffHz);
    return coefficients;
}

} // namespace dsp_core::audio_pipeline
