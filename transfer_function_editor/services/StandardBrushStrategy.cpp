/*
 * Computes the weighted pull of curve samples towards a target value for one brush position.
 * StandardBrushStrategy::computeStroke forwards to computeStandardStroke, which hands a range, a
 * weight function and a blend function to collectBrushSamples. Results are returned as samples;
 * the curve itself is only read, through getValue.
 */
#include "transfer_function_editor/services/StandardBrushStrategy.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace transfer_function_editor::Services
{

double standardBrushWeight (BrushFalloff falloff, int distance, int radius, double sigma) noexcept
{
    // Gaussian is decided first, so the zero-radius and cut-off rules below apply only to the
    // other falloffs.
    if (falloff == BrushFalloff::Gaussian)
        return brushFalloffGaussian (distance, radius, sigma);

    const int absDistance = std::abs (distance);

    // Must come before the ratio, which would otherwise divide by zero. Only the centre sample
    // gets weight.
    if (radius == 0)
        return absDistance == 0 ? 1.0 : 0.0;

    if (absDistance > radius)
        return 0.0;

    const double ratio = static_cast<double> (absDistance) / static_cast<double> (radius);

    switch (falloff)
    {
        // Halfway out, at distance 2 of radius 4, the ratio is 0.5: Hamming gives 0.54, Hann 0.5
        // and Linear 0.5. At the rim Hamming still gives 0.08, while the other two reach 0.
        case BrushFalloff::Hamming: return 0.54 + 0.46 * std::cos (std::numbers::pi * ratio);
        case BrushFalloff::Hann: return 0.5 * (1.0 + std::cos (std::numbers::pi * ratio));
        case BrushFalloff::Linear: return 1.0 - ratio;
        case BrushFalloff::Gaussian: break;
    }

    return 0.0;
}

std::vector<BrushSample> computeStandardStroke (int centre,
                                                double target,
                                                const SampleReader& getValue,
                                                const BrushParameters& parameters,
                                                int tableSize,
                                                std::optional<int> boundary)
{
    // The blend is a linear mix: a sample of 0.2 with target 1.0 and weight 0.5 becomes 0.6.
    // Weight 1 lands on the target, weight 0 leaves the sample as it was.
    return collectBrushSamples (
        brushRange (centre, parameters.radius, tableSize, boundary),
        centre,
        [&] (int distance) { return standardBrushWeight (parameters.falloff, distance, parameters.radius, parameters.sigma); },
        [&] (int i, double w) { return getValue (i) * (1.0 - w) + w * target; });
}

std::vector<BrushSample> StandardBrushStrategy::computeStroke (int centre,
                                                               double target,
                                                               const SampleReader& getValue,
                                                               const IndexToX&,
                                                               const BrushParameters& parameters,
                                                               int tableSize,
                                                               std::optional<int> boundary)
{
    return computeStandardStroke (centre, target, getValue, parameters, tableSize, boundary);
}

} // namespace transfer_function_editor::Services
