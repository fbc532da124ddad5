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

namespace
{
std::shared_ptr<const HarmonicBasis::Table> computeTable (int n, double lo, double hi, const std::vector<double>& asins,
                                                          const std::vector<double>& acoss)
{
    constexpr int size = HarmonicBasis::tableSize;
    auto table = std::make_shared<HarmonicBasis::Table> ((size_t) size, 0.0);
    for (int i = 0; i < size; ++i)
    {
        const double x = std::clamp (i * (hi - lo) / (size - 1) + lo, -1.0, 1.0);
        (*table)[(size_t) i] = harmonicOfClamped (n, x, asins[(size_t) i], acoss[(size_t) i]);
    }
    return table;
}

std::vector<std::shared_ptr<const HarmonicBasis::Table>> computeTables (int maxHarmonic, double lo, double hi)
{
    constexpr int size = HarmonicBasis::tableSize;

    // asin/acos depend only on x, so compute them once per grid point rather than once per harmonic.
    std::vector<double> asins ((size_t) size), acoss ((size_t) size);
    for (int i = 0; i < size; ++i)
    {
        const double x = std::clamp (i * (hi - lo) / (size - 1) + lo, -1.0, 1.0);
        asins[(size_t) i] = std::asin (x);
        acoss[(size_t) i] = std::acos (x);
    }

    std::vector<std::shared_ptr<const HarmonicBasis::Table>> tables;
    tables.reserve ((size_t) maxHarmonic + 1);
    for (int n = 0; n <= maxHarmonic; ++n)
        tables.push_back (computeTable (n, lo, hi, asins, acoss));
    return tables;
}

constexpr int sharedMaxHarmonic = 200;

// Built on first use (thread-safe static initialisation), then only read.
const std::vector<std::shared_ptr<const HarmonicBasis::Table>>& sharedUnitRangeTables()
{
    static const auto tables = computeTables (sharedMaxHarmonic, -1.0, 1.0);
    return tables;
}
} // namespace

HarmonicBasis::HarmonicBasis (int maxHarmonicNumber)
    : maxHarmonic (std::max (0, maxHarmonicNumber))
{
}

void HarmonicBasis::build (double lo, double hi)
{
    if (built && builtTableSize == tableSize)
        return;

    if (lo == -1.0 && hi == 1.0 && maxHarmonic <= sharedMaxHarmonic)
    {
        const auto& shared = sharedUnitRangeTables();
        tables.assign (shared.begin(), shared.begin() + maxHarmonic + 1);
    }
    else
    {
        tables = computeTables (maxHarmonic, lo, hi);
    }

    tableData.clear();
    for (const auto& table : tables)
        tableData.push_back (table->data());

    built = true;
    builtTableSize = tableSize;
}

const double* HarmonicBasis::getTable (int harmonicNumber) const noexcept
{
    if (! built || harmonicNumber < 0 || harmonicNumber > maxHarmonic)
        return nullptr;
    return tableData[(size_t) harmonicNumber];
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
            sum += tableData[(size_t) n][index] * weights[(size_t) n];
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
