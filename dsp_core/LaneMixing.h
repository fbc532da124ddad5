#pragma once

#include "dsp_core/LaneMixer.h"

#include <array>
#include <vector>

/** Building blocks of the three mixes, shared with the thumbnail renderer. */
namespace dsp_core::lane_mixing
{

/** Weight of a lane in Blend and Series mode, summed in this fixed order:
    blendAmount x blendDepth + amplitude + mod0 x depth0 + mod1 x depth1. */
double laneWeight (const LaneMixer::Lane& lane, double blendAmount, double modulation0, double modulation1) noexcept;

/** Linear lookup of a 16384-sample lane table at x in [-1, 1]. */
double lookupLinear (const double* table, double x) noexcept;

/** Scales the samples so the largest magnitude is 1; silent mixes (peak <= 1e-12) stay as they are. */
void normalizeMixPeak (double* samples, int numSamples) noexcept;

/** The Series chain: live lanes with a table in index order, each with its gain 4^(2w - 1), and
    whether modulation moves the lane's weight (a modulation depth other than 0). */
struct SeriesStages
{
    explicit SeriesStages (const LaneMixer& mixer) noexcept;

    std::array<const std::vector<double>*, LaneMixer::maxLanes> tables {};
    std::array<double, LaneMixer::maxLanes> gains {};
    std::array<bool, LaneMixer::maxLanes> modulated {};
    int count = 0;
};

/** Samples per block of the Series mix: a block stays in the first-level cache while it passes
    through every lane, instead of the whole output streaming once per lane. */
inline constexpr int seriesBlock = 512;
static_assert (LaneMixer::tableSize % seriesBlock == 0 && seriesBlock % 4 == 0);

/** The identity ramp 2k/16383 - 1 over samples [start, start + count) of `out`. */
void fillIdentity (double* out, int start, int count) noexcept;

/** Passes one block of `seriesBlock` samples through stages [first, last), in place. Every
    sample takes exactly the operations of the plain form, so splitting a chain gives the same bits. */
void runSeriesStages (const SeriesStages& stages, double* block, int first, int last) noexcept;

/** The Series mix lane by lane over the whole output, one sample at a time: the plain form that
    LaneMixer::renderSeries (blocked, vectorised) must equal; kept for tests and benchmarks. */
void renderSeriesStraightforward (const LaneMixer& mixer, double* output);

} // namespace dsp_core::lane_mixing
