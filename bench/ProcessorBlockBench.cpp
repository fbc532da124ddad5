// The whole processor's cost for one 512-sample stereo block of loud noise at 48 kHz, as a host
// calls it: with the modulators at rest, and with both running (an LFO on the output gain, an
// envelope on the mix), at 1x and 16x; and an offline render whose Morph an LFO moves.
// "per_frame_ns" is the median block time per input frame (a frame arrives every 20833 ns at
// 48 kHz); "per_frame_min_ns" the fastest block, least disturbed by other work; "load_1min" the
// machine's load beside them.

#include "LoudNoise.h"
#include "MachineLoad.h"
#include "plugin/PluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace processor_block_bench
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

void setRaw (PluginAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* parameter = p.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void BM_ProcessorBlock (benchmark::State& state)
{
    const int factorIndex = static_cast<int> (state.range (0));
    const bool modulated = state.range (1) != 0;
    const bool offlineMorph = state.range (2) != 0;

    PluginAudioProcessor processor;
    processor.setOversamplingIndex (factorIndex);
    if (offlineMorph)
    {
        // An offline render with an LFO on Morph: each control grid step with a new Morph
        // renders its own table.
        processor.setNonRealtime (true);
        setRaw (processor, "slot1_type", 1);
        setRaw (processor, "slot1_lfo_shape", 1);
        setRaw (processor, "slot1_lfo_rate", 5.0f);
        setRaw (processor, "modDepth_slot1_morph", 0.5f);
    }
    else if (modulated)
    {
        setRaw (processor, "slot1_type", 1);
        setRaw (processor, "slot1_lfo_shape", 1);
        setRaw (processor, "slot1_lfo_rate", 5.0f);
        setRaw (processor, "modDepth_slot1_outputGain", 0.2f);
        setRaw (processor, "slot2_type", 0);
        setRaw (processor, "slot2_env_input", 1);
        setRaw (processor, "modDepth_slot2_dryWetMix", -0.5f);
    }
    processor.prepareToPlay (rate, block);

    const auto input = halvo_bench::makeLoudNoise (2, block);

    juce::AudioBuffer<double> buffer (2, block);
    juce::MidiBuffer midi;
    for (int warmUp = 0; warmUp < 20; ++warmUp) // past the start fade and the first crossfade
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
    }

    using Clock = std::chrono::steady_clock;
    std::vector<double> seconds;
    seconds.reserve (1 << 16);
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        const auto start = Clock::now();
        processor.processBlock (buffer, midi);
        const auto end = Clock::now();
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        if (seconds.size() < seconds.capacity())
            seconds.push_back (std::chrono::duration<double> (end - start).count());
    }

    if (seconds.empty())
        return;
    auto middle = seconds.begin() + static_cast<std::ptrdiff_t> (seconds.size() / 2);
    std::nth_element (seconds.begin(), middle, seconds.end());
    state.counters["per_frame_ns"] = 1.0e9 * *middle / block;
    state.counters["per_frame_min_ns"] = 1.0e9 * *std::min_element (seconds.begin(), seconds.end()) / block;
    halvo_bench::reportMachineLoad (state);
}
} // namespace

BENCHMARK (BM_ProcessorBlock)->ArgNames ({ "factorIndex", "modulated", "offlineMorph" })->ArgsProduct ({ { 0, 4 }, { 0, 1 }, { 0 } });
BENCHMARK (BM_ProcessorBlock)->ArgNames ({ "factorIndex", "modulated", "offlineMorph" })->Args ({ 0, 0, 1 });
} // namespace processor_block_bench
