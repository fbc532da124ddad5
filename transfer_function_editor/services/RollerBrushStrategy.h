#pragma once

#include "transfer_function_editor/services/BrushStrategy.h"

namespace transfer_function_editor::Services
{

// Pulls the curve towards a moving average of itself. The smoothed copy is taken once per
// stroke (and again on every hold tick, so holding the button keeps flattening the curve), and
// the pull grows with every new pointer position.
class RollerBrushStrategy final : public IBrushStrategy
{
public:
    std::vector<BrushSample> computeStroke (int centre,
                                            double target,
                                            const SampleReader& getValue,
                                            const IndexToX& indexToX,
                                            const BrushParameters& parameters,
                                            int tableSize,
                                            std::optional<int> boundary) override;

    bool interpolatesStroke() const override { return false; }
    void beginStroke() override;
    void continueStroke() override;
    bool repeatsWhileHeld() const override { return true; }
    void onHoldTick (double elapsedSeconds) override;
    void resetHistory() override;

    double getAccumulatedStrength() const noexcept { return accumulatedStrength; }
    const std::vector<double>& getHistory() const noexcept { return history; }

private:
    void computeHistory (const SampleReader& getValue, int radius, int tableSize);

    double accumulatedStrength = 0.0;
    double strength = 0.0;
    std::vector<double> history;
    int cachedTableSize = 0;
};

} // namespace transfer_function_editor::Services
