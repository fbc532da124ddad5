#include "dsp_core/audio_pipeline/HysteresisPairKernel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dsp_core::audio_pipeline
{

namespace
{
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double halfGrid = 0.5 * static_cast<double> (TransferTable::lastIndex); // index steps per unit of x

// Grid positions are computed here in a different order than the table's own evaluation does;
// every bound below keeps this margin (in index steps) from the exact limit, far more than the
// two ways can differ.
constexpr double margin = 1.5;

// With soft clip, |x| at or below the threshold is read unchanged, and at or beyond the knee end
// it reads as exactly -1 or 1: the end samples, flat.
constexpr double kneeLow = (1.0 - TransferTable::softClipThreshold) * halfGrid + margin;
constexpr double kneeHigh = (1.0 + TransferTable::softClipThreshold) * halfGrid - margin;
constexpr double kneeEndLow = (1.0 - TransferTable::softClipKneeEnd) * halfGrid - margin;
constexpr double kneeEndHigh = (1.0 + TransferTable::softClipKneeEnd) * halfGrid + margin;

// In Clamp mode, from here on all four points are the end sample: trunc(position) <= -2 below,
// >= lastIndex + 1 above.
constexpr double clampedLow = -2.0 - margin;
constexpr double clampedHigh = TransferTable::lastIndex + 1.0 + margin;

// Keeps t finite (and t^3 times a zero coefficient zero) in the flat zones.
constexpr double positionLimit = 1.0e12;

constexpr double roundingShift = 4503599627370496.0; // 2^52: doubles from here on are integers
} // namespace

HysteresisPairKernel::HysteresisPairKernel (const TransferTableSet& tableSet) noexcept
    : tables (tableSet),
      table (tableSet.activeTable()),
      // The segment's first index i = floor (position) or one less (see readSegment); its points
      // i - 1 .. i + 2 must lie inside the table.
      directLow (table.softClipEnabled ? kneeLow : 2.0),
      directHigh (table.softClipEnabled ? kneeHigh : static_cast<double> (TransferTable::lastIndex - 1)),
      saturatedLow (table.softClipEnabled ? kneeEndLow
                                          : (table.extrapolationMode == static_cast<int> (ExtrapolationMode::Clamp) ? clampedLow : -infinity)),
      saturatedHigh (table.softClipEnabled ? kneeEndHigh
                                           : (table.extrapolationMode == static_cast<int> (ExtrapolationMode::Clamp) ? clampedHigh : infinity)),
      boundsOutput (table.extrapolationMode != static_cast<int> (ExtrapolationMode::Clamp)
                    && table.extrapolationMode != static_cast<int> (ExtrapolationMode::Mirror))
{
    for (int node = 0; node < HysteresisModel::farStepNodes; ++node)
    {
        const auto point = table.evaluateWithSlope (HysteresisModel::nodePosition (node));
        nodeValues[static_cast<size_t> (node)] = point.value;
        nodeSlopes[static_cast<size_t> (node)] = point.slope;
    }
}

#if ! HALVO_HYSTERESIS_PAIR_SIMD

void HysteresisPairKernel::process (HysteresisModel& a, HysteresisModel& b, double& xa, double& xb) const noexcept
{
    HysteresisModel::processPair (TransferCurve { tables }, a, b, xa, xb);
}

void HysteresisPairKernel::processRun (HysteresisModel& a, HysteresisModel& b, double* x0, double* x1, int length, Gain& gain) const noexcept
{
    for (int i = 0; i < length; ++i)
    {
        process (a, b, x0[i], x1[i]);
        const double g = gain.getNextValue();
        x0[i] = a.madeUp (x0[i], g);
        x1[i] = b.madeUp (x1[i], g);
    }
}

#else

// Channel 0 in the low lane, channel 1 in the high lane.
struct HysteresisPairKernel::Pair
{
    __m128d v;

    static Pair of (double low, double high) noexcept { return { _mm_set_pd (high, low) }; }
    static Pair all (double x) noexcept { return { _mm_set1_pd (x) }; }

    double low() const noexcept { return _mm_cvtsd_f64 (v); }
    double high() const noexcept { return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v)); }

    friend Pair operator+ (Pair x, Pair y) noexcept { return { _mm_add_pd (x.v, y.v) }; }
    friend Pair operator- (Pair x, Pair y) noexcept { return { _mm_sub_pd (x.v, y.v) }; }
    friend Pair operator* (Pair x, Pair y) noexcept { return { _mm_mul_pd (x.v, y.v) }; }
    friend Pair operator/ (Pair x, Pair y) noexcept { return { _mm_div_pd (x.v, y.v) }; }

    // Masks: all bits set in a lane where the comparison holds (never for NaN).
    friend Pair operator< (Pair x, Pair y) noexcept { return { _mm_cmplt_pd (x.v, y.v) }; }
    friend Pair operator<= (Pair x, Pair y) noexcept { return { _mm_cmple_pd (x.v, y.v) }; }
    friend Pair operator== (Pair x, Pair y) noexcept { return { _mm_cmpeq_pd (x.v, y.v) }; }
    friend Pair operator& (Pair x, Pair y) noexcept { return { _mm_and_pd (x.v, y.v) }; }
    friend Pair operator| (Pair x, Pair y) noexcept { return { _mm_or_pd (x.v, y.v) }; }
    friend Pair operator^ (Pair x, Pair y) noexcept { return { _mm_xor_pd (x.v, y.v) }; }

    bool bothSet() const noexcept { return _mm_movemask_pd (v) == 3; }
    bool noneSet() const noexcept { return _mm_movemask_pd (v) == 0; }

    Pair abs() const noexcept { return { _mm_andnot_pd (_mm_set1_pd (-0.0), v) }; }
    Pair clamp (double limit) const noexcept { return { _mm_min_pd (_mm_max_pd (v, _mm_set1_pd (-limit)), _mm_set1_pd (limit)) }; }
    // Set in finite lanes.
    Pair isFinite() const noexcept { return (*this - *this) <= all (0.0); }
    // Finite lanes as they are, others 0.
    Pair finiteOrZero() const noexcept { return isFinite() & *this; }

    static Pair select (Pair mask, Pair yes, Pair no) noexcept
    {
        return { _mm_or_pd (_mm_and_pd (mask.v, yes.v), _mm_andnot_pd (mask.v, no.v)) };
    }

    // x where the mask is clear, 0 where it is set.
    static Pair zeroWhere (Pair mask, Pair x) noexcept { return { _mm_andnot_pd (mask.v, x.v) }; }

    // A NaN in y comes through.
    static Pair min (Pair x, Pair y) noexcept { return { _mm_min_pd (x.v, y.v) }; }
    static Pair max (Pair x, Pair y) noexcept { return { _mm_max_pd (x.v, y.v) }; }
};

