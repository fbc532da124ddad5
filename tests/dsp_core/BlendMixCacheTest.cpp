#include "dsp_core/BlendMixCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using dsp_core::BlendMixCache;
using dsp_core::LaneMixer;

namespace blend_mix_cache_test
{
constexpr int tableSize = LaneMixer::tableSize;
constexpr int laneCount = 12;

double gridX (int k) { return (2.0 * k) / (tableSize - 1) - 1.0; }

std::vector<double> laneCurve (int lane, double shift)
{
    std::vector<double> curve ((size_t) tableSize);
    for (int k = 0; k < tableSize; ++k)
    {
        const double x = gridX (k);
        curve[(size_t) k] = std::tanh ((1.0 + 0.3 * lane) * x + shift) + 0.05 * std::sin (3.0 * lane * x);
    }
    return curve;
}

// Twelve lanes, each weight driven by both modulation slots; the first depths are large enough
// that the swing takes some weights below zero, so the set of audible lanes changes too.
void fillModulatedLanes (LaneMixer& mixer, int mode)
{
    while (mixer.numLanes < laneCount)
        mixer.addLane();
    while (mixer.numLanes > laneCount)
        mixer.removeLane (mixer.numLanes - 1);

    for (int i = 0; i < laneCount; ++i)
    {
        mixer.setLaneCurve (i, laneCurve (i, 0.0));
        mixer.setLaneAmplitude (i, 0.1 + 0.03 * i);
        mixer.setLaneBlendDepth (i, 0.1);
        mixer.setLaneModulationDepth (i, 0, 0.4 - 0.06 * i);
        mixer.setLaneModulationDepth (i, 1, 0.15);
    }
    mixer.setBlendAmount (0.4);
    mixer.setScanPosition (0.37);
    mixer.setMixerMode (mode);
}

void expectSameMix (const std::vector<double>& actual, const std::vector<double>& expected, double tolerance,
                    const std::string& where)
{
    for (size_t k = 0; k < actual.size(); ++k)
    {
        if (std::isnan (expected[k]))
            ASSERT_TRUE (std::isnan (actual[k])) << where << " k=" << k;
        else
            ASSERT_NEAR (actual[k], expected[k], tolerance) << where << " k=" << k;
    }
}

struct Change
{
    int step;
    const char* what;
    std::function<void (LaneMixer&)> apply;
};

const std::vector<Change>& changesAlongTheWay()
{
    static const std::vector<Change> changes {
        { 8, "a lane's amplitude", [] (LaneMixer& m) { m.setLaneAmplitude (3, 0.7); } },
        { 14, "a lane's curve, in place", [] (LaneMixer& m) { m.setLaneCurve (5, laneCurve (5, 0.3)); } },
        { 20, "the blend amount", [] (LaneMixer& m) { m.setBlendAmount (-0.6); } },
        { 26, "a lane's modulation depth", [] (LaneMixer& m) { m.setLaneModulationDepth (2, 1, -0.9); } },
        { 32, "a removed lane", [] (LaneMixer& m) { m.removeLane (4); } },
        { 38, "a NaN modulation value", [] (LaneMixer& m) { m.setModulationValue (1, std::numeric_limits<double>::quiet_NaN()); } },
        { 40, "the modulation back", [] (LaneMixer& m) { m.setModulationValue (1, 0.3); } },
    };
    return changes;
}

// Every mode, renders in a row while both modulation values swing as they do block by block,
// with edits of content and parameters in between: the cached renderer gives the plain mix.
TEST (BlendMixCache, MatchesThePlainMixInEveryModeWhileModulationMoves)
{
    for (int mode : { LaneMixer::Blend, LaneMixer::Scan, LaneMixer::Series })
    {
        LaneMixer mixer;
        fillModulatedLanes (mixer, mode);
        BlendMixCache cache;
        std::vector<double> cached ((size_t) tableSize), plain ((size_t) tableSize);
        int rendersFromSums = 0;

        for (int step = 0; step < 48; ++step)
        {
            const double phase = 0.7 * step;
            mixer.setModulationValue (0, std::sin (phase));
            mixer.setModulationValue (1, 0.5 + 0.4 * std::sin (0.37 * phase));

            std::string where = "mode " + std::to_string (mode) + " step " + std::to_string (step);
            for (const auto& change : changesAlongTheWay())
                if (change.step == step)
                {
                    change.apply (mixer);
                    where += std::string (" after ") + change.what;
                }

            std::fill (cached.begin(), cached.end(), 123.0);
            cache.render (mixer, cached.data());
            mixer.renderByMode (plain.data());

            // Other modes are the plain mix itself.
            expectSameMix (cached, plain, mode == LaneMixer::Blend ? 1e-9 : 0.0, where);
            rendersFromSums += cache.lastRenderUsedSums() ? 1 : 0;
        }

        if (mode == LaneMixer::Blend)
            EXPECT_GE (rendersFromSums, 20) << "the sums should serve the renders where only modulation moved";
        else
            EXPECT_EQ (rendersFromSums, 0);
    }
}

// Ten lanes whose weighted curves almost cancel: mixed from the sums (enough lanes are audible for
// the sums to be worth it), the rounding would show in the normalised mix (by about 2e-7), so the
// render is made lane by lane and matches the plain mix as closely as it always did.
TEST (BlendMixCache, NearlyCancellingLanesAreMixedLaneByLane)
{
    constexpr int lanes = 10;
    LaneMixer mixer;
    while (mixer.numLanes < lanes)
        mixer.addLane();

    // Five pairs: a curve and its negative, scaled differently per pair so the sums round, with a
    // trace of another curve left over.
    for (int pair = 0; pair < lanes / 2; ++pair)
    {
        std::vector<double> curve ((size_t) tableSize), opposite ((size_t) tableSize);
        for (int k = 0; k < tableSize; ++k)
        {
            const double x = gridX (k);
            curve[(size_t) k] = (1.0 - 0.13 * pair) * std::tanh ((3.0 + pair) * x);
            opposite[(size_t) k] = -curve[(size_t) k] + 1.0e-10 * std::sin (5.0 * x);
        }
        mixer.setLaneCurve (2 * pair, curve);
        mixer.setLaneCurve (2 * pair + 1, opposite);
    }
    for (int i = 0; i < lanes; ++i)
    {
        mixer.setLaneAmplitude (i, 0.5);
        mixer.setLaneBlendDepth (i, 0.0);
        mixer.setLaneModulationDepth (i, 0, 0.25);
        mixer.setLaneModulationDepth (i, 1, 0.0);
    }
    mixer.setMixerMode (LaneMixer::Blend);

    BlendMixCache cache;
    std::vector<double> cached ((size_t) tableSize), plain ((size_t) tableSize);
    for (int step = 0; step < 4; ++step)
    {
        mixer.setModulationValue (0, 0.1 * step);
        cache.render (mixer, cached.data());
        mixer.renderBlend (plain.data());
        expectSameMix (cached, plain, 1e-12, "step " + std::to_string (step));
        EXPECT_FALSE (cache.lastRenderUsedSums());
        // From the second render on the same lanes, the sums are built and mixed from.
        EXPECT_EQ (cache.lastRenderMixedFromSums(), step > 0) << "step " << step;
    }
}

// A lane holding a NaN sample, silent while its weight is below zero: the plain mix skips it, so
// the cached mix must not carry its NaN either.
TEST (BlendMixCache, ALaneWithANanSampleLeavesNoNanWhileSilent)
{
    LaneMixer mixer;
    fillModulatedLanes (mixer, LaneMixer::Blend);
    auto curve = laneCurve (0, 0.0);
    curve[100] = std::numeric_limits<double>::quiet_NaN();
    mixer.setLaneCurve (0, curve);
    mixer.setLaneAmplitude (0, -0.5);
    mixer.setLaneModulationDepth (0, 0, 0.0);
    mixer.setLaneModulationDepth (0, 1, 0.0);

    BlendMixCache cache;
    std::vector<double> cached ((size_t) tableSize), plain ((size_t) tableSize);
    for (int step = 0; step < 4; ++step)
    {
        mixer.setModulationValue (0, 0.1 * step);
        cache.render (mixer, cached.data());
        mixer.renderBlend (plain.data());
        ASSERT_FALSE (std::isnan (plain[100]));
        expectSameMix (cached, plain, 1e-9, "step " + std::to_string (step));
    }
}

// A lane's samples written in place with no notification are heard once the cache is told.
TEST (BlendMixCache, InvalidateForgetsTheSums)
{
    LaneMixer mixer;
    fillModulatedLanes (mixer, LaneMixer::Blend);
    BlendMixCache cache;
    std::vector<double> cached ((size_t) tableSize), plain ((size_t) tableSize);

    for (int step = 0; step < 3; ++step)
    {
        mixer.setModulationValue (0, 0.1 * step);
        cache.render (mixer, cached.data());
    }
    ASSERT_TRUE (cache.lastRenderUsedSums());

    for (auto& value : mixer.lanes[1].table)
        value *= -3.0;
    cache.invalidate();
    cache.render (mixer, cached.data());
    mixer.renderBlend (plain.data());
    EXPECT_FALSE (cache.lastRenderUsedSums());
    expectSameMix (cached, plain, 0.0, "after invalidate");
}

} // namespace blend_mix_cache_test
