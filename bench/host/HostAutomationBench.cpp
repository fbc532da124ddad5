// What automation costs through the plug-in's own VST3 process call: one 512-sample stereo block
// of loud noise at 48 kHz with a point at every sample (every point a host can send) for the 42
// main parameters or for every parameter, beside the same plug-in unautomated, at 1x and 16x. The
// points hold the values (what reading and cutting cost alone: the targets are at most 2x the
// unautomated block, and for every parameter at most 10 % of the real-time budget) or draw ramps
// (the plug-in also follows new values at every grid point: each parameter's listeners, the
// processor's new targets, the renders and crossfades of its tables).
// "automated_us" and "unautomated_us" are the median block times, "ratio" the first over the
// second, "budget_share" the automated block's share of its real-time budget (10.67 ms), and
// "load_1min" the machine's load beside them. The ramps move the plug-in away from its defaults
// (modulators and envelope followers running), which costs by itself whether automated or not:
// "settled_us" is the same plug-in unautomated at the settings the ramps pass through (the mean of
// the median blocks of instances held at the middle of each sixth of the ramps' path; the cheapest
// and dearest of them as "settled_least_us" and "settled_most_us"), and
// "ratio_to_settled" the automated block over it, what following the automation itself costs.
// What the settings cost the held instances is what a user pays for them unautomated; following
// adds the rest (each value handed over, the tables' renders and crossfades as they change).