// One Catmull-Rom segment of the table in each lane: value p1 + t/2 (c1 + c2 t + c3 t^2) at
// t = position - start, valid for t in [tLow, tHigh] ([0, 1] inside the table). A flat zone
// beyond an end is a segment with zero coefficients that starts at 0.
struct HysteresisPairKernel::Segment
{
    Pair p1, c1, c2, c3;
    Pair slope0, c3Slope; // the slope is slope0 + halfGrid t (c2 + c3Slope t)
    Pair start, tLow, tHigh;

    // Holds no position: every evaluation falls through to the next lookup.
    static Segment none() noexcept
    {
        Segment empty;
        empty.start = Pair::all (0.0);
        empty.tLow = Pair::all (infinity);
        empty.tHigh = Pair::all (-infinity);
        return empty;
    }
};

// The models' fields that change from sample to sample, those fixed for a run, and what one frame
// leaves the next for reading ahead.
struct HysteresisPairKernel::State
{
    Pair m, previousH, direction;
    Pair timeStep, invA, k, ms;
    Pair restM, restOutput; // where a restart goes, and what the rest plays (HysteresisModel::madeUp)
    Pair curveEnd;          // HysteresisModel::curveEndField
    Pair rungeKuttaFieldStep;

    // The segment the last frame's final stage read: the field it was read at is this frame's
    // previous field, so the first stage almost always finds its position in it. Any segment of
    // the active table is a valid guess (evaluate checks the position), so it is only emptied
    // when a run starts: the table may have changed since the last one.
    Segment carried = Segment::none();

    // The last frame's final rate and field rate: the midpoint stages' rate is about the same
    // rate scaled to this frame's field rate.
    Pair lastRate = Pair::all (0.0);
    Pair lastHDot = Pair::all (0.0);

    // The first stage's grid position, positionPerM M for this frame's M, as base + rateTerm:
    // the last frame leaves the part of M known before its final rate in the base, so the first
    // stage waits for that rate by one multiply-add only.
    Pair firstBase = Pair::all (0.0);
    Pair firstRateTerm = Pair::all (0.0);
};

// A rate as numerator times the reciprocal of its denominator (1 where it is formed whole).
struct HysteresisPairKernel::Rate
{
    Pair numerator, perDenominator;

    Pair times (Pair factor) const noexcept { return (factor * numerator) * perDenominator; }
    Pair value() const noexcept { return numerator * perDenominator; }
};

// The reversibility's share of the rate, fixed while c does not ramp.
struct HysteresisPairKernel::Reversibility
{
    Pair c;
    Pair oneMinusC;  // 1 - c
    Pair cAlphaInvA; // c alpha invA: denominator = 1 - cAlphaInvA L'
    Pair cInvA;      // c invA: reversible = cInvA dH/dt L'
};

// What one frame's rate evaluations share: everything that does not depend on M.
struct HysteresisPairKernel::FrameConstants
{
    Pair ms;                // Ms
    Pair alphaMs;           // alpha Ms
    Pair invA;
    Pair cAlphaInvA;        // c alpha invA: denominator = 1 - cAlphaInvA L'
    Pair cInvAHDot;         // c invA dH/dt: reversible = cInvAHDot L'
    Pair pinBase;           // (1 - c) delta k: pin = pinBase - alpha D
    Pair direction;         // delta
    Pair kappaGain;         // (1 - c) dH/dt: the irreversible numerator is kappaGain kappa D
    Pair kappaLow;          // kappa D = min (kappaHigh, max (kappaLow, D)): [0, inf] going up,
    Pair kappaHigh;         // [-inf, 0] going down
    bool direct;            // no table crossfade runs: the active table alone is the curve
};

