// What the open editor adds to a plug-in that plays modulated lanes, measured side by side: the
// same session (a 220 Hz sine in 512-sample blocks at 48 kHz, every lane's weight driven by both
// modulator slots: the envelope of slot 1 on the input, the 2 Hz LFO of slot 2) played once with
// the editor closed and once with it open at its first size, in turns, and the CPU time of the one
// thread that runs all of it (the blocks, the renderer's and display's updates, the editor's
// frames and the paints they ask for) compared. "added_pts" is the difference in points of one
// core (CPU seconds per second played, times 100); its targets: three lanes 4, 100 lanes 6.
//
// BM_EditorCostAfterTheHostStops runs the message loop for real (the timers of the plug-in and its
// editor as they fire), from 2 s to 7 s after the host's last block, and reports the process's CPU
// share with the editor open beside the same with it closed; the target for the open editor is
// 1 % of a core.
//
// Both print the machine's load: a figure taken while other work runs is read against it. Under
// callgrind, run one case at a time (--benchmark_filter) and compare the instruction counts.

#include "JuceGui.h"
#include "MachineLoad.h"
#include "ModulatedProcessor.h"
#include "ModulatedLanes.h"
#include "RepaintingWindow.h"

#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/PluginProcessorEditor.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "ui_core/visualizer/WaveformVisualizer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace editor_cost_bench
{
namespace
{
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

double processSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto seconds = [] (const timeval& t) { return (double) t.tv_sec + 1.0e-6 * (double) t.tv_usec; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

// `count` lanes modulated as in the in-host CPU check.
void modulatedLanes (dsp_core::LaneMixer& mixer, int count)
{
    while (mixer.numLanes < count && mixer.addLane() >= 0) {}
    while (mixer.numLanes > count && mixer.removeLane (mixer.numLanes - 1)) {}
    halvo_bench::modulateEveryLaneAsTheCpuCheck (mixer);
}

class Session
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr double blockMs = 1000.0 * blockSize / sampleRate;
    static constexpr double frameMs = 16.0;

    Session (int lanes, int mode, bool editorOpen)
    {
        halvo_bench::ensureJuceGui();
        auto& mixer = processor.transferFunction->laneMixer;
        modulatedLanes (mixer, lanes);
        mixer.setMixerMode (mode);
        halvo_bench::driveBothModulatorSlots (processor);
        processor.prepareToPlay (sampleRate, blockSize);
        halvo_bench::paceByPlayedClock (processor, [this] { return nowMs; });
        if (! editorOpen)
            return;
        editor.reset (dynamic_cast<PluginProcessorEditor*> (processor.createEditorIfNeeded()));
        // Drawing the curves takes no time on the played clock, so the display's pace does not
        // follow how fast this machine (or a profiler running it) draws.
        if (auto* visualizer = editor->getTransferFunctionPanel()->getVisualizer())
            visualizer->setDrawClock ([this] { return nowMs; });
        window = std::make_unique<halvo_bench::RepaintingWindow> (*editor);
        frame = juce::Image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (frame);
        editor->paintEntireComponent (g, true);
    }

    ~Session()
    {
        window.reset();
        editor.reset();
        processor.releaseResources();
    }

    // CPU seconds this thread took to play `seconds`: the blocks, the renderer's and display's
    // updates after each, and, with the editor open, its 16 ms frames as its timer runs them.
    double play (double seconds)
    {
        const double start = threadSeconds();
        const int blocks = (int) std::lround (seconds * 1000.0 / blockMs);
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < blockSize; ++i, ++sample)
            {
                const auto value = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) sample / sampleRate));
                buffer.setSample (0, i, value);
                buffer.setSample (1, i, value);
            }
            processor.processBlock (buffer, midi);
            nowMs += blockMs;
            if (auto* renderer = processor.transferFunction->getRenderer())
                renderer->handleUpdateNowIfNeeded();
            if (auto* dispatcher = processor.transferFunction->getVisualizerDispatcher())
                dispatcher->handleUpdateNowIfNeeded();
            while (editor != nullptr && nextFrameMs <= nowMs)
            {
                editorFrame();
                nextFrameMs += frameMs;
            }
        }
        return threadSeconds() - start;
    }

private:
    void editorFrame()
    {
        // The lane panel's own poll finds nothing to do while the display's frames refresh its rows.
        if (editor->isTimerRunning())
            editor->timerCallback();
        window->paintAskedAreas (frame);
    }

    PluginAudioProcessor processor;
    std::unique_ptr<PluginProcessorEditor> editor;
    std::unique_ptr<halvo_bench::RepaintingWindow> window;
    juce::Image frame;
    double nowMs = 1000.0;
    double nextFrameMs = 1000.0;
    std::int64_t sample = 0;
};

