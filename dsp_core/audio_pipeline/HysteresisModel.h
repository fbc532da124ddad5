#pragma once

#include "dsp_core/audio_pipeline/LinearSmoother.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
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
//   The far step takes the reversible part as c times the curve's change over each of its pieces.
// - The equation is stiff in the field: one explicit step much longer than k overshoots and grows
//   without bound, so a long step would need sub-steps, whose number grows with the distance. The
//   far step solves the relaxation in closed form (exponential in the distance, the curve taken
//   over a piece as the cubic through its ends with its slopes there, with the mean field's
//   feedback the rate's denominator stands for), stable at any distance, at the cost of a curve
//   value and slope per piece. One piece for the whole step would relax M toward a rough
//   stand-in for a bend or a kink between its ends, not the curve: a texture of its own, audible
//   against the model integrated finely. A kink (the table's ends) ends a piece.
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
    // A far step goes in pieces no longer than this in field (farStep), at most farStepPieces
    // to a stretch of its path. Each piece follows the curve's slopes at its ends (followBend), so
    // half a unit of field keeps loud crossings within about -46 dB of the model integrated finely
    // below 5 kHz; straight pieces needed a quarter for -45 dB.
    static constexpr double longestFarStepPiece = 0.5;
    static constexpr int farStepPieces = 8;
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
    // The reversibility at its target at once, its ramp ended.
    void jumpReversibilityToTarget() noexcept
    {
        cSmoother.setCurrentAndTargetValue (cSmoother.getTargetValue());
        c = cSmoother.getCurrentValue();
    }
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
    // a step that is not finite) restarts from rest and outputs the rest magnetisation (0 for a
    // curve through the origin): the sample plays as silence.
    template <typename Curve>
    double processWith (const Curve& curve, double x) noexcept;

    // Two channels' samples at once (in place), each through its own model; same results as
    // two processWith calls. The straightforward form of the stage's vector kernel
    // (HysteresisPairKernel), kept as its reference.
    template <typename Curve>
    static void processPair (const Curve& curve, HysteresisModel& a, HysteresisModel& b, double& xa, double& xb) noexcept;

    // Back to rest: the magnetisation at rest (settleAtRest), the previous field 0.
    void clear() noexcept
    {
        M = restM;
        previousH = 0.0;
    }

    // Finds the rest for silence on `curve` and clears to it. Silence is no field but the mean
    // field alpha M of the magnetisation itself, so the model rests where M = Ms L (alpha M / a):
    // for a curve with L(0) != 0 that is not M = 0, from which the first sound would pull M onto
    // the curve, an offset that plays as a thump. Also remembers what the curve itself plays for
    // silence (restOutput), the level `madeUp` keeps at rest.
    template <typename Curve>
    void settleAtRest (const Curve& curve) noexcept;

    // The stage's output for a model output m: the make-up gain scales the swing about the rest,
    // so silence plays the curve's own level for silence whatever the gain, as the plain curve
    // does, and the DC blocker meets the same rest level with hysteresis on and off.
    double madeUp (double m, double gain) const noexcept { return boundOutput (restOutput + gain * (m - restM)); }

    double getRestMagnetisation() const noexcept { return restM; }
    double getRestOutput() const noexcept { return restOutput; }

    double getMagnetisation() const noexcept { return M; }
    double getPreviousField() const noexcept { return previousH; }
    double getDirection() const noexcept { return direction; }
    double getReversibility() const noexcept { return c; }
    double getTimeStep() const noexcept { return timeStep; }
    double getShape() const noexcept { return a; }
    double getPinning() const noexcept { return k; }
    double getHookScale() const noexcept { return hookScale; }

    // A model output bounded as the model's own output is.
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

    // The field where the curve's table ends (Q / hookScale = +-1, the mean field left out): the
    // curve changes its law there (a hard clip's kink, or the held end of a drawn curve), which
    // Runge-Kutta, sampling the slope at three fields, misjudges by a share of the step. A step
    // across it longer than shortestCrossingFieldStep is a far step, whose pieces end there; a
    // shorter one (a waveform turning near the end) errs by too little to hear.
    static constexpr double shortestCrossingFieldStep = 0.05;
    double curveEndField() const noexcept { return hookScale / invA; }
    static bool crossesCurveEnd (double h0, double h1, double end) noexcept
    {
        return std::abs (h1 - h0) > shortestCrossingFieldStep && (((h0 < end) != (h1 < end)) || ((h0 < -end) != (h1 < -end)));
    }
    bool isFarStep (double h0, double h1) const noexcept
    {
        return std::abs (h1 - h0) > rungeKuttaFieldStep || crossesCurveEnd (h0, h1, curveEndField());
    }

    // The fields where a far step's pieces end. The path goes in up to three stretches, split
    // where it passes the curve's ends: a stretch beyond an end is one piece where the curve runs
    // straight there (a table held or continued at its ends), the others go in pieces of at most
    // longestFarStepPiece, no more than farStepPieces to a stretch. A path across the whole curve
    // (loud noise, most of its samples) ends its pieces within on the nodes, the curve's field at
    // -1, -1/2, 0, 1/2 and 1 times its end (pieces of longestFarStepPiece for the stage's curve,
    // which ends at a field of 1): the curve is read at the same points every time, which the
    // vector kernel reads once per block (HysteresisPairKernel).
    static constexpr int farStepNodes = 5;
    static constexpr double nodeSpacingPerEnd = 0.5; // of the field where the curve ends
    struct FarPath
    {
        static constexpr int maxPieces = 2 * farStepPieces + farStepNodes - 1;
        std::array<double, maxPieces> ends; // the field where each piece ends
        std::array<int, maxPieces> nodes;   // the node (0 to farStepNodes - 1) it ends on, or -1
        int count = 0;

        static FarPath between (double h0, double h1, double meanField, double curveEnd, bool straightBeyondEnds) noexcept;
        // The field where piece j (1 to count; beyond, the last) ends, and its node.
        double fieldAt (int j) const noexcept { return ends[static_cast<size_t> (std::min (j, count) - 1)]; }
        int nodeAt (int j) const noexcept { return nodes[static_cast<size_t> (std::min (j, count) - 1)]; }
    };
    // Where a node lies in the curve's field, the curve's end times this.
    static double nodePosition (int node) noexcept { return node * nodeSpacingPerEnd - 1.0; }

    // Whether the curve runs straight beyond its table's ends: only a curve that says so.
    template <typename Curve>
    static bool straightBeyondEnds (const Curve& curve) noexcept
    {
        if constexpr (requires { curve.straightBeyondEnds(); })
            return curve.straightBeyondEnds();
        else
            return false;
    }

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
    // One piece of a far step: the curve (times Ms) and its slope per unit of field at the piece's
    // two ends, all read with the mean field alpha M of the step's start, so that every read is
    // known before the pieces integrate; and the curve where M starts the piece, moved on along
    // the slope by the mean field M has reached since.
    struct FarPiece
    {
        double before, after;           // the curve's values
        double slopeBefore, slopeAfter; // dMan/dH
        bool bends;                     // within the curve's ends, where it may bend: follow its slopes
        double chord;                   // (after - before) / field step
        double perDistance;             // 1 / |field step|
        double start = before;          // the curve where M starts the piece
    };
    // The change of M over one piece of a far step, `distance` long in direction delta, with the
    // step's pin (farStepPin); the vector kernel shares it.
    static double farStepChange (double m, const FarPiece& piece, double distance, double delta, double c, double rateShare, double pin) noexcept;
    // pin = (1 - c) delta k - alpha D, the pinning alone where the mean field would turn it against
    // the motion (as in `rate`), held over a far step at its value where the step starts, `ahead`
    // = D delta: the mean field changes it by a percent at most within a step, and held, each
    // piece's rate and decay are known before M is.
    static double farStepPin (double ahead, double c, double k) noexcept
    {
        const double pin = (1.0 - c) * k - alpha * std::max (ahead, 0.0); // relaxing starts where M reaches the curve's side
        return pin < guard ? (1.0 - c) * k : pin;
    }
    // The piece from field h0 to h1, the curve read with the mean field alpha m. One within the
    // curve's ends (`curveEnd` from the centre) follows its bend; where an end of it reads the
    // curve at or beyond its kink, that end's slope is the one beyond the kink, not the piece's
    // own: the chord stands in for it there.
    // An end within this of the kink counts as at it: a piece that ends on the node there (its
    // field the end less the mean field) ends at the kink whatever the rounding, and takes the
    // chord there like any end at or beyond it.
    static constexpr double kinkTolerance = 1.0e-9;
    static FarPiece farPiece (double before, double after, double slopeBefore, double slopeAfter, double h0, double h1, double m,
                              double curveEnd) noexcept
    {
        const double perField = 1.0 / (h1 - h0);
        FarPiece piece { before, after, slopeBefore, slopeAfter, std::abs (0.5 * (h0 + h1)) < curveEnd, (after - before) * perField, std::abs (perField) };
        if (piece.bends)
        {
            if (std::abs (h0 + alpha * m) >= curveEnd - kinkTolerance)
                piece.slopeBefore = piece.chord;
            if (std::abs (h1 + alpha * m) >= curveEnd - kinkTolerance)
                piece.slopeAfter = piece.chord;
        }
        return piece;
    }
    // dH/dt is bounded (fieldRateLimit): over a step whose field moves faster, the model moves M
    // by only this share of what the field's change would move it by.
    static double fieldRateShare (double deltaH, double timeStep) noexcept
    {
        const double fieldRate = std::abs (deltaH) / timeStep;
        return fieldRate > fieldRateLimit ? fieldRateLimit / fieldRate : 1.0;
    }
    // Within the curve's ends a piece follows the curve's bend: the curve over it is the cubic
    // through its ends with its slopes there, and `ahead` (see farStepChange) relaxes toward a
    // target that moves with the slope, solved in closed form. A piece this short against the
    // relaxation (rate times distance) takes the straight line: its error is small, and the
    // closed form's terms would cancel.
    static constexpr double shortestBendingPiece = 0.02;
    static double followBend (double slopeBefore, double slopeAfter, double chord, double ahead, double perDistance, double openingShare,
                              double perRate, double decay) noexcept
    {
        // The slope over the piece, t = u / distance: S = slopeBefore + p t + q t^2. With
        // d ahead / du = openingShare S - rate ahead, ahead settles toward
        // openingShare (S - S' / rate + S'' / rate^2) / rate, and its distance from that decays.
        const double p = 6.0 * chord - 4.0 * slopeBefore - 2.0 * slopeAfter;
        const double q = 3.0 * (slopeBefore + slopeAfter) - 6.0 * chord;
        const double tPerRate = perRate * perDistance; // t per u, over rate
        const double curvature = 2.0 * q * tPerRate * tPerRate;
        const double scale = openingShare * perRate;
        const double targetBefore = scale * (slopeBefore - p * tPerRate + curvature);
        const double targetAfter = scale * (slopeAfter - (p + 2.0 * q) * tPerRate + curvature);
        return targetAfter + (ahead - targetBefore) * decay;
    }
    // The curve where a piece starts, read at `curve` with the mean field of the step's start m0,
    // `slope` there, M now m.
    static double farStepCurveAt (double curve, double slope, double m, double m0) noexcept { return curve + slope * alpha * (m - m0); }

    template <typename Curve>
    double rate (const Curve& curve, double m, double h, double hDot, double delta) const noexcept;

    CurvePoint hookedCurve (double q) const noexcept;

    double M = 0.0;
    double previousH = 0.0;
    double restM = 0.0;
    double restOutput = 0.0;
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

    step = { h, 0.5 * (h + previousH), hDot, direction, isFarStep (previousH, h) };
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
        return M;
    }

    M = saturate (next);
    previousH = step.h;
    return boundOutput (M);
}