void HysteresisPairKernel::loadState (State& s, const HysteresisModel& a, const HysteresisModel& b) const noexcept
{
    s.m = Pair::of (a.M, b.M);
    s.previousH = Pair::of (a.previousH, b.previousH);
    s.direction = Pair::of (a.direction, b.direction);
    s.timeStep = Pair::of (a.timeStep, b.timeStep);
    s.invA = Pair::of (a.invA, b.invA);
    s.k = Pair::of (a.k, b.k);
    s.ms = Pair::of (a.Ms, b.Ms);
    s.restM = Pair::of (a.restM, b.restM);
    s.curveEnd = Pair::of (a.curveEndField(), b.curveEndField());
    s.restOutput = Pair::of (a.restOutput, b.restOutput);
    s.rungeKuttaFieldStep = Pair::of (a.rungeKuttaFieldStep, b.rungeKuttaFieldStep);
    restartFirstPosition (s);
}

// HysteresisModel::madeUp of both lanes.
HysteresisPairKernel::Pair HysteresisPairKernel::madeUp (const State& s, Pair m, Pair gain) noexcept
{
    return (s.restOutput + gain * (m - s.restM)).clamp (HysteresisModel::outputLimit);
}

// The first stage's position straight from M and the previous field.
void HysteresisPairKernel::restartFirstPosition (State& s) noexcept
{
    s.firstBase = fieldPosition (s, s.previousH) + positionPerM (s) * s.m;
    s.firstRateTerm = Pair::all (0.0);
}

HysteresisPairKernel::Pair HysteresisPairKernel::positionPerM (const State& s) noexcept
{
    return Pair::all (HysteresisModel::alpha) * s.invA * Pair::all (halfGrid);
}

HysteresisPairKernel::Pair HysteresisPairKernel::fieldPosition (const State& s, Pair field) noexcept
{
    return (field * s.invA + Pair::all (1.0)) * Pair::all (halfGrid);
}

void HysteresisPairKernel::storeState (const State& s, HysteresisModel& a, HysteresisModel& b) noexcept
{
    a.M = s.m.low();
    b.M = s.m.high();
    a.previousH = s.previousH.low();
    b.previousH = s.previousH.high();
    a.direction = s.direction.low();
    b.direction = s.direction.high();
}

HysteresisPairKernel::Reversibility HysteresisPairKernel::reversibilityOf (const State& s, Pair c) noexcept
{
    constexpr double alpha = HysteresisModel::alpha;
    return { c, Pair::all (1.0) - c, c * Pair::all (alpha) * s.invA, c * s.invA };
}

// How many frames from the first on take the Runge-Kutta step for certain: the first moves at most
// one step from the previous field, and each later one at most one step from the frame before (the
// fields are the clamped samples, so a signal held beyond the field's limit stays in the run; a
// non-finite sample fails the test). A step that restarts a channel from rest inside such a run (only a curve
// with non-finite samples makes one) leaves the rest of the run in single steps, bounded by
// saturation as every step is.
int HysteresisPairKernel::singleStepFrames (const State& s, const double* x0, const double* x1, int length) noexcept
{
    // Both channels side by side: the scan runs ahead of the steps as a pass of its own, a dozen
    // vector operations a frame.
    const Pair limit = Pair::all (std::min (s.rungeKuttaFieldStep.low(), s.rungeKuttaFieldStep.high()));
    const Pair end = s.curveEnd, minusEnd = Pair::all (0.0) - s.curveEnd;
    const Pair shortestCrossing = Pair::all (HysteresisModel::shortestCrossingFieldStep);
    const Pair notANumber = Pair::all (std::numeric_limits<double>::quiet_NaN());
    const auto field = [&] (int i) {
        const Pair x = Pair::of (x0[i], x1[i]);
        return Pair::select (x.isFinite(), x.clamp (HysteresisModel::fieldLimit), notANumber);
    };
    // Both lanes within one step and crossing no end (HysteresisModel::crossesCurveEnd, where
    // both ends of a step inside the curve's ends cannot cross one), at least one moving: both
    // fields standing still are left to advance, which skips the step. A NaN fails every test.
    const auto near = [&] (Pair from, Pair to) {
        const Pair moved = (to - from).abs();
        const Pair atEnd = end <= Pair::max (from.abs(), to.abs());
        const Pair crosses = atEnd & (shortestCrossing < moved) & (((from < end) ^ (to < end)) | ((from < minusEnd) ^ (to < minusEnd)));
        const Pair still = from == to;
        return (moved <= limit).bothSet() && crosses.noneSet() && ! still.bothSet();
    };

    Pair previous = s.previousH;
    int i = 0;
    for (; i < length; ++i)
    {
        const Pair current = field (i);
        if (! near (previous, current))
            break;
        previous = current;
    }
    return i;
}

// HysteresisModel::isFarStep in both lanes: set where the field moves further than one Runge-Kutta
// step or across the curve's end (HysteresisModel::crossesCurveEnd).
HysteresisPairKernel::Pair HysteresisPairKernel::isFar (const State& s, Pair h0, Pair h1) noexcept
{
    const Pair minusEnd = Pair::all (0.0) - s.curveEnd;
    const Pair moved = (h1 - h0).abs();
    const Pair crosses = (((h0 < s.curveEnd) ^ (h1 < s.curveEnd)) | ((h0 < minusEnd) ^ (h1 < minusEnd)))
                         & (Pair::all (HysteresisModel::shortestCrossingFieldStep) < moved);
    return (s.rungeKuttaFieldStep < moved) | crosses;
}

