// How long the audio thread waits for JUCE's locks while the message thread works on the same
// parameter. A host's value for a parameter reaches the plug-in as the wrapper's
// setValueNotifyingHost on the audio thread, which takes the parameter's listener lock and, inside
// it, the value tree adapter's listener lock. The message thread takes the same locks for a drag in
// the editor (the slider's attachment, a gesture around it) and for an undo or redo of one
// (pushApvtsParamUndo), and holds them while every listener runs (a stall of the message thread
// in there, such as a preemption on a busy machine, is a wait of the audio thread too).
// Here an audio thread sends the parameter 8 values per 512-sample block (a block's time apart)
// while the message thread runs a storm of drags or of undos and redos on it, delivering the
// editor's updates in between; "longest_wait_us" is the audio thread's slowest notification,
// "idle_longest_us" the same with the message thread idle, "added_us" the difference,
// "load_1min" the machine's load. The run fails when the storm adds more than a tenth of the
// block's real-time budget.

#include "JuceGui.h"
#include "MachineLoad.h"
#include "plugin/PluginAudioProcessor.h"
#include "ui_panels/RealtimeSafeParameterAttachment.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace parameter_lock_contention_bench
{
namespace
{
using Clock = std::chrono::steady_clock;

constexpr double blockBudgetUs = 512.0 / 48000.0 * 1.0e6;
constexpr double waitBoundUs = blockBudgetUs / 10.0;
constexpr int blocks = 400;

enum class Storm
{
    none,
    drag,
    undo
};

// The audio thread's notifications: 8 per block, the blocks a block's time apart. Returns the
// slowest in microseconds.
double automate (juce::AudioProcessorParameter& parameter)
{
    double longestUs = 0.0;
    const auto blockTime = std::chrono::microseconds ((int) blockBudgetUs);
    auto next = Clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        for (int k = 0; k < 8; ++k)
        {
            const float value = 0.5f + 0.4f * (float) std::sin (0.05 * (b * 8 + k));
            const auto start = Clock::now();
            parameter.setValueNotifyingHost (value);
            longestUs = std::max (longestUs, std::chrono::duration<double, std::micro> (Clock::now() - start).count());
        }
        next += blockTime;
        std::this_thread::sleep_until (next);
    }
    return longestUs;
}

// One round of the message thread's work on the parameter.
void stormRound (Storm storm, PluginAudioProcessor& processor, juce::Slider& slider, const juce::String& id, int round)
{
    auto& parameter = *processor.parameters.getParameter (id);
    if (storm == Storm::drag)
    {
        slider.startedDragging();
        for (int step = 0; step < 16; ++step)
            slider.setValue (slider.getMinimum() + (slider.getMaximum() - slider.getMinimum()) * std::fmod (0.013 * (round * 16 + step), 1.0),
                             juce::sendNotificationSync);
        slider.stoppedDragging();
    }
    else if (storm == Storm::undo)
    {
        const float before = parameter.getValue();
        const float after = std::fmod (before + 0.37f, 1.0f);
        parameter.setValueNotifyingHost (after);
        processor.pushApvtsParamUndo (id, before, after, "Adjust");
        auto& undo = processor.undoCoordinator->getUndoManager();
        undo.undo();
        undo.redo();
    }
}

double contend (Storm storm, const juce::String& id)
{
    PluginAudioProcessor processor;
    processor.setGainLinkEnabled (true);
    processor.prepareToPlay (48000.0, 512);
    juce::Slider slider;
    ui_panels::RealtimeSafeSliderAttachment attachment (processor.parameters, id, slider); // as the editor binds it

    std::atomic<bool> done { false };
    double longestUs = 0.0;
    std::thread audio ([&] {
        longestUs = automate (*processor.parameters.getParameter (id));
        done = true;
    });
    for (int round = 0; ! done; ++round)
    {
        stormRound (storm, processor, slider, id, round);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // the editor's updates
    }
    audio.join();
    return longestUs;
}

void BM_ParameterLockContention (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    const auto storm = static_cast<Storm> (state.range (0));
    const juce::String id = state.range (1) == 0 ? "inputGain" : "morph";

    double longest = 0.0, idleLongest = 0.0;
    for (auto _ : state)
    {
        longest = std::max (longest, contend (storm, id));
        idleLongest = std::max (idleLongest, contend (Storm::none, id));
    }
    // A busy machine stalls the audio thread now and then whatever the message thread does: the
    // bound is on what the storm adds to the longest notification of the idle run beside it.
    const double added = longest - idleLongest;
    state.counters["longest_wait_us"] = longest;
    state.counters["idle_longest_us"] = idleLongest;
    state.counters["added_us"] = added;
    state.counters["bound_us"] = waitBoundUs;
    halvo_bench::reportMachineLoad (state);
    if (added > waitBoundUs)
    {
        std::fprintf (stderr, "storm %d, parameter %s: longest wait %.1f us, idle %.1f us: %.1f us added, over the bound %.1f us\n",
                      (int) state.range (0), id.toRawUTF8(), longest, idleLongest, added, waitBoundUs);
        state.SkipWithError ("the storm added more than a tenth of a block's budget to the audio thread's longest wait");
    }
}
} // namespace

// Storm: 1 drags, 2 undo and redo; parameter: 0 "inputGain" (the gain link follows it), 1 "morph".
BENCHMARK (BM_ParameterLockContention)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Iterations (3)->Unit (benchmark::kMillisecond);

} // namespace parameter_lock_contention_bench
