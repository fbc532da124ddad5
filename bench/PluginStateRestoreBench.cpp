// Restoring the plug-in's own largest legal state: 100 lanes, twenty of each content kind
// (harmonic, painted, spline with morph gestures, equation, curve preset), every slot of every
// group bound, as the plug-in itself saves it. A project with a dozen instances restores a dozen
// of these: each must stay within 100 ms. Measured on the message thread (the whole restore at
// once) and from a host thread (the call, then the message thread's share). The machine's load
// average stands beside each figure.

#include "dsp_core/EquationLane.h"
#include "dsp_core/LaneMixer.h"
#include "plugin/PluginAudioProcessor.h"

#include "JuceGui.h"
#include "tests/support/SelfSpawn.h"
#include "MachineLoad.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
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
    halvo_bench::ensureJuceGui();
    const auto block = largestLegalState();
    PluginAudioProcessor processor;
    for (auto _ : state)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
        state.PauseTiming();
        dispatchPending();
        state.ResumeTiming();
    }
    halvo_bench::reportMachineLoad (state);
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
    halvo_bench::ensureJuceGui();
    const auto block = largestLegalState();
    PluginAudioProcessor processor;
    HostThread host;
    for (auto _ : state)
    {
        host.call ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); });
        dispatchPending(); // the message thread's share
    }
    halvo_bench::reportMachineLoad (state);
    state.counters["budget_ms"] = 100.0;
}
BENCHMARK (BM_RestoreLargestLegalStateFromAHostThread)->Unit (benchmark::kMillisecond)->UseRealTime();

//==============================================================================
// The first restore in a fresh process, as a host loading a project meets it: nothing of the
// process's memory has been used before, so every page a restore writes is faulted in first.
// Each iteration runs this executable once more as a child that builds a processor, prepares it
// and restores the largest legal state once from a host thread, then lets the message thread
// run its share. The iteration time is the host's call; the counters are the means over the
// children of the message thread's share, the processor time of the whole restore on every
// thread, and the minor page faults it took.

constexpr const char* firstRestoreStateVariable = "HALVO_BENCH_FIRST_RESTORE_STATE";
constexpr const char* firstRestoreChildName = "FirstRestoreInThisFreshProcess";

double clockMilliseconds (clockid_t clock)
{
    timespec now {};
    ::clock_gettime (clock, &now);
    return 1000.0 * (double) now.tv_sec + 1.0e-6 * (double) now.tv_nsec;
}

long minorFaults()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The child's one iteration: writes "call_ms message_ms processor_ms minor_faults" beside the state file.
void firstRestoreInThisProcess (benchmark::State& state)
{
    const juce::File stateFile (juce::String (std::getenv (firstRestoreStateVariable)));
    for (auto _ : state)
    {
        halvo_bench::ensureJuceGui();
        juce::MemoryBlock block;
        if (! stateFile.loadFileAsData (block))
        {
            state.SkipWithError ("no state file");
            return;
        }

        PluginAudioProcessor processor;
        processor.prepareToPlay (48000.0, 256);
        dispatchPending();

        const auto faultsBefore = minorFaults();
        const auto processorBefore = clockMilliseconds (CLOCK_PROCESS_CPUTIME_ID);
        const auto start = std::chrono::steady_clock::now();
        std::thread host ([&] { processor.setStateInformation (block.getData(), (int) block.getSize()); });
        host.join();
        const auto called = std::chrono::steady_clock::now();
        dispatchPending();
        const auto finished = std::chrono::steady_clock::now();
        const auto processorMs = clockMilliseconds (CLOCK_PROCESS_CPUTIME_ID) - processorBefore;
        const auto faults = minorFaults() - faultsBefore;

        const auto callMs = std::chrono::duration<double, std::milli> (called - start).count();
        const auto messageMs = std::chrono::duration<double, std::milli> (finished - called).count();
        stateFile.withFileExtension ("result").replaceWithText (juce::String (callMs, 3) + " " + juce::String (messageMs, 3) + " "
                                                                + juce::String (processorMs, 3) + " " + juce::String ((juce::int64) faults));
    }
    // The figures are written: the process ends here, without the teardown of JUCE's singletons at exit.
    std::fflush (nullptr);
    std::_Exit (0);
}