// One frame of finite samples: one Runge-Kutta step, or a far step where the field moves further.
forcedinline HysteresisPairKernel::Pair HysteresisPairKernel::advance (State& s, double xa, double xb, const Reversibility& reversibility,
                                                                       bool direct) const noexcept
{
    const Pair x = Pair::of (xa, xb);
    const Pair h = x.clamp (HysteresisModel::fieldLimit);
    // Both fields standing still (loud noise held at the field's limit): dH/dt is 0, every rate is
    // 0 and Runge-Kutta would leave M, the direction and where the next frame reads as they are.
    if (((h - s.previousH).abs() <= Pair::all (0.0)).bothSet())
        return s.m.clamp (HysteresisModel::outputLimit);
    if (isFar (s, s.previousH, h).noneSet())
        return step (s, x, reversibility, direct);
    return farStep (s, x, reversibility, direct);
}

void HysteresisPairKernel::process (HysteresisModel& a, HysteresisModel& b, double& xa, double& xb) const noexcept
{
    if (! (std::isfinite (xa) && std::isfinite (xb)))
    {
        HysteresisModel::processPair (TransferCurve { tables }, a, b, xa, xb);
        return;
    }

    State s;
    loadState (s, a, b);
    a.c = a.cSmoother.getNextValue();
    b.c = b.cSmoother.getNextValue();
    const Pair out = advance (s, xa, xb, reversibilityOf (s, Pair::of (a.c, b.c)), ! tables.isFading());
    storeState (s, a, b);
    xa = out.low();
    xb = out.high();
}

// A frame with a non-finite sample, through the reference: that channel restarts from rest.
void HysteresisPairKernel::processNonFinite (State& s, HysteresisModel& a, HysteresisModel& b, double& xa, double& xb) const noexcept
{
    storeState (s, a, b);
    HysteresisModel::processPair (TransferCurve { tables }, a, b, xa, xb);
    loadState (s, a, b);
}

void HysteresisPairKernel::processRun (HysteresisModel& a, HysteresisModel& b, double* x0, double* x1, int length, Gain& gain) const noexcept
{
    State s;
    loadState (s, a, b);

    const auto finite = [] (double xa, double xb) { return std::isfinite (xa) && std::isfinite (xb); };

    // While the reversibility or the gain ramps, frame by frame from the smoothers.
    int i = 0;
    for (; i < length && (a.cSmoother.isSmoothing() || b.cSmoother.isSmoothing() || gain.isSmoothing()); ++i)
    {
        if (finite (x0[i], x1[i]))
        {
            a.c = a.cSmoother.getNextValue();
            b.c = b.cSmoother.getNextValue();
            const Pair out = advance (s, x0[i], x1[i], reversibilityOf (s, Pair::of (a.c, b.c)), true);
            x0[i] = out.low();
            x1[i] = out.high();
        }
        else
        {
            processNonFinite (s, a, b, x0[i], x1[i]);
        }

        const double g = gain.getNextValue();
        x0[i] = a.madeUp (x0[i], g);
        x1[i] = b.madeUp (x1[i], g);
    }

    // Then with both settled: the smoothers would give their targets for every frame.
    if (i < length)
    {
        a.c = a.cSmoother.getTargetValue();
        b.c = b.cSmoother.getTargetValue();
        const Reversibility reversibility = reversibilityOf (s, Pair::of (a.c, b.c));
        const Pair g = Pair::all (gain.getTargetValue());

        while (i < length)
        {
            // The frames known to take the single step run without a decision of their own: the
            // loop is the plain step, nothing else.
            for (const int quietEnd = i + singleStepFrames (s, x0 + i, x1 + i, length - i); i < quietEnd; ++i)
            {
                const Pair out = madeUp (s, step (s, Pair::of (x0[i], x1[i]), reversibility, true), g);
                x0[i] = out.low();
                x1[i] = out.high();
            }
            if (i == length)
                break;

            // The frame that ended the run decides for itself.
            if (finite (x0[i], x1[i]))
            {
                const Pair out = madeUp (s, advance (s, x0[i], x1[i], reversibility, true), g);
                x0[i] = out.low();
                x1[i] = out.high();
            }
            else
            {
                processNonFinite (s, a, b, x0[i], x1[i]);
                x0[i] = a.madeUp (x0[i], g.low());
                x1[i] = b.madeUp (x1[i], g.low());
            }
            ++i;
        }
    }

    storeState (s, a, b);
}

// The frame's field rate and direction, as the model's beginStep forms them, and what the rate
// evaluations share.
forcedinline HysteresisPairKernel::FrameConstants HysteresisPairKernel::beginFrame (State& s, Pair h, const Reversibility& reversibility,
                                                                                   bool direct, Pair& hDot) noexcept
{
    constexpr double alpha = HysteresisModel::alpha;
    const Pair one = Pair::all (1.0), zero = Pair::all (0.0);

    const Pair deltaH = h - s.previousH;
    hDot = (deltaH / s.timeStep).clamp (HysteresisModel::fieldRateLimit);
    const Pair threshold = Pair::all (HysteresisModel::directionThreshold);
    s.direction = Pair::select (threshold < deltaH, one,
                                Pair::select (deltaH < zero - threshold, Pair::all (-1.0), s.direction));

    FrameConstants f;
    f.ms = s.ms;
    f.alphaMs = Pair::all (alpha) * s.ms;
    f.invA = s.invA;
    f.cAlphaInvA = reversibility.cAlphaInvA;
    f.cInvAHDot = reversibility.cInvA * hDot;
    f.pinBase = reversibility.oneMinusC * s.direction * s.k;
    f.direction = s.direction;
    f.kappaGain = reversibility.oneMinusC * hDot;
    const Pair goingUp = zero < s.direction;
    f.kappaLow = Pair::zeroWhere (goingUp, Pair::all (-infinity));
    f.kappaHigh = goingUp & Pair::all (infinity);
    f.direct = direct;
    return f;
}

