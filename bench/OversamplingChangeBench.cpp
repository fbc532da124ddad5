// What an oversampling change costs while playing: the whole processor with hysteresis on and
// loud noise at 48 kHz, changing its factor back and forth. Each block from the request until the
// change is over is set against the median steady block at the old factor (measured right before
// the request) and at the new one (right after the change), both in the same run.
// A change runs both factors for a while (the new one warming up alongside, then the crossfade);
// once the old one has stopped, the new one plays alone, at the old delay until the host has read
// the new latency (the poll runs between blocks here), then while its delay glides: the handover.
// "worst_to_new": the dearest block of the change over steady at the new factor;
// "worst_after_handover_to_new": the dearest block that starts after the handover, over steady at
// the new factor; "worst_before_handover_to_old": the dearest block up to the handover, over
// steady at the old factor (which played in those blocks anyway). Each is the median over the
// changes; "block_median_…" is the same taken from each block's median over the changes, which a
// single interrupted run does not move. "load_1min" is the machine's load beside them. Per block, the medians of both ratios
// go to stderr, a "*" marking the blocks that start while both factors run.

#include "LoudNoise.h"
#include "MachineLoad.h"
#include "plugin/PluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace oversampling_change_bench
{
namespace
{
constexpr double rate = 48000.0;

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

// One block of a change as timed: its cost and whether both factors ran as it started.
struct ChangeBlock
{
    double seconds = 0.0;
    bool bothFactors = false;
};

struct BlockRatios
{
    std::vector<double> toOld, toNew;
    bool bothFactors = false, afterHandover = false;
};

void printPerBlock (int fromIndex, int toIndex, int block, const std::vector<BlockRatios>& perBlock)
{
    std::string line = std::to_string (1 << fromIndex) + "x->" + std::to_string (1 << toIndex) + "x, " + std::to_string (block)
                     + "-sample blocks, each block / steady old, / steady new:";
    for (size_t i = 0; i < perBlock.size(); ++i)
    {
        char text[64];
        std::snprintf (text, sizeof (text), " b%zu%s %.2f %.2f", i, perBlock[i].bothFactors ? "*" : "", median (perBlock[i].toOld),
                       median (perBlock[i].toNew));
        line += text;
    }
    std::fprintf (stderr, "%s\n", line.c_str());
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
        // The message thread's poll, between blocks: reports the latency a change waits for.
        processor.collectLatencyReport();
        return std::chrono::duration<double> (end - start).count();
    };
    // Past the start fade and the hysteresis warm-up.
    const int settleBlocks = static_cast<int> (0.1 * rate) / block + 2;
    for (int i = 0; i < settleBlocks; ++i)
        timedBlock();

    auto* oversampling = processor.getChain().oversampling;
    const int steadyBlocks = std::max (16, 4096 / block);
    std::vector<double> worstToNew, worstAfterHandover, worstBeforeHandover;
    std::vector<BlockRatios> perBlock;
    for (auto _ : state)
    {
        std::vector<double> steadyOld, steadyNew;
        for (int i = 0; i < steadyBlocks; ++i)
            steadyOld.push_back (timedBlock());
        processor.setOversamplingIndex (toIndex);
        std::vector<ChangeBlock> change;
        for (int i = 0; i == 0 || oversampling->isChanging() || oversampling->getActiveFactorIndex() != toIndex; ++i)
        {
            // The request's block starts before the wrapper took it up: it runs the old factor.
            const bool both = i == 0 || oversampling->runsBothFactors();
            change.push_back ({ timedBlock(), both });
        }
        for (int i = 0; i < steadyBlocks; ++i)
            steadyNew.push_back (timedBlock());

        const double oldBlock = median (steadyOld), newBlock = median (steadyNew);
        double worst = 0.0, worstAfter = 0.0, worstBefore = 0.0;
        bool handedOver = false;
        perBlock.resize (std::max (perBlock.size(), change.size()));
        for (size_t i = 0; i < change.size(); ++i)
        {
            handedOver = handedOver || ! change[i].bothFactors;
            worst = std::max (worst, change[i].seconds / newBlock);
            if (handedOver)
                worstAfter = std::max (worstAfter, change[i].seconds / newBlock);
            else
                worstBefore = std::max (worstBefore, change[i].seconds / oldBlock);
            perBlock[i].toOld.push_back (change[i].seconds / oldBlock);
            perBlock[i].toNew.push_back (change[i].seconds / newBlock);
            perBlock[i].bothFactors = change[i].bothFactors;
            perBlock[i].afterHandover = handedOver;
        }
        worstToNew.push_back (worst);
        worstAfterHandover.push_back (worstAfter);
        worstBeforeHandover.push_back (worstBefore);

        processor.setOversamplingIndex (fromIndex);
        for (int i = 0; i == 0 || oversampling->isChanging() || oversampling->getActiveFactorIndex() != fromIndex; ++i)
            timedBlock();
        for (int i = 0; i < 4; ++i)
            timedBlock();
    }

    if (worstToNew.empty())
        return;
    state.counters["worst_to_new"] = median (worstToNew);
    state.counters["worst_after_handover_to_new"] = median (worstAfterHandover);
    state.counters["worst_before_handover_to_old"] = median (worstBeforeHandover);
    // The same from each block's median over the changes: what the block costs, not its worst run.
    double typicalAfter = 0.0, typicalBefore = 0.0;
    for (const auto& b : perBlock)
    {
        auto& typical = b.afterHandover ? typicalAfter : typicalBefore;
        typical = std::max (typical, median (b.afterHandover ? b.toNew : b.toOld));
    }
    state.counters["block_median_after_handover_to_new"] = typicalAfter;
    state.counters["block_median_before_handover_to_old"] = typicalBefore;
    halvo_bench::reportMachineLoad (state);
    printPerBlock (fromIndex, toIndex, block, perBlock);
}
} // namespace

BENCHMARK (BM_OversamplingChangeBlock)
    ->ArgNames ({ "from", "to", "block" })
    ->ArgsProduct ({ { 0 }, { 4 }, { 32, 64, 512 } })
    ->ArgsProduct ({ { 1 }, { 4 }, { 32, 64, 512 } })
    ->ArgsProduct ({ { 4 }, { 0 }, { 32, 64, 512 } })
    ->ArgsProduct ({ { 4 }, { 1 }, { 32, 64, 512 } })
    ->ArgsProduct ({ { 1 }, { 0 }, { 32, 64, 512 } })
    ->Iterations (40);
} // namespace oversampling_change_bench
