#include "dsp_core/BlendMixCache.h"
#include "dsp_core/SeriesMixCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace mix_cache_content_test
{

using dsp_core::LaneMixer;

constexpr int tableSize = LaneMixer::tableSize;
constexpr int laneCount = 8;

std::vector<double> laneCurve (int lane, double shift)
{
    std::vector<double> curve ((size_t) tableSize);
    for (int k = 0; k < tableSize; ++k)
    {
        const double x = (2.0 * k) / (tableSize - 1) - 1.0;
        curve[(size_t) k] = 0.8 * std::tanh ((1.0 + 0.4 * lane) * x + shift);
    }
    return curve;
}

// Eight audible lanes; modulation slot 0 drives the last two (in Series the first six stay put).
void fillLanes (LaneMixer& mixer, int mode)
{
    while (mixer.numLanes < laneCount)
        mixer.addLane();
    for (int i = 0; i < laneCount; ++i)
    {
        mixer.setLaneCurve (i, laneCurve (i, 0.0));
        mixer.setLaneAmplitude (i, 0.4 + 0.05 * i);
        mixer.setLaneBlendDepth (i, 0.0);
        mixer.setLaneModulationDepth (i, 0, i >= laneCount - 2 ? 0.3 : 0.0);
    }
    mixer.setMixerMode (mode);
}

struct CacheCase
{
    const char* name;
    int mode;
    double tolerance; // the sums round differently from the lane-by-lane mix; Series is exact
    std::function<void (const LaneMixer&, double*)> renderCached;
    std::function<void (const LaneMixer&, double*)> renderPlain;
};

// The audio thread's announcement of a modulation value has counted the parameter change but not
// yet the change as a whole when the message thread edits a curve in place (same table, same
// weights) and renders: the cache must see the edit and mix the new curve.
TEST (MixCacheContent, AnEditInsideAHalfDoneModulationAnnouncementIsMixed)
{
    dsp_core::BlendMixCache blend;
    dsp_core::SeriesMixCache series;
    const CacheCase cases[] = {
        { "blend", LaneMixer::Blend, 1e-9, [&] (const LaneMixer& m, double* out) { blend.render (m, out); },
          [] (const LaneMixer& m, double* out) { m.renderBlend (out); } },
        { "series", LaneMixer::Series, 0.0, [&] (const LaneMixer& m, double* out) { series.render (m, out); },
          [] (const LaneMixer& m, double* out) { m.renderSeries (out); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LaneMixer mixer;
        fillLanes (mixer, c.mode);
        std::vector<double> cached ((size_t) tableSize), plain ((size_t) tableSize);

        // Two renders of the same lanes: the cache holds what it reuses.
        for (const double value : { 0.2, 0.3 })
        {
            mixer.setModulationValue (0, value);
            c.renderCached (mixer, cached.data());
        }
        ASSERT_TRUE (c.mode != LaneMixer::Blend || blend.lastRenderUsedSums());
        ASSERT_TRUE (c.mode != LaneMixer::Series || series.lastReusedLanes() == laneCount - 2);

        // The announcement's first steps, as the mixer takes them.
        mixer.modulationValues[0].store (0.4);
        mixer.modulationVersion.fetch_add (1);
        mixer.parameterVersion.fetch_add (1);

        const auto* tableBefore = mixer.lanes[1].table.data();
        mixer.setLaneCurve (1, laneCurve (1, 0.5));
        ASSERT_EQ (mixer.lanes[1].table.data(), tableBefore);

        c.renderCached (mixer, cached.data());
        c.renderPlain (mixer, plain.data());
        double largest = 0.0;
        for (int k = 0; k < tableSize; ++k)
            largest = std::max (largest, std::abs (cached[(size_t) k] - plain[(size_t) k]));
        EXPECT_LE (largest, c.tolerance);
        EXPECT_FALSE (blend.lastRenderUsedSums());
        EXPECT_EQ (series.lastReusedLanes(), 0);

        mixer.version.fetch_add (1); // the announcement's last step
    }
}

} // namespace mix_cache_content_test
