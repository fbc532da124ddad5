#include "dsp_core/Noise.h"

#include <cmath>

namespace dsp_core::noise
{

namespace
{
// MurmurHash3's 32-bit finaliser over the lattice index mixed with the seed.
inline double latticeGradient (std::uint32_t k, std::uint32_t seed) noexcept
{
    std::uint32_t h = k ^ seed;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return 2.0 * h / 4294967295.0 - 1.0;
}
} // namespace

double valueNoise (double x, std::uint32_t seed) noexcept
{
    // Beyond 2^52 every double is an integer, where the noise is 0; this also keeps NaN and
    // infinity away from the integer conversion below.
    if (! (std::abs (x) < 4503599627370496.0))
        return 0.0;

    const double cell = std::floor (x);
    const double f = x - cell;
    // Lattice indices wrap modulo 2^32, as a 32-bit index would.
    const auto i = static_cast<std::uint32_t> (static_cast<std::int64_t> (cell));

    const double g0 = latticeGradient (i, seed);
    const double g1 = latticeGradient (i + 1u, seed);

    const double a = g0 * f;
    const double b = g1 * (f - 1.0);
    const double s = ((6.0 * f - 15.0) * f + 10.0) * (f * f * f);
    return a + s * (b - a);
}

double fractalNoise (double x, std::uint32_t seed, int octaves, double persistence) noexcept
{
    if (octaves < 1)
        return 0.0;

    double sum = 0.0;
    double norm = 0.0;
    double amplitude = 1.0;
    double frequency = 1.0;
    std::uint32_t octaveSeed = seed;

    for (int octave = 0; octave < octaves; ++octave)
    {
        sum += amplitude * valueNoise (frequency * x, octaveSeed);
        norm += amplitude;
        frequency *= 2.0;
        amplitude *= persistence;
        ++octaveSeed;
    }

    // Only a negative persistence can cancel the amplitudes out.
    return norm != 0.0 ? sum / norm : 0.0;
}

} // namespace dsp_core::noise
