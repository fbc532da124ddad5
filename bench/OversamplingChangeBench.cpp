// What an oversampling change costs while playing: the whole processor with hysteresis on and
// loud noise at 48 kHz, changing its factor back and forth. "worst_change_ratio" is the dearest
// block from the request until the change is over, over the median steady block at the new factor
// (measured in the same run, right after); the median of that ratio over the changes is reported,
// with "worst_change_ratio_max" the largest. Going to a lower factor the change still runs the old
// one in its blocks: "worst_to_dearer_ratio" sets the dearest block against the steady block of
// the dearer factor (the one played before or after). "load_1min" is the machine's load beside them.

#include "LoudNoise.h"
#include "MachineLoad.h"
#include "plugin/PluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace oversampling_change_bench
{
namespace
{
constexpr double rate = 48000.0;

double median (std::vector<double> values)
{
    auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

void BM_OversamplingChangeBlock (benchmark::State& state)
{
    const int fromIndex = static_cast<int> (state.range (0));
    const int toIndex = static_cast<int> (state.range (1));
    const int block = static_cast<int> (state.range (2));

    PluginAudioProcessor processor;
    processor.setHysteresisEnabled (true);
    processor.setOversamplingIndex (fromIndex);
    processor.prepareToPlay (rate, block);

    const auto input = halvo_bench::makeLoudNoise (2, block);

    juce::AudioBuffer<double> buffer (2, block);
    juce::MidiBuffer midi;
    using Clock = std::chrono::steady_clock;
    const auto timedBlock = [&]
    {
        buffer.makeCopyOf (input, true);
        const auto start = Clock::now();
        processor.processBlock (buffer, midi);
        const auto end = Clock::now();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        return std::chrono::duration<double> (end - start).count();
    };
    // Past the start fade and the hysteresis warm-up.
    const int settleBlocks = static_cast<int> (0.1 * rate) / block + 2;
    for (int i = 0; i < settleBlocks; ++i)
        timedBlock();

    const int steadyBlocks = std::max (16, 4096 / block);
    std::vector<double> ratios, dearerRatios;
    for (auto _ : state)
    {
        std::vector<double> steadyBefore;
        for (int i = 0; i < steadyBlocks; ++i)
            steadyBefore.push_back (timedBlock());
        processor.setOversamplingIndex (toIndex);
        double worst = 0.0;
        auto* oversampling = processor.getChain().oversampling;
        for (int i = 0; i == 0 || oversampling->isChanging() || oversampling->getActiveFactorIndex() != toIndex; ++i)
            worst = std::max (worst, timedBlock());
        std::vector<double> steady;
        for (int i = 0; i < steadyBlocks; ++i)
            steady.push_back (timedBlock());
        ratios.push_back (worst / median (steady));
        dearerRatios.push_back (worst / std::max (median (steady), median (steadyBefore)));

        processor.setOversamplingIndex (fromIndex);
        for (int i = 0; i == 0 || oversampling->isChanging(); ++i)
            timedBlock();
        for (int i = 0; i < 4; ++i)
            timedBlock();
    }

    if (ratios.empty())
        return;
    state.counters["worst_change_ratio"] = median (ratios);
    state.counters["worst_change_ratio_max"] = *std::max_element (ratios.begin(), ratios.end());
    state.counters["worst_to_dearer_ratio"] = median (dearerRatios);
    halvo_bench::reportMachineLoad (state);
}
} // namespace

BENCHMARK (BM_OversamplingChangeBlock)
    ->ArgNames ({ "from", "to", "block" })
    ->ArgsProduct ({ { 0 }, { 4 }, { 32, 64, 512 } })
    ->ArgsProduct ({ { 4 }, { 0 }, { 32, 64, 512 } })
    ->ArgsProduct ({ { 1 }, { 4 }, { 32, 64, 512 } })
    ->Iterations (40);
} // namespace oversampling_change_bench
