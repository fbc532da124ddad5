/*
 * Supplies the curve the integration follows: enabled hooks where installed, the Langevin function
 * otherwise. process passes hookedCurve to processWith, which reads a value and a slope at each
 * field it visits. Hooks survive prepare; the rest point does not.
 */
#include "dsp_core/audio_pipeline/HysteresisModel.h"

namespace dsp_core::audio_pipeline
{

namespace
{
    constexpr double smallQ = 0.0001;
    constexpr double slopeStep = 0.0001;
}

double HysteresisModel::langevin (double q) noexcept
{
    // Near 0, coth q and 1 / q are both huge and their difference loses its digits; the series'
    // first term is off by only about q^3 / 45, 2e-14 at the limit.
    if (std::abs (q) <= smallQ)
        return q / 3.0;
    return 1.0 / std::tanh (q) - 1.0 / q;
}

double HysteresisModel::langevinSlope (double q) noexcept
{
    if (std::abs (q) <= smallQ)
        return 1.0 / 3.0;
    const double t = std::tanh (q);
    return 1.0 + 1.0 / (q * q) - 1.0 / (t * t);
}

void HysteresisModel::prepare (double sampleRate) noexcept
{
    timeStep = 1.0 / sampleRate;
    rungeKuttaFieldStep = rungeKuttaFieldStepAt (sampleRate);
    // Zero suits a curve through the origin; others need settleAtRest again after this.
    restM = 0.0;
    restOutput = 0.0;
    clear();
    Ms = 1.0;
    a = 1.0;
    invA = 1.0;
    k = 0.4;
    hookScale = 1.0;
    cSmoother.reset (sampleRate, reversibilityRampSeconds);
    c = cSmoother.getTargetValue();
}

void HysteresisModel::setHooks (Hook anhysteretic, Hook slope)
{
    anhystereticHook = std::move (anhysteretic);
    slopeHook = std::move (slope);
    setUseHooks (static_cast<bool> (anhystereticHook), static_cast<bool> (slopeHook));
}

void HysteresisModel::setUseHooks (bool useAnhysteretic, bool useSlope) noexcept
{
    // An empty hook stays off, so hookedCurve never calls one.
    useAnhystereticHook = useAnhysteretic && static_cast<bool> (anhystereticHook);
    useSlopeHook = useSlope && static_cast<bool> (slopeHook);
}

// The curve behind `process`. The hooks see Q / hookScale; the Langevin function sees Q.
HysteresisModel::CurvePoint HysteresisModel::hookedCurve (double q) const noexcept
{
    const double scaled = q / hookScale;
    if (! useAnhystereticHook)
        return { langevin (q), useSlopeHook ? slopeHook (scaled) : langevinSlope (q) };

    const double value = anhystereticHook (scaled);
    if (useSlopeHook)
        return { value, slopeHook (scaled) };
    // Central difference over Q +- 0.0001, divided by the distance in Q, not in scaled units, so
    // hookScale is already accounted for.
    return { value, (anhystereticHook ((q + slopeStep) / hookScale) - anhystereticHook ((q - slopeStep) / hookScale)) / (2.0 * slopeStep) };
}

double HysteresisModel::process (double x) noexcept
{
    return processWith ([this] (double q) { return hookedCurve (q); }, x);
}

} // namespace dsp_core::audio_pipeline
