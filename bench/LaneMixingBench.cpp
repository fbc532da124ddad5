#include "dsp_core/LaneMixer.h"
#include "dsp_core/LaneMixing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using dsp_core::LaneMixer;

namespace
{
// 100 live lanes, all audible, each with its own curve, so every mode touches all the samples.
void fillHundredLanes (LaneMixer& mixer, int mode)
{
    while (mixer.numLanes < LaneMixer::maxLanes)
        mixer.addLane();

    std::vector<double> curve ((size_t) LaneMixer::tableSize);
    for (int i = 0; i < mixer.numLanes; ++i)
    {
        for (int k = 0; k < LaneMixer::tableSize; ++k)
        {
            const double x = (2.0 * k) / (LaneMixer::tableSize - 1) - 1.0;
            curve[(size_t) k] = std::tanh ((1.0 + 0.05 * i) * x) + 0.01 * std::sin (i * x);
        }
        mixer.setLaneCurve (i, curve);
        mixer.setLaneAmplitude (i, 0.3 + 0.004 * i);
        mixer.setLaneBlendDepth (i, 0.1);
    }
    mixer.setBlendAmount (0.5);
    mixer.setScanPosition (0.37);
    mixer.setMixerMode (mode);
}

template <typename Render>
void renderHundredLanes (benchmark::State& state, int mode, Render&& render)
{
    LaneMixer mixer;
    fillHundredLanes (mixer, mode);
    std::vector<double> output ((size_t) LaneMixer::tableSize);

    for (auto _ : state)
    {
        render (mixer, output.data());
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) LaneMixer::tableSize * mixer.numLanes);
}

const auto byMode = [] (const LaneMixer& mixer, double* output) { mixer.renderByMode (output); };

void BM_LaneMixingBlend100 (benchmark::State& state) { renderHundredLanes (state, LaneMixer::Blend, byMode); }
void BM_LaneMixingScan100 (benchmark::State& state) { renderHundredLanes (state, LaneMixer::Scan, byMode); }
void BM_LaneMixingSeries100 (benchmark::State& state) { renderHundredLanes (state, LaneMixer::Series, byMode); }

// Baseline: the same Series mix lane by lane over the whole output, one sample at a time.
void BM_LaneMixingSeries100Straightforward (benchmark::State& state)
{
    renderHundredLanes (state, LaneMixer::Series, dsp_core::lane_mixing::renderSeriesStraightforward);
}
} // namespace

BENCHMARK (BM_LaneMixingBlend100)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LaneMixingScan100)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LaneMixingSeries100)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LaneMixingSeries100Straightforward)->Unit (benchmark::kMicrosecond);
