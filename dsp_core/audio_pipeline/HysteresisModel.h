#pragma once

#include "dsp_core/audio_pipeline/LinearSmoother.h"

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
// Written per unit of field, a step is dM = c dMan + (1 - c) kappa D / pin dH, Man = Ms L(Q): the
// reversible part follows the curve, the irreversible part relaxes M toward it over a field
// distance of about k. A sample whose field moves further than `getRungeKuttaFieldStep` takes a
// far step instead of Runge-Kutta (farStepChange), for two reasons:
// - Runge-Kutta samples the curve's slope at three fields, so across a kink of the curve (a hard
//   clip, the table's end) it misjudges the reversible part by a fraction of the step, and past
//   the kink, where the curve is flat, nothing pulls an overshoot back. How much depends on where
//   the samples fall on the kink: when the rising and the falling edge of a waveform fall
//   differently (a period of a whole number of samples plus a half), the loop comes out offset.
//   The far step takes the reversible part as c times the curve's change between the two fields,
//   exact whatever lies between.
// - The equation is stiff in the field: one explicit step much longer than k overshoots and grows
//   without bound, so a long step would need sub-steps, whose number grows with the distance. The
//   far step solves the relaxation in closed form (exponential in the distance, the curve taken
//   as linear between its two ends), stable at any distance, at a fixed cost: two curve values.
// Quiet and most oversampled material moves less and takes the single Runge-Kutta step, the vector
// kernel's fast path (HysteresisPairKernel). The limit is tight at the host's rate, where a loud
// periodic waveform crosses a kink in a few long steps, alike every period; oversampled, the same
// waveform moves a fraction as far per sample, and what moves further than a tight limit is mostly
// bright noise, which Runge-Kutta integrates well: the limit grows with the rate up to k, keeping
// such material on the fast path. Whatever the curve, the magnetisation stays within saturation
// and is pulled back toward the curve from wherever it is, so finite input never makes the model
// restart.
//
// `processWith` takes the curve as a template argument so a caller with a concrete curve gets
// the lookups inlined; `process` goes through the installed hooks.
class HysteresisModel
{
public:
    static constexpr double alpha = 0.0016;                  // field interaction
    static constexpr double outputLimit = 15.848931924611135; // +24 dB
    // |M| never goes beyond saturation: Ms times the curve's own bound (the table's, +24 dB).
    static constexpr double saturationLimit = outputLimit;
    static constexpr double fieldLimit = 10.0;
    static constexpr double fieldRateLimit = 1000000.0;
    static constexpr double guard = 1.0e-15;
    static constexpr double directionThreshold = 1.0e-12;
    static constexpr double reversibilityRampSeconds = 0.01;
    // The longest field step integrated by Runge-Kutta. Its error at a kink of the curve grows
    // with the step: up to 96 kHz, where a waveform crosses a kink in long steps alike every
    // period, 0.01 leaves a symmetric waveform's loop symmetric to about -65 dB re its level.
    // Oversampled, a waveform moves a fraction as far per sample and a step beyond the limit is
    // mostly bright noise, which Runge-Kutta integrates well: the limit grows with the square of
    // the rate, to k at 768 kHz, far from Runge-Kutta's stability limit.
    static constexpr double shortestRungeKuttaFieldStep = 0.01;
    static constexpr double longestRungeKuttaFieldStep = 0.4;
    static double rungeKuttaFieldStepAt (double sampleRate) noexcept
    {
        const double relativeRate = sampleRate / 96000.0;
        return juce::jlimit (shortestRungeKuttaFieldStep, longestRungeKuttaFieldStep, shortestRungeKuttaFieldStep * relativeRate * relativeRate);
    }
    double getRungeKuttaFieldStep() const noexcept { return rungeKuttaFieldStep; }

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
    void setReversibilityTarget (double target) noexcept { cSmoother.setTargetValue (target); }
    double getReversibilityTarget() const noexcept { return cSmoother.getTargetValue(); }
    // The reversibility's ramp, carried over a prepare at another rate by its owner.
    const LinearSmoother& getReversibilityRamp() const noexcept { return cSmoother; }
    void resumeReversibilityRamp (const LinearSmoother& held) noexcept
    {
        cSmoother.resumeFrom (held);
        c = cSmoother.getCurrentValue();
    }

    // One sample through the model using the hooks (or the Langevin function).
    double process (double x) noexcept;

    // One sample through the model with the curve `curve(Q) -> CurvePoint`. Non-finite input (or
    // a step that is not finite) gives 0 and restarts from rest.
    template <typename Curve>
    double processWith (const Curve& curve, double x) noexcept;

    // Two channels' samples at once (in place), each through its own model; same results as
    // two processWith calls. The straightforward form of the stage's vector kernel
    // (HysteresisPairKernel), kept as its reference.
    template <typename Curve>
    static void processPair (const Curve& curve, HysteresisModel& a, HysteresisModel& b, double& xa, double& xb) noexcept;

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

    // A model output after the make-up gain, bounded as the model's own output is.
    static double boundOutput (double y) noexcept { return y < -outputLimit ? -outputLimit : (y > outputLimit ? outputLimit : y); }

