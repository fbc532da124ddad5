#pragma once

#include "transfer_function_editor/services/BrushParameters.h"

#include <functional>
#include <optional>
#include <vector>

namespace transfer_function_editor::Services
{

// One proposed write of a brush application.
struct BrushSample
{
    int index = 0;
    double newValue = 0.0;
    double weight = 0.0; // brush weight at that index, 0.001 to 1
};

using SampleReader = std::function<double (int)>;
using IndexToX = std::function<double (int)>;

// A brush: given the index under the pointer and a target value, proposes new values for the
// samples around it. The paint handler writes, clamps and mirrors them.
class IBrushStrategy
{
public:
    virtual ~IBrushStrategy() = default;

    virtual std::vector<BrushSample> computeStroke (int centre,
                                                    double target,
                                                    const SampleReader& getValue,
                                                    const IndexToX& indexToX,
                                                    const BrushParameters& parameters,
                                                    int tableSize,
                                                    std::optional<int> boundary) = 0;

    // True when successive pointer positions are joined by straight lines instead of brushing.
    virtual bool interpolatesStroke() const = 0;

    virtual void beginStroke() = 0;
    virtual void continueStroke() = 0;

    // True when the editor keeps re-applying the brush every 50 ms while the button is held.
    virtual bool repeatsWhileHeld() const = 0;

    virtual void onHoldTick (double elapsedSeconds) = 0;
    virtual void resetHistory() = 0;
};

// Inclusive index range a brush touches; empty when lo > hi.
struct BrushRange
{
    int lo = 0;
    int hi = -1;

    bool isEmpty() const noexcept { return lo > hi; }
};

// The samples within radius of centre, inside the table and, with a boundary index, on the
// centre's side of it (the boundary itself excluded), so odd-symmetric painting never crosses
// the table's centre.
BrushRange brushRange (int centre, int radius, int tableSize, std::optional<int> boundary) noexcept;

// exp(-u^2 / (2 sigma^2)) with u = |distance| / radius; a radius of 0 gives 1 at distance 0 only.
double brushFalloffGaussian (int distance, int radius, double sigma) noexcept;

// Weights below this are not worth a write.
inline constexpr double minimumBrushWeight = 0.001;

// One sample per index of the range whose weight (weightAt (distance from centre)) reaches the
// minimum, valued by valueAt (index, weight). A NaN weight is skipped like a small one.
template <typename WeightAt, typename ValueAt>
std::vector<BrushSample> collectBrushSamples (BrushRange range, int centre, WeightAt&& weightAt, ValueAt&& valueAt)
{
    std::vector<BrushSample> samples;
    if (range.isEmpty())
        return samples;

    samples.reserve (static_cast<size_t> (range.hi - range.lo + 1));

    for (int i = range.lo; i <= range.hi; ++i)
    {
        const double w = weightAt (i - centre);
        if (w >= minimumBrushWeight)
            samples.push_back ({ i, valueAt (i, w), w });
    }

    return samples;
}

} // namespace transfer_function_editor::Services
