#include "dsp_core/TransferTableSet.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

// Cost of turning one input sample into an output value (4-point Catmull-Rom lookup), the
// audio thread's per-sample work. Target: about 10 ns or less per lookup.

namespace
{
using dsp_core::TransferTable;
using dsp_core::TransferTableSet;

constexpr int blockSize = 4096;

// Random values mostly inside [-1, 1], with some overshoot so the extrapolation paths are
// exercised too: the worst case for caches and branch prediction.
std::vector<double> inputSamples()
{
    std::mt19937 random (1234);
    std::uniform_real_distribution<double> distribution (-1.2, 1.2);
    std::vector<double> xs (blockSize);
    for (auto& x : xs)
        x = distribution (random);
    return xs;
}

// An audio-like signal: a 441 Hz sine at 48 kHz peaking at 1.1, so it crosses the ends in runs.
std::vector<double> sineSamples()
{
    std::vector<double> xs (blockSize);
    for (int n = 0; n < blockSize; ++n)
        xs[(size_t) n] = 1.1 * std::sin (2.0 * 3.141592653589793 * 441.0 * n / 48000.0);
    return xs;
}

std::unique_ptr<TransferTable> shapedTable (int mode, bool softClip)
{
    auto table = std::make_unique<TransferTable>();
    for (int k = 0; k < TransferTable::tableSize; ++k)
        table->samples[(size_t) k] = std::tanh (3.0 * (2.0 * k / TransferTable::lastIndex - 1.0));
    table->extrapolationMode = mode;
    table->softClipEnabled = softClip;
    table->updateEndSlopes();
    return table;
}

void reportPerSample (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["time/sample"] = benchmark::Counter (static_cast<double> (blockSize),
                                                        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: extrapolation mode, soft clip, input (0 random, 1 sine).
void BM_TableEvaluate (benchmark::State& state)
{
    const auto table = shapedTable (static_cast<int> (state.range (0)), state.range (1) != 0);
    const auto xs = state.range (2) == 0 ? inputSamples() : sineSamples();

    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : xs)
            sum += table->evaluate (x);
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state);
}
BENCHMARK (BM_TableEvaluate)->ArgNames ({ "mode", "softClip", "sine" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 0, 1 } });

void BM_TableEvaluateSlope (benchmark::State& state)
{
    const auto table = shapedTable (static_cast<int> (state.range (0)), false);
    const auto xs = inputSamples();

    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : xs)
            sum += table->evaluateSlope (x);
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state);
}
BENCHMARK (BM_TableEvaluateSlope)->ArgName ("mode")->Arg (0)->Arg (1)->Arg (2);

void BM_TableEvaluateCrossfaded (benchmark::State& state)
{
    const auto from = shapedTable (1, false);
    auto to = std::make_unique<TransferTable>();
    to->extrapolationMode = 1;
    to->updateEndSlopes();
    const auto xs = inputSamples();

    for (auto _ : state)
    {
        double sum = 0.0;
        for (double x : xs)
            sum += TransferTable::evaluateCrossfaded (*from, *to, x, 0.3, 0.7);
        benchmark::DoNotOptimize (sum);
    }
    reportPerSample (state);
}
BENCHMARK (BM_TableEvaluateCrossfaded);

// The whole audio-side path for a stereo block: pickup check plus one lookup per sample; with
// Arg 1 a new table is published before every block, so each block pays the pickup and fades.
void BM_TableSetProcessBlock (benchmark::State& state)
{
    auto set = std::make_unique<TransferTableSet>();
    set->setSampleRate (48000.0);
    const auto shaped = shapedTable (0, false);
    const bool publishEveryBlock = state.range (0) != 0;
    const auto xs = inputSamples();
    std::vector<double> left (xs), right (xs);
    double* channels[] { left.data(), right.data() };

    for (auto _ : state)
    {
        state.PauseTiming();
        if (publishEveryBlock)
            set->publish (shaped->samples.data(), TransferTable::tableSize, 0, false);
        std::copy (xs.begin(), xs.end(), left.begin());
        std::copy (xs.begin(), xs.end(), right.begin());
        state.ResumeTiming();

        set->processBlock (channels, 2, blockSize);
        benchmark::DoNotOptimize (left.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize * 2);
    state.counters["time/sample"] = benchmark::Counter (static_cast<double> (blockSize * 2),
                                                        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_TableSetProcessBlock)->ArgName ("publishEveryBlock")->Arg (0)->Arg (1);

} // namespace
