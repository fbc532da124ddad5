#include "MachineLoad.h"
#include "ModulatedLanes.h"
#include "dsp_core/BlendMixCache.h"
#include "dsp_core/LaneMixer.h"
#include "dsp_core/LaneMixing.h"
#include "dsp_core/SeriesMixCache.h"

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

// In the host the renderer runs once per audio block, and the audio thread, the display and the
// other processes meanwhile push its lane tables (100 x 128 KiB) out of the caches. The "cold"
// cases walk this much other memory, untimed, before each render.
constexpr std::size_t evictorSize = std::size_t (64) << 17; // 64 MiB of doubles

void evictCaches (benchmark::State& state, std::vector<double>& evictor)
{
    state.PauseTiming();
    for (std::size_t k = 0; k < evictor.size(); k += 8)
        evictor[k] += 1.0;
    benchmark::DoNotOptimize (evictor.data());
    state.ResumeTiming();
}

// One re-render of 100 lanes whose weights both modulator slots drive, as the renderer does on
// every audio block while modulation plays: each iteration moves both modulation values.
// First argument 0: the plain mix by mode; 1: through the renderer's Blend cache. Second
// argument 1: with the caches cleared before each render, as in the host.
void renderModulatedHundredLanes (benchmark::State& state, int mode)
{
    LaneMixer mixer;
    fillHundredLanes (mixer, mode);
    halvo_bench::modulateEveryLaneAsTheCpuCheck (mixer);

    const bool cached = state.range (0) != 0;
    const bool cold = state.range (1) != 0;
    dsp_core::BlendMixCache cache;
    std::vector<double> output ((size_t) LaneMixer::tableSize);
    std::vector<double> evictor (cold ? evictorSize : 0);
    int step = 0;

    for (auto _ : state)
    {
        if (cold)
            evictCaches (state, evictor);
        // A 2 Hz sine read once per 512-sample block at 48 kHz, and a follower-like level.
        const double phase = 2.0 * 3.141592653589793 * 2.0 * 512.0 / 48000.0 * step++;
        mixer.setModulationValue (0, std::sin (phase));
        mixer.setModulationValue (1, 0.5 + 0.4 * std::sin (0.37 * phase));

        if (cached)
            cache.render (mixer, output.data());
        else
            mixer.renderByMode (output.data());
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) LaneMixer::tableSize * mixer.numLanes);
    state.counters["renders_from_sums"] = cache.lastRenderUsedSums() ? 1.0 : 0.0;
    halvo_bench::reportMachineLoad (state);
}

// One Series re-render of 100 harmonic lanes of which modulation drives only the last few, as
// the renderer does on every audio block. Argument 0: the plain mix; 1: through the renderer's
// cache, which keeps what the leading steady lanes make.
void BM_ModulatedRerenderSeriesLastFourModulated (benchmark::State& state)
{
    LaneMixer mixer;
    fillHundredLanes (mixer, LaneMixer::Series);
    for (int i = 0; i < mixer.numLanes; ++i)
    {
        const bool modulated = i >= mixer.numLanes - 4;
        mixer.setLaneHarmonic (i, 1 + i % 12, 1.0);
        mixer.setLaneAmplitude (i, 0.2 + 0.05 * (i % 7));
        mixer.setLaneBlendDepth (i, 0.0);
        mixer.setLaneModulationDepth (i, 0, modulated ? 0.3 : 0.0);
        mixer.setLaneModulationDepth (i, 1, modulated ? -0.2 : 0.0);
    }

    const bool cached = state.range (0) != 0;
    dsp_core::SeriesMixCache cache;
    std::vector<double> output ((size_t) LaneMixer::tableSize);
    int step = 0;
    for (auto _ : state)
    {
        const double phase = 2.0 * 3.141592653589793 * 2.0 * 512.0 / 48000.0 * step++;
        mixer.setModulationValue (0, 0.5 + 0.5 * std::sin (phase));
        mixer.setModulationValue (1, 0.5 + 0.4 * std::sin (0.37 * phase));
        if (cached)
            cache.render (mixer, output.data());
        else
            mixer.renderSeries (output.data());
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) LaneMixer::tableSize * mixer.numLanes);
    state.counters["reused_lanes"] = cache.lastReusedLanes();
    halvo_bench::reportMachineLoad (state);
}

void BM_ModulatedRerenderBlend100 (benchmark::State& state) { renderModulatedHundredLanes (state, LaneMixer::Blend); }
void BM_ModulatedRerenderScan100 (benchmark::State& state) { renderModulatedHundredLanes (state, LaneMixer::Scan); }
void BM_ModulatedRerenderSeries100 (benchmark::State& state) { renderModulatedHundredLanes (state, LaneMixer::Series); }
} // namespace

BENCHMARK (BM_ModulatedRerenderBlend100)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ModulatedRerenderScan100)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ModulatedRerenderSeries100)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ModulatedRerenderSeriesLastFourModulated)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LaneMixingBlend100)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LaneMixingScan100)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LaneMixingSeries100)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LaneMixingSeries100Straightforward)->Unit (benchmark::kMicrosecond);