// A frame whose field moves further than one Runge-Kutta step in a channel: that channel takes
// the scalar model's far step (its pieces, each through HysteresisModel::farStepChange), the
// other, when it moves less, the Runge-Kutta step.
HysteresisPairKernel::Pair HysteresisPairKernel::farStep (State& s, Pair x, const Reversibility& reversibility, bool direct) const noexcept
{
    const Pair h = x.clamp (HysteresisModel::fieldLimit);
    const Pair far = isFar (s, s.previousH, h);
    const Pair m0 = s.m, h0 = s.previousH;

    // Both far (loud noise, every frame): no Runge-Kutta. Nor where the near channel's field stands
    // still (loud noise held at the field's limit): with dH/dt 0 every rate is 0 and Runge-Kutta
    // leaves M as it is. Otherwise it gives the near channel's state and output; either way the
    // frame's direction is set.
    Pair out = s.m.clamp (HysteresisModel::outputLimit);
    if ((far | (h - s.previousH).abs() <= Pair::all (0.0)).bothSet())
    {
        Pair hDot;
        beginFrame (s, h, reversibility, direct, hDot);
    }
    else
    {
        out = step (s, x, reversibility, direct);
    }

    // HysteresisModel::farStep's pieces, the curve read for both channels at once.
    // As TransferCurve::straightBeyondEnds says it.
    const bool straight = direct && table.extrapolationMode != static_cast<int> (ExtrapolationMode::Mirror);
    const Pair meanField = Pair::all (HysteresisModel::alpha) * m0;
    const HysteresisModel::FarPath paths[2] { HysteresisModel::FarPath::between (h0.low(), h.low(), meanField.low(), s.curveEnd.low(), straight),
                                              HysteresisModel::FarPath::between (h0.high(), h.high(), meanField.high(), s.curveEnd.high(), straight) };
    double fields[2] { h0.low(), h0.high() };
    const double shares[2] { HysteresisModel::fieldRateShare (h.low() - h0.low(), s.timeStep.low()),
                             HysteresisModel::fieldRateShare (h.high() - h0.high(), s.timeStep.high()) };
    const double deltas[2] { s.direction.low(), s.direction.high() };
    const double cs[2] { reversibility.c.low(), reversibility.c.high() }, ks[2] { s.k.low(), s.k.high() };
    const bool farLane[2] { (far & Pair::all (1.0)).low() != 0.0, (far & Pair::all (1.0)).high() != 0.0 };
    const double curveEnds[2] { s.curveEnd.low(), s.curveEnd.high() };
    const int pieces = std::max (farLane[0] ? paths[0].count : 0, farLane[1] ? paths[1].count : 0);

    // Every curve read with the mean field of the step's start (HysteresisModel::FarPiece): the
    // reads wait for nothing the pieces integrate.
    double moved[2] { m0.low(), m0.high() };
    const double starts[2] { m0.low(), m0.high() };
    const Pair slopeScale = s.ms * s.invA;
    // The nodes lie where the kernel read them: the table's input at the curve's end is 1.
    const bool nodesUsable = direct && ((s.curveEnd * s.invA) == Pair::all (1.0)).bothSet();
    Pair slopeBefore;
    Pair before = s.ms * curveValue (s, h0, m0, direct, slopeBefore);
    slopeBefore = slopeScale * slopeBefore;
    const double pins[2] { HysteresisModel::farStepPin ((before.low() - starts[0]) * deltas[0], cs[0], ks[0]),
                           HysteresisModel::farStepPin ((before.high() - starts[1]) * deltas[1], cs[1], ks[1]) };
    for (int j = 1; j <= pieces; ++j)
    {
        const bool runs[2] { farLane[0] && j <= paths[0].count, farLane[1] && j <= paths[1].count };
        const double ends[2] { paths[0].fieldAt (j), paths[1].fieldAt (j) };
        // At a node the curve as read for the block; a lane that has arrived takes any.
        const int nodes[2] { runs[0] ? paths[0].nodeAt (j) : 0, runs[1] ? paths[1].nodeAt (j) : 0 };
        Pair slopeAfter;
        Pair after;
        const bool cached[2] { nodesUsable && nodes[0] >= 0, nodesUsable && nodes[1] >= 0 };
        if (cached[0] && cached[1])
        {
            after = nodeValue (nodes[0], nodes[1], slopeAfter);
        }
        else
        {
            // Read where the scalar model reads: at a node the node, else the piece's end. A lane
            // whose node is cached reads the other's point (a node at the curve's end lies where
            // the table is read the slow way) and takes the cached value.
            double reads[2] { nodes[0] >= 0 ? curveEnds[0] * HysteresisModel::nodePosition (nodes[0]) - meanField.low() : ends[0],
                              nodes[1] >= 0 ? curveEnds[1] * HysteresisModel::nodePosition (nodes[1]) - meanField.high() : ends[1] };
            if (cached[0])
                reads[0] = reads[1];
            if (cached[1])
                reads[1] = reads[0];
            after = curveValue (s, Pair::of (reads[0], reads[1]), m0, direct, slopeAfter);
            if (cached[0] || cached[1])
            {
                Pair nodeSlope;
                const Pair node = nodeValue (cached[0] ? nodes[0] : 0, cached[1] ? nodes[1] : 0, nodeSlope);
                const Pair useNode = Pair::of (cached[0] ? -1.0 : 1.0, cached[1] ? -1.0 : 1.0) < Pair::all (0.0);
                after = Pair::select (useNode, node, after);
                slopeAfter = Pair::select (useNode, nodeSlope, slopeAfter);
            }
        }
        after = s.ms * after;
        slopeAfter = slopeScale * slopeAfter;
        const double befores[2] { before.low(), before.high() }, afters[2] { after.low(), after.high() };
        const double slopesBefore[2] { slopeBefore.low(), slopeBefore.high() }, slopesAfter[2] { slopeAfter.low(), slopeAfter.high() };
        for (int lane = 0; lane < 2; ++lane)
        {
            if (! runs[lane])
                continue;
            auto piece = HysteresisModel::farPiece (befores[lane], afters[lane], slopesBefore[lane], slopesAfter[lane], fields[lane], ends[lane],
                                                    starts[lane], curveEnds[lane]);
            piece.start = HysteresisModel::farStepCurveAt (befores[lane], slopesBefore[lane], moved[lane], starts[lane]);
            moved[lane] += HysteresisModel::farStepChange (moved[lane], piece, std::abs (ends[lane] - fields[lane]), deltas[lane], cs[lane], shares[lane],
                                                           pins[lane]);
            fields[lane] = ends[lane];
        }
        before = after;
        slopeBefore = slopeAfter;
    }

    double m[2] { s.m.low(), s.m.high() }, field[2] { s.previousH.low(), s.previousH.high() };
    const double h1s[2] { h.low(), h.high() };
    const double rests[2] { s.restM.low(), s.restM.high() };
    for (int lane = 0; lane < 2; ++lane)
    {
        if (! farLane[lane])
            continue;
        // A step that is not finite restarts the channel from rest.
        const bool finite = std::isfinite (moved[lane]);
        m[lane] = finite ? HysteresisModel::saturate (moved[lane]) : rests[lane];
        field[lane] = finite ? h1s[lane] : 0.0;
    }

    s.m = Pair::of (m[0], m[1]);
    s.previousH = Pair::of (field[0], field[1]);
    restartFirstPosition (s);
    const Pair farOut = s.m.clamp (HysteresisModel::outputLimit);
    return far.bothSet() ? farOut : Pair::select (far, farOut, out);
}

