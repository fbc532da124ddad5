#pragma once

#include "dsp_core/LaneMixer.h"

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

/** The Series mix lane by lane over the whole output, one sample at a time: the plain form that
    LaneMixer::renderSeries (blocked, vectorised) must equal; kept for tests and benchmarks. */
void renderSeriesStraightforward (const LaneMixer& mixer, double* output);

} // namespace dsp_core::lane_mixing
