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
// All the curves in one block: one allocation to make and, at the process's exit or the module's
// unload, one to give back (a block per curve took one unmapping each, most of a quit's time).
std::shared_ptr<const HarmonicBasis::Table> computeTables (int maxHarmonic, double lo, double hi)
{
    constexpr int size = HarmonicBasis::tableSize;

    // asin/acos depend only on x, so compute them once per grid point rather than once per harmonic.
    std::vector<double> xs ((size_t) size), asins ((size_t) size), acoss ((size_t) size);
    for (int i = 0; i < size; ++i)
    {
        const double x = std::clamp (i * (hi - lo) / (size - 1) + lo, -1.0, 1.0);
        xs[(size_t) i] = x;
        asins[(size_t) i] = std::asin (x);
        acoss[(size_t) i] = std::acos (x);
    }

    auto block = std::make_shared<HarmonicBasis::Table> ((size_t) (maxHarmonic + 1) * (size_t) size, 0.0);
    for (int n = 0; n <= maxHarmonic; ++n)
    {
        auto* table = block->data() + (size_t) n * (size_t) size;
        for (int i = 0; i < size; ++i)
            table[i] = harmonicOfClamped (n, xs[(size_t) i], asins[(size_t) i], acoss[(size_t) i]);
    }
    return block;
}

constexpr int sharedMaxHarmonic = 200;

// Built on first use (thread-safe static initialisation), then only read.
const std::shared_ptr<const HarmonicBasis::Table>& sharedUnitRangeTables()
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
        tables = sharedUnitRangeTables(); // its first maxHarmonic + 1 curves
    else
        tables = computeTables (maxHarmonic, lo, hi);

    tableData.clear();
    for (int n = 0; n <= maxHarmonic; ++n)
        tableData.push_back (tables->data() + (size_t) n * (size_t) tableSize);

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
