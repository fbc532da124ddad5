/*
 * Checks that a series mix rendered through a cache matches the mixer's own full render bit for
 * bit, and that the cache reuses exactly the leading lanes it may. Both tests fill a ten-lane
 * mixer in which modulation reaches only the last four lanes, change something, then render the
 * same mixer state both ways. Comparing the output and the reuse count together matters: a cache
 * that never reused anything would pass the first check alone, and one that reused stale lanes
 * could pass the second.
 */
#include "dsp_core/SeriesMixCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace series_mix_cache_test_cases {

using dsp_core::LaneMixer;
using dsp_core::SeriesMixCache;

namespace
{
constexpr int tableSize = LaneMixer::tableSize;
constexpr int laneCount = 10;
constexpr int steadyLanes = 6; // lanes 0-5: no modulation depth

std::vector<double> laneCurve (int lane, double shift)
{
    std::vector<double> curve ((size_t) tableSize);
    for (int k = 0; k < tableSize; ++k)
    {
        // The ends come out at exactly -1 and 1, so asin stays within its domain and yields no
        // NaN.
        const double x = (2.0 * k) / (tableSize - 1) - 1.0;
        // For lane 2 the factor is 3, so x = 0.5 gives sin (3 * 30 degrees) * 0.9 = 0.9. Factors
        // repeat after five lanes, but the amplitudes set in fillLanes still differ.
        curve[(size_t) k] = std::sin ((1 + lane % 5) * std::asin (x)) * 0.9 + shift;
    }
    return curve;
}

// Ten lanes in Series; modulation drives lanes 6 to 9 only.
void fillLanes (LaneMixer& mixer)
{
    while (mixer.numLanes < laneCount)
        mixer.addLane();
    for (int i = 0; i < laneCount; ++i)
    {
        mixer.setLaneCurve (i, laneCurve (i, 0.0));
        mixer.setLaneAmplitude (i, 0.35 + 0.03 * i);
        mixer.setLaneBlendDepth (i, 0.0);
        mixer.setLaneModulationDepth (i, 0, i >= steadyLanes ? 0.3 : 0.0);
        mixer.setLaneModulationDepth (i, 1, i >= steadyLanes ? -0.1 : 0.0);
    }
    mixer.setMixerMode (LaneMixer::Series);
}

// Bit for bit: the chain amplifies any rounding difference from lane to lane.
bool sameBits (const std::vector<double>& a, const std::vector<double>& b)
{
    // The size test comes first so that memcmp never reads past the shorter vector. Unlike ==,
    // memcmp also tells 0.0 from -0.0.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (double)) == 0;
}

struct Step
{
    const char* what;
    std::function<void (LaneMixer&)> apply;
    int reusedLanes; // leading lanes the render takes from the kept output
};

TEST (SeriesMixCache, EqualsTheFullSeriesMixBitForBitAndReusesOnlyUnchangedLeadingLanes)
{
    LaneMixer mixer;
    fillLanes (mixer);
    SeriesMixCache cache;
    // The steps build on each other, so their order matters. A change to a steady lane or to a
    // depth expects 0 reused lanes, even those ahead of it, and the next modulation move shows
    // reuse returning. Removing lane 1 shifts the modulated lane 3 down to index 2, hence 2 reused
    // lanes afterwards.
    const Step steps[] = {
        { "the first render", [] (LaneMixer&) {}, 0 },
        { "modulation moves", [] (LaneMixer& m) { m.setModulationValue (0, 0.4); }, steadyLanes },
        { "both slots move", [] (LaneMixer& m) { m.setModulationValue (1, 0.8); m.setModulationValue (0, 0.9); }, steadyLanes },
        { "a steady lane's amplitude", [] (LaneMixer& m) { m.setLaneAmplitude (2, 0.8); }, 0 },
        { "modulation after it", [] (LaneMixer& m) { m.setModulationValue (0, 0.1); }, steadyLanes },
        { "a steady lane's curve", [] (LaneMixer& m) { m.setLaneCurve (4, laneCurve (4, 0.05)); }, 0 },
        { "modulation after the curve", [] (LaneMixer& m) { m.setModulationValue (0, 0.6); }, steadyLanes },
        { "the blend amount (no blend depth)", [] (LaneMixer& m) { m.setBlendAmount (0.7); }, steadyLanes },
        { "modulation reaches lane 3", [] (LaneMixer& m) { m.setLaneModulationDepth (3, 1, 0.2); }, 0 },
        { "it then starts after lane 2", [] (LaneMixer& m) { m.setModulationValue (1, 0.3); }, 3 },
        { "a removed lane", [] (LaneMixer& m) { m.removeLane (1); }, 0 },
        { "modulation after the removal", [] (LaneMixer& m) { m.setModulationValue (1, 0.5); }, 2 },
        { "modulation reaches lane 0", [] (LaneMixer& m) { m.setLaneModulationDepth (0, 0, 0.5); }, 0 },
        { "no steady lane left", [] (LaneMixer& m) { m.setModulationValue (0, 0.2); }, 0 },
    };

    std::vector<double> cached ((size_t) tableSize), full ((size_t) tableSize);
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.apply (mixer);
        cache.render (mixer, cached.data());
        mixer.renderSeries (full.data());
        EXPECT_TRUE (sameBits (cached, full));
        EXPECT_EQ (cache.lastReusedLanes(), step.reusedLanes);
    }
}

TEST (SeriesMixCache, ContentWrittenWithoutNotificationIsMixedAfterInvalidate)
{
    LaneMixer mixer;
    fillLanes (mixer);
    SeriesMixCache cache;
    std::vector<double> cached ((size_t) tableSize), full ((size_t) tableSize);
    cache.render (mixer, cached.data());

    // Written in place, as a restore may before it renders afresh.
    const auto written = laneCurve (7, 0.1);
    // Lane 1 is a steady lane, so without the invalidate a modulation move could reuse its old
    // contribution.
    std::copy (written.begin(), written.end(), mixer.lanes[1].table.begin());
    cache.invalidate();
    // In the first test this kind of change alone reuses six lanes, so the 0 expected below comes
    // from the invalidate.
    mixer.setModulationValue (0, 0.3);
    cache.render (mixer, cached.data());
    mixer.renderSeries (full.data());
    EXPECT_EQ (cache.lastReusedLanes(), 0);
    EXPECT_TRUE (sameBits (cached, full));
}
} // namespace

} // namespace series_mix_cache_test_cases