    // The default anhysteretic curve and its slope.
    static double langevin (double q) noexcept;
    static double langevinSlope (double q) noexcept;

private:
    friend class HysteresisPairKernel;

    // One sample's inputs to the integration, fixed for all four Runge-Kutta stages.
    struct Step
    {
        double h;     // this sample's field
        double hMid;  // midpoint between the previous and this field
        double hDot;  // dH/dt, bounded
        double delta; // direction of the last field change
        bool far;     // the field moves further than rungeKuttaFieldStep
    };

    bool isFarStep (double deltaH) const noexcept { return std::abs (deltaH) > rungeKuttaFieldStep; }

    // Reads the sample, advances the reversibility; false (state cleared) for non-finite input.
    bool beginStep (double x, Step& step) noexcept;
    // Takes the Runge-Kutta increments; restarts from rest when they are not finite.
    double finishStep (const Step& step, double k1, double k2, double k3, double k4) noexcept;
    // Takes the integrated magnetisation (restarting from rest when it is not finite); the output.
    double acceptStep (const Step& step, double next) noexcept;
    static double saturate (double m) noexcept { return m < -saturationLimit ? -saturationLimit : (m > saturationLimit ? saturationLimit : m); }
    template <typename Curve>
    double finishAlone (const Curve& curve, const Step& step) noexcept;
    // Fourth-order Runge-Kutta from m over one step of length t, the field going from h0
    // through hMid to h1 with dH/dt and the direction held.
    template <typename Curve>
    double rungeKutta (const Curve& curve, double m, double h0, double hMid, double h1, double t, const Step& step) const noexcept;

    // The magnetisation after a far step to this sample's field.
    template <typename Curve>
    double farStep (const Curve& curve, const Step& step) const noexcept;
    // The change of M over a far step of `distance` in direction delta, the curve (times Ms)
    // going from curveBefore to curveAfter; the vector kernel shares it.
    static double farStepChange (double m, double curveBefore, double curveAfter, double distance, double delta, double c, double k) noexcept;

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
    LinearSmoother cSmoother { 0.17 };
    double timeStep = 1.0 / 768000.0;
    double rungeKuttaFieldStep = rungeKuttaFieldStepAt (768000.0);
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
    const auto l = curve (q);
    const double d = Ms * l.value - m;

    const double denominator = 1.0 - c * alpha * invA * l.slope;
    if (std::abs (denominator) < guard)
        return 0.0;

    const double reversible = c * invA * hDot * l.slope;
    double pin = (1.0 - c) * delta * k - alpha * d;
    // Far enough from the curve the mean field outweighs the pinning and pin turns against the
    // motion: the formula would then drive M away from the curve without end. The walls are free
    // there, and the pinning alone sets how fast M is pulled back to the curve.
    if (pin * delta < guard)
        pin = (1.0 - c) * delta * k;
    if (std::abs (pin) < guard)
        return reversible / denominator;

    // kappa: only a change toward the anhysteretic curve moves the irreversible part (D = 0
    // counts as positive). ((1 - c) kappa D / pin * dH/dt + reversible) / denominator, with the
    // two divisions folded into one.
    const double kappa = (delta > 0.0) == (d >= 0.0) ? 1.0 : 0.0;
    return ((1.0 - c) * kappa * d * hDot + reversible * pin) / (pin * denominator);
}

