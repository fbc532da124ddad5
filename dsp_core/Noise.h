#pragma once

#include <cstdint>

/** Deterministic one-dimensional noise for the brushes and the LFO. */
namespace dsp_core::noise
{

/** Hashed gradient noise with a quintic fade, in [-0.5, 0.5]; 0 at every integer x. */
double valueNoise (double x, std::uint32_t seed) noexcept;

/** Sum of `octaves` octaves of valueNoise (frequency doubling, amplitude times persistence,
    seed + 1 per octave) divided by the sum of amplitudes. Fewer than one octave gives 0. */
double fractalNoise (double x, std::uint32_t seed, int octaves, double persistence) noexcept;

} // namespace dsp_core::noise
