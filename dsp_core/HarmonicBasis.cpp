#include "dsp_core/HarmonicBasis.h"

#include <algorithm>
#include <cmath>

namespace dsp_core
{

namespace
{
// Odd harmonics use sin(n asin x) rather than T_n so that every odd harmonic rises through the
// origin; even ones are T_n = cos(n acos x). Callers pass x already clamped to [-1, 1].
inline double harmonicOfClamped (int n, double x, double asinX, double acosX) noexcept
{
    if (n == 0)
        return 0.0;
    if (n == 1)
        return x;
    if (n % 2 != 0)
        return std::sin (n * asinX);
    return std::cos (n * acosX);
}
} // namespace

double harmonicCurveValue (int harmonicNumber, double x) noexcept
{
    const double xc = std::clamp (x, -1.0, 1.0);
    return harmonicOfClamped (harmonicNumber, xc, std::asin (xc), std::acos (xc));
}

HarmonicBasis::HarmonicBasis (int maxHarmonicNumber)
    : maxHarmonic (std::max (0, maxHarmonicNumber))
{
}

void HarmonicBasis::build (double lo, double hi)
{
    if (built && builtTableSize == tableSize)
        return;

    tables.assign (static_cast<size_t> (maxHarmonic) + 1, std::vector<double> (tableSize, 0.0));

    // asin/acos depend only on x, so compute them once per grid point rather than once per harmonic.
    std::vector<double> xs (tableSize), asins (tableSize), acoss (tableSize);
    for (int i = 0; i < tableSize; ++i)
    {
        const double x = std::clamp (i * (hi - lo) / (tableSize - 1) + lo, -1.0, 1.0);
        xs[(size_t) i] = x;
        asins[(size_t) i] = std::asin (x);
        acoss[(size_t) i] = std::acos (x);
    }

    for (int n = 1; n <= maxHarmonic; ++n)
    {
        auto& table = tables[(size_t) n];
        for (int i = 0; i < tableSize; ++i)
            table[(size_t) i] = harmonicOfClamped (n, xs[(size_t) i], asins[(size_t) i], acoss[(size_t) i]);
    }

    built = true;
    builtTableSize = tableSize;
}

double HarmonicBasis::evaluate (double x, const std::vector<double>& weights) const noexcept
{
    if (weights.size() < static_cast<size_t> (maxHarmonic) + 1)
        return 0.0;

    // A NaN position has no nearest grid point; give silence rather than an undefined conversion.
    if (std::isnan (x))
        return 0.0;

    if (built)
    {
        // Clamp in floating point before converting, so +-inf cannot overflow the integer.
        double position = std::round ((x + 1.0) * (tableSize - 1) * 0.5);
        position = std::clamp (position, 0.0, static_cast<double> (tableSize - 1));
        const auto index = static_cast<size_t> (position);

        double sum = 0.0;
        for (int n = 1; n <= maxHarmonic; ++n)
            sum += tables[(size_t) n][index] * weights[(size_t) n];
        return sum;
    }

    const double xc = std::clamp (x, -1.0, 1.0);
    const double asinX = std::asin (xc);
    const double acosX = std::acos (xc);
    double sum = 0.0;
    for (size_t n = 1; n < weights.size(); ++n)
        sum += weights[n] * harmonicOfClamped ((int) n, xc, asinX, acosX);
    return sum;
}

} // namespace dsp_core