[[maybe_unused]] const bool firstRestoreChildRegistered = []
{
    if (const auto* path = std::getenv (firstRestoreStateVariable); path != nullptr && *path != 0)
        benchmark::RegisterBenchmark (firstRestoreChildName, firstRestoreInThisProcess)->Iterations (1);
    return true;
}();

// Runs the child on the state file; false when it did not give a result.
bool runFirstRestoreChild (const juce::File& stateFile, juce::StringArray& figures)
{
    const auto resultFile = stateFile.withFileExtension ("result");
    resultFile.deleteFile();

    std::string self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto filter = std::string ("--benchmark_filter=^") + firstRestoreChildName + "/";
    const auto pid = test_support::spawnSelf (self, filter, firstRestoreStateVariable, stateFile.getFullPathName().toStdString());
    if (pid < 0)
        return false;

    int status = 0;
    ::waitpid (pid, &status, 0);
    figures = juce::StringArray::fromTokens (resultFile.loadFileAsString(), " ", {});
    if (WIFEXITED (status) && WEXITSTATUS (status) == 0 && figures.size() == 4)
        return true;
    std::fprintf (stderr, "first restore child: status %d, result \"%s\" (run it again: %s=%s %s %s)\n", status,
                  figures.joinIntoString (" ").toRawUTF8(), firstRestoreStateVariable, stateFile.getFullPathName().toRawUTF8(),
                  self.c_str(), filter.c_str());
    return false;
}

void BM_FirstRestoreOfTheLargestLegalStateInAFreshProcess (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    const auto stateFile = juce::File::createTempFile (".halvo-state");
    const auto block = largestLegalState();
    stateFile.replaceWithData (block.getData(), block.getSize());

    double messageMs = 0.0, processorMs = 0.0, faults = 0.0, slowestMs = 0.0;
    for (auto _ : state)
    {
        juce::StringArray figures;
        if (! runFirstRestoreChild (stateFile, figures))
        {
            state.SkipWithError ("the child gave no result");
            return; // the state file is kept for running the child again
        }
        state.SetIterationTime (figures[0].getDoubleValue() / 1000.0);
        slowestMs = std::max (slowestMs, figures[0].getDoubleValue() + figures[1].getDoubleValue());
        messageMs += figures[1].getDoubleValue();
        processorMs += figures[2].getDoubleValue();
        faults += figures[3].getDoubleValue();
    }
    stateFile.deleteFile();
    stateFile.withFileExtension ("result").deleteFile();

    const auto runs = (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["message_thread_ms"] = messageMs / runs;
    state.counters["processor_ms"] = processorMs / runs;
    state.counters["minor_faults"] = faults / runs;
    state.counters["slowest_whole_ms"] = slowestMs;
    halvo_bench::reportMachineLoad (state);
    state.counters["budget_ms"] = 250.0;
}
BENCHMARK (BM_FirstRestoreOfTheLargestLegalStateInAFreshProcess)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (8);

// A save of the same state right after the restore, as a host does when it stores the project.
void BM_SaveLargestLegalState (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    const auto block = largestLegalState();
    PluginAudioProcessor processor;
    processor.setStateInformation (block.getData(), (int) block.getSize());
    for (auto _ : state)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getSize());
    }
    halvo_bench::reportMachineLoad (state);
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
    halvo_bench::reportMachineLoad (state);
    state.SetLabel (text);
}
BENCHMARK (BM_EquationLaneRenderPerCostStep)->DenseRange (0, 6)->Unit (benchmark::kMicrosecond);
} // namespace