// The curve at a node in each lane (L and L', before Ms), as read for the block.
HysteresisPairKernel::Pair HysteresisPairKernel::nodeValue (int low, int high, Pair& slope) const noexcept
{
    slope = Pair::of (nodeSlopes[static_cast<size_t> (low)], nodeSlopes[static_cast<size_t> (high)]);
    return Pair::of (nodeValues[static_cast<size_t> (low)], nodeValues[static_cast<size_t> (high)]);
}

// The curve's value and slope (L and L', before Ms) at field + alpha m in both lanes: from the
// active table's segment, or through the reference lookup where the kernel does not read it directly.
HysteresisPairKernel::Pair HysteresisPairKernel::curveValue (const State& s, Pair field, Pair m, bool direct, Pair& slope) const noexcept
{
    const Pair position = fieldPosition (s, field) + positionPerM (s) * m;
    if (direct)
    {
        // Both beyond an end where the curve is flat (a far step from or to a field held loud):
        // the end samples.
        const Pair above = Pair::all (saturatedHigh) <= position, below = position <= Pair::all (saturatedLow);
        if ((above | below).bothSet())
        {
            const double* samples = table.samples.data();
            slope = Pair::all (0.0);
            return Pair::select (above, Pair::all (samples[TransferTable::lastIndex]), Pair::all (samples[0]));
        }
    }
    const Segment segment = direct ? readSegment (position) : Segment::none();
    Pair value;
    if (evaluate (segment, position - segment.start, value, slope))
        return value;

    const Pair q = (field + Pair::all (HysteresisModel::alpha) * m) * s.invA;
    const TransferCurve curve { tables };
    const auto low = curve (q.low()), high = curve (q.high());
    slope = Pair::of (low.slope, high.slope);
    return Pair::of (low.value, high.value);
}