inline bool HysteresisModel::beginStep (double x, Step& step) noexcept
{
    if (! std::isfinite (x))
    {
        clear();
        return false;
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

    step = { h, 0.5 * (h + previousH), hDot, direction, isFarStep (deltaH) };
    return true;
}

inline double HysteresisModel::finishStep (const Step& step, double k1, double k2, double k3, double k4) noexcept
{
    constexpr double sixth = 1.0 / 6.0, third = 1.0 / 3.0;
    return acceptStep (step, M + k1 * sixth + k2 * third + k3 * third + k4 * sixth);
}

inline double HysteresisModel::acceptStep (const Step& step, double next) noexcept
{
    if (! std::isfinite (next))
    {
        clear(); // restart from rest
        return 0.0;
    }

    M = saturate (next);
    previousH = step.h;
    return boundOutput (M);
}

template <typename Curve>
inline double HysteresisModel::processWith (const Curve& curve, double x) noexcept
{
    Step s;
    return beginStep (x, s) ? finishAlone (curve, s) : 0.0;
}

template <typename Curve>
inline void HysteresisModel::processPair (const Curve& curve, HysteresisModel& a, HysteresisModel& b, double& xa, double& xb) noexcept
{
    Step sa, sb;
    const bool runA = a.beginStep (xa, sa);
    const bool runB = b.beginStep (xb, sb);
    if (! (runA && runB) || sa.far || sb.far)
    {
        // Non-finite input or a far field step: the channel that cannot run outputs 0, the
        // others run alone.
        xa = runA ? a.finishAlone (curve, sa) : 0.0;
        xb = runB ? b.finishAlone (curve, sb) : 0.0;
        return;
    }

    // The two channels' integrations are independent: interleaving them lets the processor
    // overlap one channel's lookups and divisions with the other's.
    const double ta = a.timeStep, tb = b.timeStep;
    const double a1 = ta * a.rate (curve, a.M, a.previousH, sa.hDot, sa.delta);
    const double b1 = tb * b.rate (curve, b.M, b.previousH, sb.hDot, sb.delta);
    const double a2 = ta * a.rate (curve, a.M + 0.5 * a1, sa.hMid, sa.hDot, sa.delta);
    const double b2 = tb * b.rate (curve, b.M + 0.5 * b1, sb.hMid, sb.hDot, sb.delta);
    const double a3 = ta * a.rate (curve, a.M + 0.5 * a2, sa.hMid, sa.hDot, sa.delta);
    const double b3 = tb * b.rate (curve, b.M + 0.5 * b2, sb.hMid, sb.hDot, sb.delta);
    const double a4 = ta * a.rate (curve, a.M + a3, sa.h, sa.hDot, sa.delta);
    const double b4 = tb * b.rate (curve, b.M + b3, sb.h, sb.hDot, sb.delta);
    xa = a.finishStep (sa, a1, a2, a3, a4);
    xb = b.finishStep (sb, b1, b2, b3, b4);
}

template <typename Curve>
inline double HysteresisModel::rungeKutta (const Curve& curve, double m, double h0, double hMid, double h1, double t, const Step& s) const noexcept
{
    constexpr double sixth = 1.0 / 6.0, third = 1.0 / 3.0;
    const double k1 = t * rate (curve, m, h0, s.hDot, s.delta);
    const double k2 = t * rate (curve, m + 0.5 * k1, hMid, s.hDot, s.delta);
    const double k3 = t * rate (curve, m + 0.5 * k2, hMid, s.hDot, s.delta);
    const double k4 = t * rate (curve, m + k3, h1, s.hDot, s.delta);
    return m + k1 * sixth + k2 * third + k3 * third + k4 * sixth;
}

template <typename Curve>
inline double HysteresisModel::finishAlone (const Curve& curve, const Step& s) noexcept
{
    if (s.far)
        return acceptStep (s, farStep (curve, s));
    return acceptStep (s, rungeKutta (curve, M, previousH, s.hMid, s.h, timeStep, s));
}

template <typename Curve>
inline double HysteresisModel::farStep (const Curve& curve, const Step& s) const noexcept
{
    // The mean field's share alpha M is held at the step's start (a few thousandths of the field).
    const double coupling = alpha * M;
    const double curveBefore = Ms * curve ((previousH + coupling) * invA).value;
    const double curveAfter = Ms * curve ((s.h + coupling) * invA).value;
    return M + farStepChange (M, curveBefore, curveAfter, std::abs (s.h - previousH), s.delta, c, k);
}

inline double HysteresisModel::farStepChange (double m, double curveBefore, double curveAfter, double distance, double delta, double c, double k) noexcept
{
    // With u the distance travelled and `ahead` = D delta (positive where the curve lies ahead of M
    // in the direction of motion, kappa 1), M = Man - D and dM = c dMan + irreversible give
    //   d ahead / du = opening - rate ahead  (kappa 1),  opening  (kappa 0),
    // with opening = (1 - c) dMan/du delta, the curve's change the reversible part leaves to the
    // irreversible one, taken constant over the step, and rate = (1 - c) / pin.
    const double free = 1.0 - c;
    const double opening = free * (curveAfter - curveBefore) * delta / distance;
    double ahead = (curveBefore - m) * delta;
    double remaining = distance;
    double aheadChange = 0.0; // kept apart from ahead: M may sit far from the curve

    // Behind the curve's side (kappa 0) only the reversible part moves M, until the curve catches up.
    if (ahead < 0.0)
    {
        const double reached = ahead + opening * remaining;
        aheadChange = reached > 0.0 ? -ahead : opening * remaining;
        remaining = reached > 0.0 ? reached / opening : 0.0;
        ahead = reached > 0.0 ? 0.0 : reached;
    }

    if (remaining > 0.0)
    {
        // pin = (1 - c) delta k - alpha D, the pinning alone where the mean field would turn it
        // against the motion (as in `rate`), held at its value where this stretch starts.
        double pin = free * k - alpha * ahead;
        if (pin < guard)
            pin = free * k;

        if (pin < guard)
        {
            aheadChange += opening * remaining; // no pinning: nothing irreversible
        }
        else
        {
            const double rate = free / pin;
            const double settled = opening / rate;
            double next = settled + (ahead - settled) * std::exp (-rate * remaining);
            if (next < 0.0)
            {
                // The curve falls behind on a falling stretch: kappa turns 0 where ahead crosses
                // 0, and the rest of the way only the reversible part moves M.
                const double crossing = std::log ((ahead - settled) / -settled) / rate;
                next = opening * (remaining - crossing);
            }
            aheadChange += next - ahead;
        }
    }
    // M = Man - ahead delta.
    return (curveAfter - curveBefore) - aheadChange * delta;
}

} // namespace dsp_core::audio_pipeline
