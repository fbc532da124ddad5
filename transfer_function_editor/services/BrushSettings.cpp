/*
 * Turns a brush type and a size into concrete stroke values and a strategy object. The size picks
 * a row in the constant tables, and the current type decides which table is read and which
 * parameters are overwritten. Building the strategy is a separate step that also reads the current
 * type, so after a type change both applySizePreset() and createStrategy() have to run for values
 * and strategy to match it.
 */
#include "transfer_function_editor/services/BrushSettings.h"

#include "transfer_function_editor/services/NoiseBrushStrategy.h"
#include "transfer_function_editor/services/RollerBrushStrategy.h"
#include "transfer_function_editor/services/StandardBrushStrategy.h"

#include <array>

namespace transfer_function_editor::Services
{

namespace
{
    // The tables below fill these members by position, so reordering them would silently swap
    // values.
    struct NoisePreset
    {
        int radius;
        double waveDensity;
        double flow;
        double noiseAmplitude;
        double noiseScale;
    };

    // Indexed by size: Small, Medium, Large.
    constexpr std::array<int, 3> standardRadius { 24, 32, 64 };
    constexpr std::array<int, 3> rollerRadius { 100, 200, 400 };
    constexpr std::array<double, 3> rollerSmoothing { 0.25, 0.5, 1.0 };

    constexpr std::array<NoisePreset, 3> sprayPresets { { { 100, 15.0, 0.015, 0.12, 0.5 },
                                                          { 200, 10.0, 0.03, 0.15, 0.7 },
                                                          { 400, 5.0, 0.045, 0.18, 1.0 } } };
    constexpr std::array<NoisePreset, 3> smudgePresets { { { 100, 15.0, 0.03, 0.1, 0.5 },
                                                           { 200, 10.0, 0.05, 0.13, 0.7 },
                                                           { 400, 5.0, 0.07, 0.15, 1.0 } } };
    // Differs from the smudge presets in noise amplitude alone, which is twice as high at each
    // size.
    constexpr std::array<NoisePreset, 3> texturePresets { { { 100, 15.0, 0.03, 0.2, 0.5 },
                                                            { 200, 10.0, 0.05, 0.26, 0.7 },
                                                            { 400, 5.0, 0.07, 0.3, 1.0 } } };

    constexpr int fractalOctaves = 4;
    constexpr double fractalPersistence = 0.5;

    // Without fractal, octaves and persistence keep whatever was set before.
    void applyNoisePreset (BrushParameters& p, const NoisePreset& preset, bool fractal)
    {
        p.radius = preset.radius;
        p.waveDensity = preset.waveDensity;
        p.flow = preset.flow;
        p.noiseAmplitude = preset.noiseAmplitude;
        p.noiseScale = preset.noiseScale;

        if (fractal)
        {
            p.octaves = fractalOctaves;
            p.persistence = fractalPersistence;
        }
    }
} // namespace

std::unique_ptr<IBrushStrategy> makeBrushStrategy (BrushType type)
{
    switch (type)
    {
        case BrushType::Standard: return std::make_unique<StandardBrushStrategy>();
        case BrushType::Roller: return std::make_unique<RollerBrushStrategy>();
        case BrushType::Spray: return std::make_unique<SprayBrushStrategy>();
        case BrushType::Smudge: return std::make_unique<SmudgeBrushStrategy>();
        case BrushType::Texture: return std::make_unique<TextureBrushStrategy>();
    }

    // Reached only by a value outside the enumerators, which a cast can produce; createStrategy()
    // checks for this null.
    return nullptr;
}

// Applies no size preset, so the parameters keep their initial values until applySizePreset() is
// called.
BrushSettings::BrushSettings()
    : strategy (std::make_unique<StandardBrushStrategy>())
{
}

void BrushSettings::applySizePreset (BrushSize size)
{
    brushSize = size;

    const auto index = static_cast<size_t> (size);
    // The enum can hold other values through a cast; returning here prevents a read past the three
    // table entries.
    if (index > 2)
        return;

    // Fields that the brush's preset does not cover stay as they are: Roller at Medium sets radius
    // 200 and smoothing 0.5 and nothing else.
    switch (brushType)
    {
        case BrushType::Standard:
            parameters.radius = standardRadius[index];
            break;
        case BrushType::Roller:
            parameters.radius = rollerRadius[index];
            parameters.smoothing = rollerSmoothing[index];
            break;
        case BrushType::Spray:
            applyNoisePreset (parameters, sprayPresets[index], true);
            break;
        case BrushType::Smudge:
            applyNoisePreset (parameters, smudgePresets[index], false);
            break;
        case BrushType::Texture:
            applyNoisePreset (parameters, texturePresets[index], true);
            break;
    }
}

void BrushSettings::createStrategy()
{
    // The old strategy is replaced only once a new one exists, so an unknown type leaves the
    // current one in use.
    if (auto replacement = makeBrushStrategy (brushType))
        strategy = std::move (replacement);
}

} // namespace transfer_function_editor::Services