forcedinline HysteresisPairKernel::Pair HysteresisPairKernel::step (State& s, Pair x, const Reversibility& reversibility, bool direct) const noexcept
{
    const Pair h = x.clamp (HysteresisModel::fieldLimit);
    Pair hDot;
    const FrameConstants f = beginFrame (s, h, reversibility, direct, hDot);
    const Pair hMid = Pair::all (0.5) * (h + s.previousH);
    const Pair hPrevious = s.previousH;
    const Pair one = Pair::all (1.0);

    // Stage s reads the curve at Q = (H_s + alpha m_s) invA with m_s = M + step_s r_(s-1); its grid
    // position is fieldPosition (H_s) + positionPerM m_s: a base known early plus a multiple of
    // r_(s-1), one multiply-add away from it.
    const Pair perM = positionPerM (s);
    const Pair t = s.timeStep;
    const Pair half = Pair::all (0.5), sixth = Pair::all (1.0 / 6.0), third = Pair::all (1.0 / 3.0);
    const Pair m = s.m;
    const Pair mPosition = perM * m;
    const Pair halfTPosition = half * t * perM, tPosition = t * perM;
    const Pair fromMid = fieldPosition (s, hMid) + mPosition;
    const Pair fieldOnly = fieldPosition (s, h);
    const Pair fromField = fieldOnly + mPosition;

    // Each stage's segment is read while an earlier stage still integrates, at a position that
    // differs from the one the stage will need only by how much the rate changes in between:
    // - the first stage takes the segment the last frame's final stage read (same field);
    // - the midpoint is read at the last frame's final rate, scaled to this frame's field rate
    //   (the rate is about proportional to dH/dt while the direction holds);
    // - the third stage takes the second stage's segment (same field, nearly the same rate);
    // - the final one is read at the second stage's rate as soon as that is known.
    // A stage whose position lies outside its segment reads its own.
    Segment& first = s.carried;
    Segment mid = Segment::none(), last = Segment::none();
    if (direct)
    {
        const Pair usable = Pair::all (0.0) < s.lastHDot.abs();
        const Pair rateGuess = usable & (s.lastRate * (hDot / Pair::select (usable, s.lastHDot, one)));
        mid = readSegment (fromMid + halfTPosition * rateGuess);
    }
    else
    {
        first = Segment::none();
    }

    // Fourth-order Runge-Kutta over one step with dH/dt and the direction held. The increments
    // and the stage magnetisations are formed as in the scalar model.
    // Each rate comes as its numerator and reciprocal denominator: what uses it multiplies its own
    // factor into the numerator while the division runs, and waits for the reciprocal by one
    // multiply only.
    const Rate r1 = rate (f, m, s.firstBase, s.firstRateTerm, hPrevious, first);
    const Pair k1 = r1.times (t);
    const Rate r2 = rate (f, m + half * k1, fromMid, r1.times (halfTPosition), hMid, mid);
    const Pair k2 = r2.times (t);
    if (direct)
        last = readSegment (fromField + r2.times (tPosition));
    const Rate r3 = rate (f, m + half * k2, fromMid, r2.times (halfTPosition), hMid, mid);
    const Pair k3 = r3.times (t);
    const Rate r4 = rate (f, m + k3, fromField, r3.times (tPosition), h, last);
    const Pair known = m + k1 * sixth + k2 * third + k3 * third;
    const Pair tSixth = t * sixth;
    const Pair next = known + r4.times (tSixth);

    s.carried = last;
    s.lastRate = r4.value();
    s.lastHDot = hDot;
    s.firstBase = fieldOnly + perM * known;
    s.firstRateTerm = r4.times (perM * tSixth);

    const Pair withinSaturation = next.abs() <= Pair::all (HysteresisModel::saturationLimit);
    if (withinSaturation.bothSet())
    {
        s.m = next;
        s.previousH = h;
        return next.clamp (HysteresisModel::outputLimit);
    }

    // A channel beyond saturation is held there; one whose step is not finite restarts from rest.
    const Pair finite = next.isFinite();
    s.m = Pair::select (finite, next.clamp (HysteresisModel::saturationLimit), s.restM);
    s.previousH = finite & h;
    restartFirstPosition (s);
    return s.m.clamp (HysteresisModel::outputLimit);
}

forcedinline HysteresisPairKernel::Rate HysteresisPairKernel::rate (const FrameConstants& f, Pair m, Pair base, Pair rateTerm,
                                                                    Pair field, Segment& segment) const noexcept
{
    // t straight from the rate: base - start is known before it.
    Pair value, slope;
    if (! evaluate (segment, (base - segment.start) + rateTerm, value, slope))
    {
        const Pair position = base + rateTerm;
        segment = f.direct ? readSegment (position) : Segment::none();
        if (! evaluate (segment, position - segment.start, value, slope))
            lookupEach (f, m, field, value, slope);
    }

    // D and pin both straight from the curve value, side by side.
    const Pair d = f.ms * value - m;
    const Pair pin = (f.pinBase + Pair::all (HysteresisModel::alpha) * m) - f.alphaMs * value;
    const Pair denominator = Pair::all (1.0) - f.cAlphaInvA * slope;
    const Pair reversible = f.cInvAHDot * slope;

    // kappa D: D where the direction and D have the same sign (D = 0 counts as positive), else 0;
    // one clamp to the direction's side of zero.
    const Pair kappaD = Pair::min (f.kappaHigh, Pair::max (f.kappaLow, d));
    const Pair numerator = f.kappaGain * kappaD + reversible * pin;

    const Pair guard = Pair::all (HysteresisModel::guard);
    const Pair pinAgainstMotion = pin * f.direction < guard; // a vanishing pin too
    const Pair denominatorIsTiny = denominator.abs() < guard;
    if ((pinAgainstMotion | denominatorIsTiny).noneSet())
        return { numerator, Pair::all (1.0) / (pin * denominator) }; // the division starts before the numerator is ready

    // A pin turned against the motion is the pinning alone, as in the scalar model; a vanishing
    // pin leaves the reversible part; a vanishing denominator stops the change.
    const Pair freed = Pair::select (pinAgainstMotion, f.pinBase, pin);
    const Pair pinIsTiny = freed.abs() < guard;
    const Pair freedNumerator = f.kappaGain * kappaD + reversible * freed;
    const Pair result = Pair::select (pinIsTiny, reversible / denominator, freedNumerator / (freed * denominator));
    return { Pair::zeroWhere (denominatorIsTiny, result), Pair::all (1.0) };
}