template <typename Curve>
inline double HysteresisModel::processWith (const Curve& curve, double x) noexcept
{
    Step s;
    return beginStep (x, s) ? finishAlone (curve, s) : M;
}

template <typename Curve>
inline void HysteresisModel::settleAtRest (const Curve& curve) noexcept
{
    const double atSilence = curve (0.0).value;
    restOutput = std::isfinite (atSilence) ? atSilence : 0.0;

    // Fixed-point iteration: each pass shrinks the error by alpha Ms L' / a, a thousandth for a
    // unit slope. A curve too steep to settle so (a slope in the hundreds) keeps Ms L(0): for
    // silence M does not move wherever it starts, so any start is a rest.
    double m = saturate (Ms * restOutput);
    for (int i = 0; i < 16; ++i)
        m = saturate (Ms * curve (alpha * m * invA).value);
    const double residual = Ms * curve (alpha * m * invA).value - m;
    restM = std::isfinite (m) && std::abs (residual) <= 1.0e-12 * (1.0 + std::abs (m)) ? m : saturate (Ms * restOutput);
    clear();
}

template <typename Curve>
inline void HysteresisModel::processPair (const Curve& curve, HysteresisModel& a, HysteresisModel& b, double& xa, double& xb) noexcept
{
    Step sa, sb;
    const bool runA = a.beginStep (xa, sa);
    const bool runB = b.beginStep (xb, sb);
    if (! (runA && runB) || sa.far || sb.far)
    {
        // Non-finite input or a far field step: the channel that cannot run restarts from rest
        // (beginStep) and outputs it, the others run alone.
        xa = runA ? a.finishAlone (curve, sa) : a.M;
        xb = runB ? b.finishAlone (curve, sb) : b.M;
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
    // In equal pieces, each following the curve between its ends (farPiece): one piece over a long
    // step would relax M toward a stand-in for a bend or a kink (a hard clip) instead of the curve
    // itself.
    const double m0 = M, meanField = alpha * m0;
    const auto path = FarPath::between (previousH, s.h, meanField, curveEndField(), straightBeyondEnds (curve));
    const double share = fieldRateShare (s.h - previousH, timeStep);
    const double slopeScale = Ms * invA;
    double m = m0, field = previousH;
    const auto start = curve ((field + meanField) * invA);
    double before = Ms * start.value, slopeBefore = slopeScale * start.slope;
    const double pin = farStepPin ((before - m0) * s.delta, c, k);
    for (int j = 1; j <= path.count; ++j)
    {
        const double h = path.fieldAt (j);
        const int node = path.nodeAt (j);
        const auto end = curve ((node >= 0 ? curveEndField() * nodePosition (node) : h + meanField) * invA);
        FarPiece piece = farPiece (before, Ms * end.value, slopeBefore, slopeScale * end.slope, field, h, m0, curveEndField());
        piece.start = farStepCurveAt (before, slopeBefore, m, m0);
        m += farStepChange (m, piece, std::abs (h - field), s.delta, c, share, pin);
        before = piece.after;
        slopeBefore = slopeScale * end.slope;
        field = h;
    }
    return m;
}

inline HysteresisModel::FarPath HysteresisModel::FarPath::between (double h0, double h1, double meanField, double curveEnd,
                                                                  bool straightBeyondEnds) noexcept
{
    constexpr double shortest = 1.0e-6; // a stretch shorter than this joins its neighbour
    const auto piecesFor = [] (double length) {
        return juce::jlimit (1, farStepPieces, static_cast<int> (std::ceil (length / longestFarStepPiece)));
    };

    // Laid out from the fields alone, so that a path that does not cross the whole curve is known
    // before the magnetisation is; u is the distance travelled from h0.
    FarPath path;
    const double direction = h1 >= h0 ? 1.0 : -1.0;
    const double length = std::abs (h1 - h0);
    const double a = direction * (-curveEnd - h0), b = direction * (curveEnd - h0);
    const double from = std::max (0.0, std::min (a, b)), to = std::min (length, std::max (a, b));

    const auto add = [&] (double field, int node) {
        path.ends[static_cast<size_t> (path.count)] = field;
        path.nodes[static_cast<size_t> (path.count++)] = node;
    };
    const auto addEqual = [&] (double u0, double u1, int pieces) { // all but the last end
        for (int i = 1; i < pieces; ++i)
            add (h0 + direction * (u0 + (u1 - u0) * i / pieces), -1);
    };

    if (! (to - from > shortest))
    {
        addEqual (0.0, length, straightBeyondEnds ? 1 : piecesFor (length)); // beyond one end all the way
        add (h1, -1);
        return path;
    }
    const bool before = from > shortest, after = to < length - shortest;
    const double nodeShift = std::abs (meanField) + shortest; // the nodes lie this far off the fields' ends
    if (from > nodeShift && length - to > nodeShift)
    {
        // Across the whole curve, from beyond one end to beyond the other: the pieces within end
        // on the nodes, the curve's ends included, placed in the field the curve sees.
        const int first = direction > 0.0 ? 0 : farStepNodes - 1;
        const auto nodeAt = [&] (int i) { return direction > 0.0 ? first + i : first - i; };
        const auto nodeField = [&] (int node) { return curveEnd * nodePosition (node) - meanField; };
        addEqual (0.0, from, straightBeyondEnds ? 1 : piecesFor (from));
        for (int i = 0; i < farStepNodes; ++i)
            add (nodeField (nodeAt (i)), nodeAt (i));
        addEqual (to, length, straightBeyondEnds ? 1 : piecesFor (length - to));
        add (h1, -1);
        return path;
    }
    if (before)
    {
        addEqual (0.0, from, straightBeyondEnds ? 1 : piecesFor (from));
        add (h0 + direction * from, -1);
    }
    const double insideStart = before ? from : 0.0, insideEnd = after ? to : length;
    addEqual (insideStart, insideEnd, piecesFor (insideEnd - insideStart));
    if (after)
    {
        add (h0 + direction * to, -1);
        addEqual (to, length, straightBeyondEnds ? 1 : piecesFor (length - to));
    }
    add (h1, -1);
    return path;
}

inline double HysteresisModel::farStepChange (double m, const FarPiece& piece, double distance, double delta, double c, double share,
                                              double pin) noexcept
{
    const double curveBefore = piece.before, curveAfter = piece.after;
    // With u the distance travelled and `ahead` = D delta (positive where the curve lies ahead of M
    // in the direction of motion, kappa 1), the model's dM = c dMan + (1 - c) kappa D / pin dH,
    // with the curve straight over the step, dMan = S (dH + alpha dM) (S its slope with the mean
    // field held), gives
    //   d ahead / du = opening - rate ahead  (kappa 1),  opening  (kappa 0),
    // with opening = S (1 - (1 - alpha S) share c / denominator), rate = (1 - alpha S) share (1 - c)
    // / (pin denominator) and denominator = 1 - c alpha S, the rate's own (1 - c alpha L' / a), pin
    // held over the step (farStepPin); `share` (fieldRateShare) is 1 unless dH/dt is bounded. A curve
    // steep enough for the mean field to run away (S near 1 / alpha) leaves the feedback out.
    const double free = 1.0 - c;
    const double slope = piece.chord; // per unit of distance in direction delta: delta is the step's sign
    const double feedback = alpha * slope;
    const bool coupled = feedback < 0.5 && c * feedback < 0.5;
    const double meanField = coupled ? 1.0 - feedback : 1.0;
    const double denominator = coupled ? 1.0 - c * feedback : 1.0;
    // Known before M is: the integration waits for one division and the exponential per piece.
    // One reciprocal gives both 1 / meanField and 1 / denominator.
    const double perBoth = 1.0 / (meanField * denominator);
    const double perMeanField = denominator * perBoth;
    const double openingShare = 1.0 - meanField * meanField * perBoth * share * c;
    const double opening = slope * openingShare;
    const double perRateScale = denominator * denominator * perBoth / (share * free);
    const double perDistance = piece.perDistance;
    double ahead = (piece.start - m) * delta;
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
        if (pin < guard)
        {
            aheadChange += opening * remaining; // no pinning: nothing irreversible
        }
        else
        {
            const double perRate = pin * perRateScale;
            const double rate = 1.0 / perRate;
            const double decay = std::exp (-rate * remaining);
            const double settled = opening * perRate;
            double next = -1.0;
            if (piece.bends && remaining == distance && distance >= shortestBendingPiece * perRate)
                next = followBend (piece.slopeBefore, piece.slopeAfter, slope, ahead, perDistance, openingShare, perRate, decay);
            if (! (next >= 0.0))
                next = settled + (ahead - settled) * decay;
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
    // M = Man - ahead delta, Man moved by S (dH + alpha dM).
    return ((curveAfter - curveBefore) - aheadChange * delta) * perMeanField;
}

} // namespace dsp_core::audio_pipeline
