#pragma once

#include "transfer_function_editor/services/BrushStrategy.h"

namespace transfer_function_editor::Services
{

// Weight of the Standard brush at a distance from the centre for the given falloff; an unknown
// falloff gives no weight at all.
double standardBrushWeight (BrushFalloff falloff, int distance, int radius, double sigma) noexcept;

// Pulls the samples around the centre towards the target with a soft falloff. The values are
// not clamped here: the paint handler clamps what it writes.
std::vector<BrushSample> computeStandardStroke (int centre,
                                                double target,
                                                const SampleReader& getValue,
                                                const BrushParameters& parameters,
                                                int tableSize,
                                                std::optional<int> boundary);

// Paints towards the pointer; between pointer positions the handler draws straight lines.
class StandardBrushStrategy final : public IBrushStrategy
{
public:
    std::vector<BrushSample> computeStroke (int centre,
                                            double target,
                                            const SampleReader& getValue,
                                            const IndexToX& indexToX,
                                            const BrushParameters& parameters,
                                            int tableSize,
                                            std::optional<int> boundary) override;

    bool interpolatesStroke() const override { return true; }
    void beginStroke() override {}
    void continueStroke() override {}
    bool repeatsWhileHeld() const override { return false; }
    void onHoldTick (double) override {}
    void resetHistory() override {}
};

} // namespace transfer_function_editor::Services
