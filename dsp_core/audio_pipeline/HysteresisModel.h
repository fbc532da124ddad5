#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>

namespace dsp_core::audio_pipeline
{

// Jiles-Atherton magnetic hysteresis for one channel: the input sample is the field H, the
// output the magnetisation M, integrated with fourth-order Runge-Kutta over one sample. The
// anhysteretic curve L(Q) and its slope come from hooks (the transfer function, in the stage)
// or, without hooks, from the Langevin function.
//
// `processWith` takes the curve as a template argument so a caller with a concrete curve gets
// the lookups inlined; `process` goes through the installed hooks.
class HysteresisModel
{
public:
    static constexpr double alpha = 0.0016;                  // field interaction
    static constexpr double outputLimit = 15.848931924611135; // +24 dB
    static constexpr double divergenceLimit = 20.0;
    static constexpr double fieldLimit = 10.0;
    static constexpr double fieldRateLimit = 1000000.0;
    static constexpr double guard = 1.0e-15;
    static constexpr double directionThreshold = 1.0e-12;
    static constexpr double reversibilityRampSeconds = 0.01;

    using Hook = std::function<double (double)>;

    // A curve gives L and dL/dQ at one Q.
    struct CurvePoint
    {
        double value;
        double slope;
    };

    // Sets the step to 1 / rate, clears the state and restores the stage's parameters
    // (Ms 1, a 1, k 0.4, hook scale 1); the reversibility jumps to its target.
    void prepare (double sampleRate) noexcept;

    // Both hooks together; the stage installs the transfer function's value and slope.
    void setHooks (Hook anhysteretic, Hook slope);
    void setUseHooks (bool useAnhysteretic, bool useSlope) noexcept;
    void setReversibilityTarget (double c) noexcept { cSmoother.setTargetValue (c); }
    double getReversibilityTarget() const noexcept { return cSmoother.getTargetValue(); }

    // One sample through the model using the hooks (or the Langevin function).
    double process (double x) noexcept;

    // One sample through the model with the curve `curve(Q) -> CurvePoint`. Non-finite input or
    // a diverging step gives 0 and restarts from rest.
    template <typename Curve>
    double processWith (const Curve& curve, double x) noexcept;

    // Back to rest (M and the previous field 0).
    void clear() noexcept
    {
        M = 0.0;
        previousH = 0.0;
    }

    double getMagnetisation() const noexcept { return M; }
    double getPreviousField() const noexcept { return previousH; }
    double getDirection() const noexcept { return direction; }
    double getReversibility() const noexcept { return c; }
    double getTimeStep() const noexcept { return timeStep; }
    double getShape() const noexcept { return a; }
    double getPinning() const noexcept { return k; }
    double getHookScale() const noexcept { return hookScale; }

    // The default anhysteretic curve and its slope.
    static double langevin (double q) noexcept;
    static double langevinSlope (double q) noexcept;

private:
    template <typename Curve>
    double rate (const Curve& curve, double m, double h, double hDot, double delta) const noexcept;

    CurvePoint hookedCurve (double q) const noexcept;

    double M = 0.0;
    double previousH = 0.0;
    double direction = 1.0;
    double Ms = 1.0;
    double a = 0.25;
    double invA = 4.0;
    double k = 0.47875;
    double c = 0.17;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> cSmoother { 0.17 };
    double timeStep = 1.0 / 768000.0;
    double hookScale = 1.0; // 4 a
    Hook anhystereticHook;
    bool useAnhystereticHook = false;
    Hook slopeHook;
    bool useSlopeHook = false;
};

// ---------------------------------------------------------------------------------------------

template <typename Curve>
inline double HysteresisModel::rate (const Curve& curve, double m, double h, double hDot, double delta) const noexcept
{
    const double q = (h + alpha * m) * invA;
    const CurvePoint l = curve (q);
    const double d = Ms * l.value - m;

    const double denominator = 1.0 - c * alpha * invA * l.slope;
    if (std::abs (denominator) < guard)
        return 0.0;

    const double reversible = c * invA * hDot * l.slope;
    const double pin = (1.0 - c) * delta * k - alpha * d;
    if (std::abs (pin) < guard)
        return reversible / denominator;

    // kappa: only a change toward the anhysteretic curve moves the irreversible part (D = 0
    // counts as positive).
    const double kappa = (delta > 0.0) == (d >= 0.0) ? 1.0 : 0.0;
    return ((1.0 - c) * kappa * d / pin * hDot + reversible) / denominator;
}

template <typename Curve>
inline double HysteresisModel::processWith (const Curve& curve, double x) noexcept
{
    if (! std::isfinite (x))
    {
        clear();
        return 0.0;
    }

    c = cSmoother.getNextValue();

    const double h = x < -fieldLimit ? -fieldLimit : (x > fieldLimit ? fieldLimit : x);
    const double deltaH = h - previousH;
    double hDot = deltaH / timeStep;
    hDot = hDot < -fieldRateLimit ? -fieldRateLimit : (hDot > fieldRateLimit ? fieldRateLimit : hDot);

    if (deltaH > directionThreshold)
        direction = 1.0;
    else if (deltaH < -directionThreshold)
        direction = -1.0;

    const double delta = direction;
    const double hMid = 0.5 * (h + previousH);
    const double t = timeStep;

    const double k1 = t * rate (curve, M, previousH, hDot, delta);
    const double k2 = t * rate (curve, M + 0.5 * k1, hMid, hDot, delta);
    const double k3 = t * rate (curve, M + 0.5 * k2, hMid, hDot, delta);
    const double k4 = t * rate (curve, M + k3, h, hDot, delta);
    const double next = M + k1 / 6.0 + k2 / 3.0 + k3 / 3.0 + k4 / 6.0;

    if (! std::isfinite (next) || std::abs (next) > divergenceLimit)
    {
        clear(); // restart from rest
        return 0.0;
    }

    M = next;
    previousH = h;
    return next < -outputLimit ? -outputLimit : (next > outputLimit ? outputLimit : next);
}

} // namespace dsp_core::audio_pipeline
