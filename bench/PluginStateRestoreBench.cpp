// Restoring the plug-in's own largest legal state: 100 lanes, twenty of each content kind
// (harmonic, painted, spline with morph gestures, equation, curve preset), every slot of every
// group bound, as the plug-in itself saves it. A project with a dozen instances restores a dozen
// of these: each must stay within 100 ms. Measured on the message thread (the whole restore at
// once) and from a host thread (the call, then the message thread's share). The machine's load
// average stands beside each figure.

#include "dsp_core/EquationLane.h"
#include "dsp_core/LaneMixer.h"
#include "plugin/PluginAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void ensureGui()
{
    static juce::ScopedJuceInitialiser_GUI initialiser;
}

double loadAverage()
{
    return juce::File ("/proc/loadavg").loadFileAsString().getDoubleValue();
}

void dispatchPending()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

std::vector<dsp_core::GestureSample> gesture (double phase)
{
    std::vector<dsp_core::GestureSample> samples (64);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = (double) i / 63.0;
        samples[i] = { 0.1 * t, 0.3 * std::sin (3.0 * t + phase) };
    }
    return samples;
}

// The lanes of the largest legal state, written straight into the processor's mixer.
void fillLargestLegalLanes (dsp_core::LaneMixer& mixer)
{
    while (mixer.numLanes < dsp_core::LaneMixer::maxLanes)
        mixer.addLane();

    std::vector<double> curve ((size_t) dsp_core::LaneMixer::tableSize);
    const char* equations[] = { "sin(pi*x*3)*0.5 + x^3", "tanh(4x)", "x - x^3/3 ; 1/n^2", "1/n", "clamp(2x, -1, 1)*(1-m) + m*x" };

    for (int i = 0; i < mixer.numLanes; ++i)
    {
        auto& lane = mixer.lanes[(size_t) i];
        lane.amplitude = 0.01 * (i % 90);
        lane.blendDepth = 0.2;
        lane.modulationDepth[0] = -0.3;
        lane.modulationDepth[1] = 0.1;
        lane.contentType = i % 5;
        lane.customName = "Lane " + juce::String (i);

        switch (i % 5)
        {
            case dsp_core::LaneMixer::Harmonic:
                mixer.setLaneHarmonic (i, 1 + i % 40, 0.8);
                break;
            case dsp_core::LaneMixer::Painted:
            case dsp_core::LaneMixer::Preset:
                for (size_t k = 0; k < curve.size(); ++k)
                    curve[k] = std::tanh ((i % 7 + 1) * (-1.0 + 2.0 * (double) k / 16383.0)) + 0.001 * std::sin ((double) (k * (size_t) i));
                mixer.setLaneCurve (i, curve);
                lane.contentType = i % 5;
                if (lane.contentType == dsp_core::LaneMixer::Preset)
                    lane.presetSourcePath = "/presets/curve " + juce::String (i) + ".tfunc";
                break;
            case dsp_core::LaneMixer::Spline:
                lane.anchors.clear();
                for (int a = 0; a < 128; ++a)
                {
                    dsp_core::AnchorPoint anchor;
                    anchor.x = -1.0 + 2.0 * a / 127.0;
                    anchor.y = 0.8 * std::sin (2.0 * anchor.x + i);
                    anchor.homeX = anchor.x;
                    anchor.homeY = anchor.y;
                    anchor.gesture = gesture (a + i);
                    lane.anchors.push_back (anchor);
                }
                break;
            default:
                lane.equationText = equations[i % 5];
                break;
        }
    }
    mixer.notifyContentChanged();
}

// The state block the plug-in saves for its largest legal content.
juce::MemoryBlock largestLegalState()
{
    PluginAudioProcessor processor;
    fillLargestLegalLanes (processor.transferFunction->laneMixer);
    processor.refreshAutomationSlotNames();
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    // Read back once, so that every lane is in the form a restore gives it.
    processor.setStateInformation (state.getData(), (int) state.getSize());
    state.reset();
    processor.getStateInformation (state);
    return state;
}

