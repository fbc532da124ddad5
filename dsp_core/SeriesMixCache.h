#pragma once

#include "dsp_core/LaneMixer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace dsp_core
{

/**
    Mixes like LaneMixer::renderSeries, keeping between renders what the leading lanes make.

    The Series chain is lane_last(... lane_1(x)): a change of one lane's gain changes everything
    after it, but nothing before it. Modulation moves the gains of the lanes it drives on every
    audio block, while the lanes before the first such lane keep theirs; their output is kept and
    the next render starts from it. The result has exactly the bits of a full render: every sample
    takes the same operations in the same order.

    Relies on the mixer's content counter: content written without notifyContentChanged() needs
    invalidate(). Message thread; allocates only in the constructor.
*/
class SeriesMixCache
{
public:
    SeriesMixCache();

    /** Fills 16384 samples of `output` with the Series mix. */
    void render (const LaneMixer& mixer, double* output);

    /** Forgets the kept output; the next render runs every lane. */
    void invalidate() noexcept;

    /** How many leading lanes the last render took from the kept output (for tests and benchmarks). */
    int lastReusedLanes() const noexcept { return reusedLanes; }

private:
    static constexpr int size = LaneMixer::tableSize;

    // What the kept output depends on: the content, and per leading lane its table and gain.
    struct Prefix
    {
        std::uint64_t contentVersion = 0;
        int count = 0;
        std::array<const double*, LaneMixer::maxLanes> tables {};
        std::array<std::size_t, LaneMixer::maxLanes> lengths {};
        std::array<double, LaneMixer::maxLanes> gains {};

        bool operator== (const Prefix&) const = default;
    };

    std::vector<double> kept; // the chain's output after `prefix.count` lanes
    Prefix prefix;
    bool hasKept = false;
    int reusedLanes = 0;
};

} // namespace dsp_core
