#pragma once

#include "dsp_core/LaneMixer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace dsp_core
{

/**
    Mixes like LaneMixer::renderByMode, but in Blend mode reuses work between renders.

    A Blend mix is linear in the three values that steer every lane's weight:
        sum of w_i T_i = A + blend D + mod0 B + mod1 C,
    with A, D, B and C the lane tables summed with the lanes' amplitudes, blend depths and the two
    modulation depths. While the lanes and their coefficients stay as they were, a render in which
    only the blend amount or the modulation values moved (modulation does that on every audio
    block) reads these four sums instead of every lane. The sums hold every lane; a lane whose
    weight the mix leaves out (at or below zero) is taken out again, one pass over that lane alone.

    The sums are built once the same lanes have been seen in two renders in a row, so a drag that
    changes a lane's weight on every render costs no more than a plain render. A result whose
    rounding could show (a peak tiny beside the size of the terms that cancelled into it) is
    rendered afresh. Relies on the mixer's content counter: content written without
    notifyContentChanged() needs invalidate().

    Message thread; allocates only in the constructor.
*/
class BlendMixCache
{
public:
    BlendMixCache();

    /** Fills 16384 samples of `output`. */
    void render (const LaneMixer& mixer, double* output);

    /** Forgets the sums; the next render mixes every lane. */
    void invalidate() noexcept;

    /** Whether the last render came from the sums (for tests and benchmarks). */
    bool lastRenderUsedSums() const noexcept { return usedSums; }
    /** Whether the last render mixed from the sums at all, kept or not: a mix from the sums
        that was then rendered afresh for its rounding (for tests). */
    bool lastRenderMixedFromSums() const noexcept { return mixedFromSums; }

private:
    static constexpr int size = LaneMixer::tableSize;

    // What the sums depend on for one lane.
    struct LaneCoefficients
    {
        const double* table = nullptr;
        std::size_t tableLength = 0;
        double amplitude = 0.0;
        double blendDepth = 0.0;
        double depth0 = 0.0;
        double depth1 = 0.0;

        bool operator== (const LaneCoefficients&) const = default;
    };

    struct Snapshot
    {
        std::uint64_t contentVersion = 0;
        int numLanes = 0;
        std::array<LaneCoefficients, LaneMixer::maxLanes> lanes {};
        // Per render, not part of the comparison: each lane's weight before the mix clamps it,
        // and whether the mix hears the lane.
        std::array<double, LaneMixer::maxLanes> weights {};
        std::array<bool, LaneMixer::maxLanes> audible {};

        bool sameLanesAs (const Snapshot& other) const noexcept;
    };

    static void takeSnapshot (const LaneMixer& mixer, double blend, double modulation0, double modulation1, Snapshot& target) noexcept;
    void buildSums() noexcept;
    bool sumsWorthUsing (double blend, double modulation0, double modulation1) const noexcept;
    bool renderFromSums (double blend, double modulation0, double modulation1, double* output) const noexcept;

    Snapshot current, previous;
    bool hasPrevious = false;
    bool sumsBuilt = false;
    bool sumsFinite = false;
    bool usedSums = false;
    bool mixedFromSums = false;

    // Sums over every lane with a table, and each lane's largest magnitude (bounds the rounding).
    std::vector<double> sumAmplitude, sumBlend, sumModulation0, sumModulation1;
    std::array<double, LaneMixer::maxLanes> laneMagnitude {};
};

} // namespace dsp_core