void BM_RestoreLargestLegalStateOnTheMessageThread (benchmark::State& state)
{
    ensureGui();
    const auto block = largestLegalState();
    PluginAudioProcessor processor;
    for (auto _ : state)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        state.PauseTiming();
        dispatchPending();
        state.ResumeTiming();
    }
    state.counters["load_average"] = loadAverage();
    state.counters["state_kib"] = (double) block.getSize() / 1024.0;
    state.counters["budget_ms"] = 100.0;
}
BENCHMARK (BM_RestoreLargestLegalStateOnTheMessageThread)->Unit (benchmark::kMillisecond)->UseRealTime();

// A host thread that lives as long as the benchmark, as a host's own threads do, and runs one call
// at a time while this thread (the message thread) waits for it and then runs what it posted.
class HostThread
{
public:
    HostThread() : thread ([this] { run(); }) {}

    ~HostThread()
    {
        call ({});
        thread.join();
    }

    void call (std::function<void()> work)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            pending = std::move (work);
            stop = pending == nullptr;
            busy = true;
        }
        wake.notify_all();
        std::unique_lock<std::mutex> lock (mutex);
        done.wait (lock, [this] { return ! busy; });
    }

private:
    void run()
    {
        for (;;)
        {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock (mutex);
                wake.wait (lock, [this] { return busy; });
                if (stop)
                {
                    busy = false;
                    done.notify_all();
                    return;
                }
                work = std::move (pending);
            }
            work();
            {
                const std::lock_guard<std::mutex> lock (mutex);
                busy = false;
            }
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, done;
    std::function<void()> pending;
    bool busy = false, stop = false;
    std::thread thread;
};

void BM_RestoreLargestLegalStateFromAHostThread (benchmark::State& state)
{
    ensureGui();
    const auto block = largestLegalState();
    PluginAudioProcessor processor;
    HostThread host;
    for (auto _ : state)
    {
        host.call ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); });
        dispatchPending(); // the message thread's share
    }
    state.counters["load_average"] = loadAverage();
    state.counters["budget_ms"] = 100.0;
}
BENCHMARK (BM_RestoreLargestLegalStateFromAHostThread)->Unit (benchmark::kMillisecond)->UseRealTime();

// A save of the same state right after the restore, as a host does when it stores the project.
void BM_SaveLargestLegalState (benchmark::State& state)
{
    ensureGui();
    const auto block = largestLegalState();
    PluginAudioProcessor processor;
    processor.setStateInformation (block.getData(), (int) block.getSize());
    for (auto _ : state)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getSize());
    }
    state.counters["load_average"] = loadAverage();
}
BENCHMARK (BM_SaveLargestLegalState)->Unit (benchmark::kMillisecond)->UseRealTime();

// One equation lane render of 16384 points per text, with the text's cost in the evaluator's
// steps: the time per step is what the budget for the equations of one restore is set from.
void BM_EquationLaneRenderPerCostStep (benchmark::State& state)
{
    const char* texts[] = { "x", "tanh(4x)", "sin(pi*x*3)*0.5 + x^3", "(x%1e-308)^(inf+inf)",
                            "sin(x)+sin(2x)+sin(3x)+sin(4x)+sin(5x)+sin(6x)+sin(7x)+sin(8x)",
                            "x*x+x*x+x*x+x*x+x*x+x*x+x*x+x*x+x*x+x*x+x*x+x*x+x*x+x*x+x*x+x*x",
                            "pow(x,3)+exp(x)+log(2+x)+atan2(x,2)+hypot(x,1)+cosh(x)+asinh(x)+erf(x)" };
    const auto* text = texts[state.range (0)];
    dsp_core::LaneMixer& mixer = *new dsp_core::LaneMixer(); // kept: its basis is shared anyway
    std::vector<double> output;
    dsp_core::EquationSlot slot;
    dsp_core::compileEquation (text, true, slot);
    for (auto _ : state)
        benchmark::DoNotOptimize (dsp_core::renderEquationLane (slot, 0.3, *mixer.harmonicBasis, output));

    const auto cost = slot.evaluator != nullptr ? slot.evaluator->getEvaluationCost() : 0;
    state.counters["cost_steps"] = cost;
    state.counters["ns_per_step_and_point"] = benchmark::Counter ((double) cost * dsp_core::equationLaneSize * (double) state.iterations(),
                                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["load_average"] = loadAverage();
    state.SetLabel (text);
}
BENCHMARK (BM_EquationLaneRenderPerCostStep)->DenseRange (0, 6)->Unit (benchmark::kMicrosecond);
} // namespace
