#pragma once

#include <bit>
#include <cstdint>
#include <numbers>

namespace dsp_core::audio_pipeline
{

// The natural logarithm of a positive, finite, normal x, within about an ulp of std::log. Plain
// arithmetic and bit operations with no branch, table or call, so a loop of them vectorises at
// the baseline instruction set, and a lane gives the same bits whether it runs in a vector or
// alone. Zero, negative, subnormal and non-finite x give an unspecified value: callers select it away.
//
// x = 2^k z with z in [sqrt(1/2), sqrt(2)); log z = 2 atanh(s), s = (z - 1) / (z + 1), with the
// remainder after the first terms by a minimax polynomial in s^2 (the classic fdlibm kernel).
inline double naturalLogOfPositiveNormal (double x) noexcept
{
    // Adding this moves the exponent's boundary from 1 to sqrt(1/2) (its top mantissa bits).
    constexpr std::uint64_t sqrtHalfOffset = 0x3ff0000000000000ull - 0x3fe6a09e00000000ull;
    constexpr std::uint64_t mantissaBits = 0x000fffffffffffffull;
    constexpr std::uint64_t twoTo52Bits = 0x4330000000000000ull; // 2^52, whose low bits hold an integer
    constexpr double ln2Hi = 6.93147180369123816490e-01;         // top 32 bits of ln 2: k ln2Hi is exact
    constexpr double ln2Lo = 1.90821492927058770002e-10;
    constexpr double lg1 = 6.666666666666735130e-01, lg2 = 3.999999999940941908e-01, lg3 = 2.857142874366239149e-01,
                     lg4 = 2.222219843214978396e-01, lg5 = 1.818357216161805012e-01, lg6 = 1.531383769920937332e-01,
                     lg7 = 1.479819860511658591e-01;

    const std::uint64_t shifted = std::bit_cast<std::uint64_t> (x) + sqrtHalfOffset;
    const double k = std::bit_cast<double> ((shifted >> 52) | twoTo52Bits) - (4503599627370496.0 + 1023.0);
    const double z = std::bit_cast<double> ((shifted & mantissaBits) + 0x3fe6a09e00000000ull);

    const double f = z - 1.0; // exact
    const double s = f / (2.0 + f);
    const double s2 = s * s;
    const double s4 = s2 * s2;
    const double evenTerms = s4 * (lg2 + s4 * (lg4 + s4 * lg6));
    const double oddTerms = s2 * (lg1 + s4 * (lg3 + s4 * (lg5 + s4 * lg7)));
    const double r = oddTerms + evenTerms;
    const double halfF2 = 0.5 * f * f;
    return k * ln2Hi - ((halfF2 - (s * (halfF2 + r) + k * ln2Lo)) - f);
}

// 20 log10 of a positive, finite, normal level (see naturalLogOfPositiveNormal), within a few
// 1e-14 dB of 20 * std::log10.
inline double decibelsOfPositiveNormal (double level) noexcept
{
    constexpr double decibelsPerNeper = 20.0 / std::numbers::ln10;
    return decibelsPerNeper * naturalLogOfPositiveNormal (level);
}

} // namespace dsp_core::audio_pipeline