// Each side apart, so a profiler can count one alone (callgrind's --toggle-collect=*playEditorOpen*).
[[gnu::noipa]] double playEditorClosed (Session& session, double seconds) { return session.play (seconds); }
[[gnu::noipa]] double playEditorOpen (Session& session, double seconds) { return session.play (seconds); }

double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

const char* modeName (int mode)
{
    static const char* names[] = { "Blend", "Scan", "Series" };
    return names[std::clamp (mode, 0, 2)];
}

// Arguments: lanes, mixer mode. Each iteration plays one second closed, then one second open.
void BM_EditorCostWhileLanesPlay (benchmark::State& state)
{
    const int lanes = (int) state.range (0);
    const int mode = (int) state.range (1);
    Session closed (lanes, mode, false), open (lanes, mode, true);
    playEditorClosed (closed, 1.0); // settles the caches, the glow and the meter
    playEditorOpen (open, 1.0);
    std::vector<double> closedShares, openShares;
    for (auto _ : state)
    {
        const double closedSeconds = playEditorClosed (closed, 1.0);
        const double openSeconds = playEditorOpen (open, 1.0);
        closedShares.push_back (100.0 * closedSeconds);
        openShares.push_back (100.0 * openSeconds);
        state.SetIterationTime (openSeconds);
    }
    const double added = median (openShares) - median (closedShares);
    state.counters["closed_pct"] = median (closedShares);
    state.counters["open_pct"] = median (openShares);
    state.counters["added_pts"] = added;
    state.counters["target_pts"] = lanes <= 3 ? 4.0 : 6.0;
    state.SetLabel (std::to_string (lanes) + " lanes, " + modeName (mode));
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_EditorCostWhileLanesPlay)
    ->ArgsProduct ({ { 3, 100 }, { dsp_core::LaneMixer::Blend, dsp_core::LaneMixer::Scan, dsp_core::LaneMixer::Series } })
    ->UseManualTime()
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);

// The process's CPU share over `seconds` of the real message loop.
double loopShare (double seconds)
{
    const double cpuBefore = processSeconds();
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
    const double wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
    return wall > 0.0 ? 100.0 * (processSeconds() - cpuBefore) / wall : 0.0;
}

// Three modulated lanes in Blend play for a second in real time, then the host stops calling the
// plug-in: the process's share of a core from 2 s to 7 s after that, editor closed and open.
double shareAfterTheHostStops (bool editorOpen)
{
    PluginAudioProcessor processor;
    modulatedLanes (processor.transferFunction->laneMixer, 3);
    halvo_bench::setPlainParameter (processor, "slot2_type", 1.0f);
    halvo_bench::setPlainParameter (processor, "slot2_lfo_shape", 1.0f);
    halvo_bench::setPlainParameter (processor, "slot2_lfo_rate", 2.0f);
    processor.prepareToPlay (Session::sampleRate, Session::blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<halvo_bench::RepaintingWindow> window;
    if (editorOpen)
    {
        editor.reset (processor.createEditorIfNeeded());
        window = std::make_unique<halvo_bench::RepaintingWindow> (*editor);
    }
    juce::AudioBuffer<float> buffer (2, Session::blockSize);
    juce::MidiBuffer midi;
    std::int64_t sample = 0;
    for (int b = 0; b < (int) (Session::sampleRate / Session::blockSize); ++b)
    {
        for (int i = 0; i < Session::blockSize; ++i, ++sample)
        {
            const auto value = (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) sample / Session::sampleRate));
            buffer.setSample (0, i, value);
            buffer.setSample (1, i, value);
        }
        processor.processBlock (buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) Session::blockMs);
    }
    loopShare (2.0);
    const double share = loopShare (5.0);
    window.reset();
    editor.reset();
    processor.releaseResources();
    return share;
}

void BM_EditorCostAfterTheHostStops (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    double closed = 0.0, open = 0.0;
    for (auto _ : state)
    {
        closed = shareAfterTheHostStops (false);
        open = shareAfterTheHostStops (true);
        state.SetIterationTime (5.0);
    }
    state.counters["closed_pct"] = closed;
    state.counters["open_pct"] = open;
    state.counters["added_pts"] = open - closed;
    state.counters["target_open_pct"] = 1.0;
    halvo_bench::reportMachineLoad (state);
}
BENCHMARK (BM_EditorCostAfterTheHostStops)->UseManualTime()->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
} // namespace editor_cost_bench
