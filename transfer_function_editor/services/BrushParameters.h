#pragma once

#include <cstdint>

namespace transfer_function_editor::Services
{

enum class BrushType : std::uint8_t
{
    Standard = 0,
    Roller = 1,
    Spray = 2,
    Smudge = 3,
    Texture = 4
};

enum class BrushSize : std::uint8_t
{
    Small = 0,
    Medium = 1,
    Large = 2
};

// Weight curve of the Standard brush.
enum class BrushFalloff : std::uint8_t
{
    Gaussian = 0,
    Hamming = 1,
    Hann = 2,
    Linear = 3
};

// The values every stroke reads; editing snapshots copy the whole block.
struct BrushParameters
{
    BrushFalloff falloff = BrushFalloff::Gaussian;
    std::int32_t radius = 80; // in table samples
    double sigma = 0.4;
    double smoothing = 0.5;
    double waveDensity = 40.0;
    double flow = 0.05;
    double noiseAmplitude = 0.2;
    double noiseScale = 0.5;
    std::int32_t octaves = 4;
    double persistence = 0.5;
};

} // namespace transfer_function_editor::Services
