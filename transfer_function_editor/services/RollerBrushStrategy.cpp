/*
 * Smooths the curve by moving each brushed sample part of the way towards a box average kept in
 * history. computeStroke() rebuilds history when it is empty or the table size has changed, then
 * blends; beginStroke() and onHoldTick() empty it, so the next application averages the curve as
 * it stands then. The blend also scales with accumulatedStrength, which a stroke starts at 0.5 and
 * later calls raise to at most 1.
 */
#include "transfer_function_editor/services/RollerBrushStrategy.h"

#include <algorithm>

namespace transfer_function_editor::Services
{

namespace
{
    constexpr double initialStrength = 0.15;
    constexpr double strokeStartStrength = 0.5;
    constexpr double holdTickStrengthGain = 0.03;
    constexpr double maxEndSlope = 0.1;
} // namespace

void RollerBrushStrategy::computeHistory (const SampleReader& getValue, int radius, int tableSize)
{
    const int n = tableSize;
    // Radius 20 gives k = 6 and a window of 13 samples. Radii below 4 give k = 0, where the
    // average is the curve itself and there is practically nothing to pull towards.
    const int k = std::max (0, static_cast<int> (0.3 * radius));
    const double window = static_cast<double> (2 * k + 1);

    // Beyond the ends the curve continues linearly with a clamped slope, so the average does not
    // bend the ends towards zero.
    const double first = getValue (0);
    const double last = getValue (n - 1);
    const double startSlope = std::clamp (getValue (1) - first, -maxEndSlope, maxEndSlope);
    const double endSlope = std::clamp (last - getValue (n - 2), -maxEndSlope, maxEndSlope);

    std::vector<double> inside (static_cast<size_t> (n));
    for (int j = 0; j < n; ++j)
        inside[static_cast<size_t> (j)] = getValue (j);

    // With first = 0.5 and a start slope of 0.02, index -3 reads as 0.44.
    const auto extended = [&] (int j)
    {
        if (j < 0)
            return first + j * startSlope;
        if (j >= n)
            return last + (j - n + 1) * endSlope;
        return inside[static_cast<size_t> (j)];
    };

    history.assign (static_cast<size_t> (n), 0.0);

    double sum = 0.0;
    for (int j = -k; j <= k; ++j)
        sum += extended (j);
    history[0] = sum / window;

    for (int i = 1; i < n; ++i)
    {
        // Running sum: the window gains the sample at i + k and drops the one at i - 1 - k, so the
        // work per sample does not grow with the radius.
        sum += extended (i + k);
        sum -= extended (i - 1 - k);
        history[static_cast<size_t> (i)] = sum / window;
    }

    cachedTableSize = n;
}

std::vector<BrushSample> RollerBrushStrategy::computeStroke (int centre,
                                                             double,
                                                             const SampleReader& getValue,
                                                             const IndexToX&,
                                                             const BrushParameters& parameters,
                                                             int tableSize,
                                                             std::optional<int> boundary)
{
    if (tableSize <= 0)
        return {};

    // Within a stroke the target stays fixed while the curve moves, so repeated applications
    // approach one average instead of blurring ever further. A radius changed in mid-stroke alters
    // the brushed range at once, but the averaging window only at the next rebuild.
    if (history.empty() || cachedTableSize != tableSize)
        computeHistory (getValue, parameters.radius, tableSize);

    // Fades the pull out towards both table ends, which therefore stay in place.
    const int half = parameters.radius / 2;
    // With radius 20, half is 10: index 0 gets 0, index 5 gets 0.5 and index 10 gets 1, mirrored
    // at the other end.
    const auto edgeFade = [&] (int i)
    {
        return half > 0 ? std::min (static_cast<double> (std::min (i, tableSize - 1 - i)) / half, 1.0) : 1.0;
    };

    return collectBrushSamples (
        brushRange (centre, parameters.radius, tableSize, boundary),
        centre,
        [&] (int distance) { return brushFalloffGaussian (distance, parameters.radius, parameters.sigma); },
        [&] (int i, double w)
        {
            // The fraction of the remaining distance to cover. Smoothing 0.8, strength 0.5, weight
            // 1 and no edge fade give 0.4, so a value of 0.6 with average 0.1 moves to 0.4.
            const double s = parameters.smoothing * accumulatedStrength * w * edgeFade (i);
            const double current = getValue (i);
            return std::clamp (current + s * (history[static_cast<size_t> (i)] - current), -1.0, 1.0);
        });
}

void RollerBrushStrategy::beginStroke()
{
    if (strength == 0.0)
        strength = initialStrength;

    accumulatedStrength = strokeStartStrength;
    resetHistory();
}

void RollerBrushStrategy::continueStroke()
{
    // With the initial strength of 0.15 a stroke runs through 0.5, 0.65, 0.8 and 0.95, then stays
    // at 1.
    accumulatedStrength = std::min (accumulatedStrength + strength, 1.0);
}

void RollerBrushStrategy::onHoldTick (double)
{
    resetHistory();
    accumulatedStrength = std::min (accumulatedStrength + holdTickStrengthGain, 1.0);
}

void RollerBrushStrategy::resetHistory()
{
    history.clear();
    cachedTableSize = 0;
}

} // namespace transfer_function_editor::Services