#include "../MachineLoad.h"
#include "tests/host/HostStateSupport.h"
#include "tests/host/Vst3ParameterQueues.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace host_automation_bench
{
namespace
{
using namespace Steinberg;

constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int mainParameters = 42;

// One instance of the bundle through JUCE's hosting, called as a host does.
class HostedPlugin
{
public:
    explicit HostedPlugin (int oversamplingIndex)
    {
        if (plugin == nullptr)
            return;
        plugin->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
        plugin->prepareToPlay (rate, block);

        const auto saved = host_state::hostState (*plugin);
        auto trees = host_state::treesOf (host_state::pluginBlock (host_state::componentChunk (saved)));
        if (trees.size() == 4)
        {
            trees[1].setProperty ("oversampling", oversamplingIndex, nullptr);
            const auto state = host_state::withComponentChunk (saved, host_state::blockOf (trees));
            plugin->setStateInformation (state.getData(), (int) state.getSize());
        }

        processor = vst3_queues::audioProcessorOf (*plugin);

        for (auto* parameter : plugin->getParameters())
            if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
                ids.push_back ((Vst::ParamID) hosted->getParameterID().getLargeIntValue());
    }

    ~HostedPlugin()
    {
        if (processor != nullptr)
            processor->release();
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    // Seconds of one block through process. The input is copied in first and the points are read
    // once, untimed: a host writes both just before it calls process, so they are in the cache.
    double processBlock (const std::vector<std::vector<float>>& input, Vst::IParameterChanges* changes)
    {
        for (size_t c = 0; c < 2; ++c)
            std::copy (input[c].begin(), input[c].end(), channels[c].begin());
        touchPoints (*changes);
        float* pointers[] = { channels[0].data(), channels[1].data() };
        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = out.channelBuffers32 = pointers;

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = block;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = changes;

        const auto start = std::chrono::steady_clock::now();
        processor->process (data);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (channels[0].data());
        return std::chrono::duration<double> (end - start).count();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin = host_state::loadPlugin();
    Vst::IAudioProcessor* processor = nullptr;
    std::vector<Vst::ParamID> ids;

private:
    static void touchPoints (Vst::IParameterChanges& changes)
    {
        double sum = 0.0;
        for (int32 q = 0; q < changes.getParameterCount(); ++q)
            if (auto* queue = changes.getParameterData (q))
                for (int32 i = 0; i < queue->getPointCount(); ++i)
                {
                    int32 offset = 0;
                    Vst::ParamValue value = 0.0;
                    queue->getPoint (i, offset, value);
                    sum += value + offset;
                }
        benchmark::DoNotOptimize (sum);
    }

    std::vector<std::vector<float>> channels { std::vector<float> (block), std::vector<float> (block) };
};

// A point at every sample for each parameter: a ramp over the block, rising or falling, or the
// parameter's value held (what the cut itself costs, with nothing for the plug-in to follow).
vst3_queues::BlockChanges pointsFor (const HostedPlugin& hosted, size_t count, bool ramp, bool rising)
{
    vst3_queues::BlockChanges changes;
    const auto& parameters = hosted.plugin->getParameters();
    for (size_t p = 0; p < std::min (count, hosted.ids.size()); ++p)
    {
        std::vector<std::pair<int32, double>> points;
        for (int32 i = 0; i < block; ++i)
        {
            const double along = (double) i / (block - 1);
            points.emplace_back (i, ramp ? 0.2 + 0.6 * (rising ? along : 1.0 - along) : (double) parameters[(int) p]->getValue());
        }
        changes.queues.emplace_back (hosted.ids[p], std::move (points));
    }
    return changes;
}

double median (std::vector<double> values)
{
    auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

void BM_HostAutomation (benchmark::State& state)
{
    const int factorIndex = (int) state.range (0);
    const bool all = state.range (1) != 0;
    const bool ramp = state.range (2) != 0;
    // JUCE starts once for the whole run and is left running at exit, with the bundle's module.
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);

    // Held at the middle of each sixth of the ramps' path (one instance held at the defaults when
    // the points hold values, which is then the unautomated plug-in again).
    const std::vector<double> heldValues = ramp ? std::vector<double> { 0.25, 0.35, 0.45, 0.55, 0.65, 0.75 }
                                                : std::vector<double> { -1.0 };
    HostedPlugin plain (factorIndex), automated (factorIndex);
    std::vector<std::unique_ptr<HostedPlugin>> settled;
    for (size_t i = 0; i < heldValues.size(); ++i)
        settled.push_back (std::make_unique<HostedPlugin> (factorIndex));
    const auto loaded = [] (const HostedPlugin& p) { return p.processor != nullptr; };
    if (! loaded (plain) || ! loaded (automated)
        || ! std::all_of (settled.begin(), settled.end(), [&] (const auto& p) { return loaded (*p); }))
    {
        state.SkipWithError ("the bundle did not load");
        return;
    }
    const size_t count = all ? automated.ids.size() : (size_t) mainParameters;
    auto rising = pointsFor (automated, count, ramp, true), falling = pointsFor (automated, count, ramp, false);
    state.counters["parameters"] = (double) std::min (count, automated.ids.size());

    // Loud noise, the worst case for every level-dependent stage.
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<std::vector<float>> input (2, std::vector<float> (block));
    for (auto& channel : input)
        for (auto& sample : channel)
            sample = noise (random);

    vst3_queues::BlockChanges none;
    // The host's bypass stays off: bypassed, the plug-in would do nothing to compare with.
    for (size_t h = 0; h < settled.size(); ++h)
    {
        auto& held = *settled[h];
        vst3_queues::BlockChanges holding;
        const auto* bypass = held.plugin->getBypassParameter();
        if (heldValues[h] >= 0.0)
            for (size_t p = 0; p < std::min (count, held.ids.size()); ++p)
                if (held.plugin->getParameters()[(int) p] != bypass)
                    holding.queues.emplace_back (held.ids[p], std::vector<std::pair<int32, double>> { { 0, heldValues[h] } });
        held.processBlock (input, &holding);
    }

    for (int warmUp = 0; warmUp < 20; ++warmUp)
    {
        plain.processBlock (input, &none);
        for (auto& held : settled)
            held->processBlock (input, &none);
        automated.processBlock (input, warmUp % 2 == 0 ? &rising : &falling);
    }

    std::vector<double> plainSeconds, automatedSeconds;
    std::vector<std::vector<double>> settledSeconds (settled.size());
    long blocks = 0;
    for (auto _ : state)
    {
        plainSeconds.push_back (plain.processBlock (input, &none));
        for (size_t h = 0; h < settled.size(); ++h)
            settledSeconds[h].push_back (settled[h]->processBlock (input, &none));
        const auto seconds = automated.processBlock (input, blocks++ % 2 == 0 ? &rising : &falling);
        automatedSeconds.push_back (seconds);
        state.SetIterationTime (seconds);
    }

    double settledMean = 0.0, settledLeast = 1.0e9, settledMost = 0.0;
    for (const auto& seconds : settledSeconds)
    {
        const auto held = median (seconds);
        settledMean += held / (double) settledSeconds.size();
        settledLeast = std::min (settledLeast, held);
        settledMost = std::max (settledMost, held);
    }
    const auto automatedMedian = median (automatedSeconds), plainMedian = median (plainSeconds);
    state.counters["automated_us"] = 1.0e6 * automatedMedian;
    state.counters["unautomated_us"] = 1.0e6 * plainMedian;
    state.counters["ratio"] = automatedMedian / plainMedian;
    state.counters["settled_us"] = 1.0e6 * settledMean;
    state.counters["settled_least_us"] = 1.0e6 * settledLeast;
    state.counters["settled_most_us"] = 1.0e6 * settledMost;
    state.counters["ratio_to_settled"] = automatedMedian / settledMean;
    state.counters["budget_share"] = automatedMedian / (block / rate);
    halvo_bench::reportMachineLoad (state);
}
} // namespace

BENCHMARK (BM_HostAutomation)->ArgNames ({ "factorIndex", "allParameters", "ramps" })->ArgsProduct ({ { 0, 4 }, { 0, 1 }, { 0, 1 } })->UseManualTime();
} // namespace host_automation_bench
