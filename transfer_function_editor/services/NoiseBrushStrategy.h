#pragma once

#include "transfer_function_editor/services/BrushStrategy.h"

#include <cstdint>
#include <random>

namespace transfer_function_editor::Services
{

// Adds scaled noise to the curve. The noise of a stroke is generated once for the whole table at
// its first application (from a per-stroke seed and sign) and then only indexed; every new
// pointer position thickens it, up to a tenth of the brush's scale.
class NoiseBrushStrategy : public IBrushStrategy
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
    bool repeatsWhileHeld() const override { return false; }
    void onHoldTick (double) override {}
    void resetHistory() override {}

    // end - start + 1 noise values for the table indices start..end.
    virtual std::vector<double> generateNoise (int start,
                                               int end,
                                               const IndexToX& indexToX,
                                               const BrushParameters& parameters,
                                               int tableSize) = 0;

    std::uint32_t getStrokeSeed() const noexcept { return strokeSeed; }
    int getStrokeSign() const noexcept { return strokeSign; }
    double getIntensity() const noexcept { return intensity; }
    double getAmount() const noexcept { return amount; }
    double getScale() const noexcept { return scale; }

protected:
    // Seeded from the platform's random device.
    explicit NoiseBrushStrategy (double noiseScaleFactor);
    // Deterministic seeding, for reproducible strokes.
    NoiseBrushStrategy (double noiseScaleFactor, std::uint32_t generatorSeed);

    std::mt19937 generator;
    std::uint32_t strokeSeed = 0;
    int strokeSign = 1;
    double intensity = 0.0;
    double amount = 0.0;
    double scale = 1.0;
    std::vector<double> noiseCache;
    int cachedTableSize = 0;
};

// Frequency-modulated waves whose local frequency follows a fractal control curve; the phase is
// referenced to the table centre, so the waves pass through 0 there.
class SprayBrushStrategy final : public NoiseBrushStrategy
{
public:
    SprayBrushStrategy();
    explicit SprayBrushStrategy (std::uint32_t generatorSeed);

    std::vector<double> generateNoise (int start, int end, const IndexToX&, const BrushParameters&, int tableSize) override;
};

// Gaussian-blurred white noise, re-centred so the table centre stays at 0.
class SmudgeBrushStrategy final : public NoiseBrushStrategy
{
public:
    SmudgeBrushStrategy();
    explicit SmudgeBrushStrategy (std::uint32_t generatorSeed);

    std::vector<double> generateNoise (int start, int end, const IndexToX&, const BrushParameters&, int tableSize) override;
};

// Fractal noise, re-centred so the table centre stays at 0.
class TextureBrushStrategy final : public NoiseBrushStrategy
{
public:
    TextureBrushStrategy();
    explicit TextureBrushStrategy (std::uint32_t generatorSeed);

    std::vector<double> generateNoise (int start, int end, const IndexToX&, const BrushParameters&, int tableSize) override;
};

} // namespace transfer_function_editor::Services