// The segment around a grid position, read straight from the active table's samples; a lane in
// a flat zone gets that zone; a lane elsewhere (the soft-clip knee, just beyond an end, beyond an
// end in Linear or Mirror mode, NaN) makes the segment empty.
forcedinline HysteresisPairKernel::Segment HysteresisPairKernel::readSegment (Pair position) const noexcept
{
    const Pair inside = (Pair::all (directLow) <= position) & (position < Pair::all (directHigh));
    const Pair above = (Pair::all (saturatedHigh) <= position) & (position <= Pair::all (positionLimit));
    const Pair below = (Pair::all (-positionLimit) <= position) & (position <= Pair::all (saturatedLow));
    if (! (inside | above | below).bothSet())
        return Segment::none();

    const Pair readAt = inside.bothSet() ? position : Pair::select (inside, position, Pair::all (directLow));

    // floor (position) from the bits of position - 1/2 rounded to an integer by adding 2^52:
    // shorter than a conversion to int and back. An integral position may round down, giving
    // the previous segment at t = 1: the same point of the curve.
    const __m128d rounded = _mm_add_pd (readAt.v, _mm_set1_pd (roundingShift - 0.5));
    const __m128i index = _mm_castpd_si128 (rounded);
    const int i0 = _mm_cvtsi128_si32 (index);
    const int i1 = _mm_cvtsi128_si32 (_mm_unpackhi_epi64 (index, index));
    const Pair start { _mm_sub_pd (rounded, _mm_set1_pd (roundingShift)) };

    const double* samples = table.samples.data();
    const __m128d low01 = _mm_loadu_pd (samples + i0 - 1), low23 = _mm_loadu_pd (samples + i0 + 1);
    const __m128d high01 = _mm_loadu_pd (samples + i1 - 1), high23 = _mm_loadu_pd (samples + i1 + 1);
    const Pair p0 { _mm_unpacklo_pd (low01, high01) };
    const Pair p1 { _mm_unpackhi_pd (low01, high01) };
    const Pair p2 { _mm_unpacklo_pd (low23, high23) };
    const Pair p3 { _mm_unpackhi_pd (low23, high23) };

    Segment segment;
    segment.p1 = p1;
    segment.c1 = p2 - p0;
    segment.c2 = (Pair::all (2.0) * p0 + Pair::all (4.0) * p2) - (Pair::all (5.0) * p1 + p3);
    segment.c3 = Pair::all (3.0) * (p1 - p2) + (p3 - p0);
    segment.start = start;
    segment.tLow = Pair::all (0.0);
    segment.tHigh = Pair::all (1.0);

    if (! inside.bothSet())
        flattenOutside (segment, inside, above);

    segment.slope0 = Pair::all (0.5 * halfGrid) * segment.c1;
    segment.c3Slope = Pair::all (1.5) * segment.c3;
    return segment;
}

// Lanes not inside the table get their flat zone: the end sample, zero coefficients.
void HysteresisPairKernel::flattenOutside (Segment& segment, Pair inside, Pair above) const noexcept
{
    const double* samples = table.samples.data();

    const Pair endSample = Pair::select (above, Pair::all (samples[TransferTable::lastIndex]), Pair::all (samples[0]));
    segment.p1 = Pair::select (inside, segment.p1, endSample);
    segment.c1 = inside & segment.c1;
    segment.c2 = inside & segment.c2;
    segment.c3 = inside & segment.c3;
    segment.start = inside & segment.start;
    segment.tLow = Pair::select (inside, segment.tLow, Pair::select (above, Pair::all (saturatedHigh), Pair::all (-positionLimit)));
    segment.tHigh = Pair::select (inside, segment.tHigh, Pair::select (above, Pair::all (positionLimit), Pair::all (saturatedLow)));
}

// Value and slope from a segment read ahead; false when the position lies outside it in either
// lane. The sums are grouped so that little waits for t.
forcedinline bool HysteresisPairKernel::evaluate (const Segment& segment, Pair t, Pair& value, Pair& slope) const noexcept
{
    if (! ((segment.tLow <= t) & (t <= segment.tHigh)).bothSet())
        return false;

    const Pair halfT = Pair::all (0.5) * t;
    value = (segment.p1 + halfT * segment.c1) + (halfT * t) * (segment.c2 + t * segment.c3);
    slope = segment.slope0 + (Pair::all (halfGrid) * t) * (segment.c2 + t * segment.c3Slope);

    applyOutputRules (value, slope);
    return true;
}

// The table's rules for what leaves an evaluation: in Linear mode a non-finite value gives 0 and
// the value is bounded; a non-finite slope gives 0. Only non-finite or huge samples reach them.
inline void HysteresisPairKernel::applyOutputRules (Pair& value, Pair& slope) const noexcept
{
    if (boundsOutput && ! (value.abs() <= Pair::all (TransferTable::linearOutputLimit)).bothSet())
        value = value.finiteOrZero().clamp (TransferTable::linearOutputLimit);

    if (! (slope.abs() < Pair::all (infinity)).bothSet())
        slope = slope.finiteOrZero();
}

// The reference lookup, channel by channel: crossfades, table edges and the soft-clip knee.
void HysteresisPairKernel::lookupEach (const FrameConstants& f, Pair m, Pair field, Pair& value, Pair& slope) const noexcept
{
    const Pair q = (field + Pair::all (HysteresisModel::alpha) * m) * f.invA;
    const TransferCurve curve { tables };
    const auto low = curve (q.low());
    const auto high = curve (q.high());
    value = Pair::of (low.value, high.value);
    slope = Pair::of (low.slope, high.slope);
}

#endif

} // namespace dsp_core::audio_pipeline
