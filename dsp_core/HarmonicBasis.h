#pragma once

#include <memory>
#include <vector>

namespace dsp_core
{

/** The harmonic curve shape shared by harmonic lanes and the basis: f0 = 0, f1 = x,
    sin(n asin x) for odd n (rising through the origin), cos(n acos x) = T_n for even n.
    x is clamped to [-1, 1]. */
double harmonicCurveValue (int harmonicNumber, double x) noexcept;

/**
    Precomputed harmonic curves 0..maxHarmonic over 16384 points, used to render equation lanes
    written as a weight per harmonic. Costs (maxHarmonic + 1) x 128 KiB, spent once: bases built
    over [-1, 1] share one immutable set of tables per process, so further mixers and controllers
    neither recompute nor duplicate them.
*/
class HarmonicBasis
{
public:
    static constexpr int tableSize = 16384;

    explicit HarmonicBasis (int maxHarmonicNumber);

    /** Fills the tables over [lo, hi]; a basis already built is kept as it is. */
    void build (double lo, double hi);

    /** Sum over n >= 1 of weights[n] x f_n(x) at the grid point nearest to x (no interpolation).
        Needs one weight per harmonic, index 0 included (and ignored); otherwise 0. */
    double evaluate (double x, const std::vector<double>& weights) const noexcept;

    int getMaxHarmonic() const noexcept { return maxHarmonic; }
    bool isBuilt() const noexcept { return built; }
    int getTableSize() const noexcept { return builtTableSize; }
    /** The curve of harmonic n (16384 samples), or null when not built or n is out of range. */
    const double* getTable (int harmonicNumber) const noexcept;

    using Table = std::vector<double>;

private:
    int maxHarmonic;
    std::shared_ptr<const Table> tables;  // the curves one after another, tableSize samples each
    std::vector<const double*> tableData; // where curve n starts, one indirection less per evaluated point
    bool built = false;
    int builtTableSize = 0;
};

} // namespace dsp_core
