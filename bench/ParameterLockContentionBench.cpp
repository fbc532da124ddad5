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
// The audio thread runs at a real-time priority where the system allows it, as a host's does
// ("realtime_priority" 1): otherwise every wake-up after a wait queues behind the machine's other
// work, and the figure measures the machine's load rather than how long the lock was held.
// A notification in which the audio thread was preempted (an involuntary context switch) without
// ever blocking (no voluntary one: a lock it waited for puts it to sleep) measured the machine,
// not a lock, and is left out of both figures ("preempted" counts them); "blocked" counts the
// notifications that slept on a lock.

#include "JuceGui.h"
#include "MachineLoad.h"
#include "plugin/PluginAudioProcessor.h"
#include "ui_panels/RealtimeSafeParameterAttachment.h"

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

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

struct Waits
{
    double longestUs = 0.0;
    int blocked = 0, preempted = 0;
    bool realtime = false;
};

// A host runs its audio thread at a real-time priority, so that a wake-up after a wait does not
// queue behind the machine's other work. Returns false where the system refuses it.
bool runAsHostAudioThread()
{
    sched_param parameters {};
    parameters.sched_priority = std::min (sched_get_priority_max (SCHED_FIFO), 70);
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters) == 0;
}

struct ContextSwitches
{
    long voluntary = 0, involuntary = 0;

    static ContextSwitches ofThisThread()
    {
        rusage usage {};
        getrusage (RUSAGE_THREAD, &usage);
        return { usage.ru_nvcsw, usage.ru_nivcsw };
    }
};

// The audio thread's notifications: 8 per block, the blocks a block's time apart.
Waits automate (juce::AudioProcessorParameter& parameter)
{
    Waits waits;
    const auto blockTime = std::chrono::microseconds ((int) blockBudgetUs);
    auto next = Clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        for (int k = 0; k < 8; ++k)
        {
            const float value = 0.5f + 0.4f * (float) std::sin (0.05 * (b * 8 + k));
            const auto before = ContextSwitches::ofThisThread();
            const auto start = Clock::now();
            parameter.setValueNotifyingHost (value);
            const auto us = std::chrono::duration<double, std::micro> (Clock::now() - start).count();
            const auto after = ContextSwitches::ofThisThread();

            const bool blocked = after.voluntary != before.voluntary;
            if (blocked)
                ++waits.blocked;
            else if (after.involuntary != before.involuntary)
            {
                ++waits.preempted;
                continue;
            }
            waits.longestUs = std::max (waits.longestUs, us);
        }
        next += blockTime;
        std::this_thread::sleep_until (next);
    }
    return waits;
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

Waits contend (Storm storm, const juce::String& id)
{
    PluginAudioProcessor processor;
    processor.setGainLinkEnabled (true);
    processor.prepareToPlay (48000.0, 512);
    juce::Slider slider;
    ui_panels::RealtimeSafeSliderAttachment attachment (processor.parameters, id, slider); // as the editor binds it

    std::atomic<bool> done { false };
    Waits waits;
    std::thread audio ([&] {
        const bool realtime = runAsHostAudioThread();
        waits = automate (*processor.parameters.getParameter (id));
        waits.realtime = realtime;
        done = true;
    });
    for (int round = 0; ! done; ++round)
    {
        stormRound (storm, processor, slider, id, round);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // the editor's updates
    }
    audio.join();
    return waits;
}

void BM_ParameterLockContention (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    const auto storm = static_cast<Storm> (state.range (0));
    const juce::String id = state.range (1) == 0 ? "inputGain" : "morph";

    double longest = 0.0, idleLongest = 0.0;
    int blocked = 0, preempted = 0;
    bool realtime = true;
    for (auto _ : state)
    {
        const auto stormed = contend (storm, id);
        const auto idle = contend (Storm::none, id);
        longest = std::max (longest, stormed.longestUs);
        idleLongest = std::max (idleLongest, idle.longestUs);
        blocked += stormed.blocked;
        preempted += stormed.preempted + idle.preempted;
        realtime = realtime && stormed.realtime && idle.realtime;
    }
    // A busy machine stalls the audio thread now and then whatever the message thread does: the
    // bound is on what the storm adds to the longest notification of the idle run beside it.
    const double added = longest - idleLongest;
    state.counters["longest_wait_us"] = longest;
    state.counters["idle_longest_us"] = idleLongest;
    state.counters["added_us"] = added;
    state.counters["bound_us"] = waitBoundUs;
    state.counters["blocked"] = blocked;
    state.counters["preempted"] = preempted;
    state.counters["realtime_priority"] = realtime ? 1 : 0;
    halvo_bench::reportMachineLoad (state);
    if (added > waitBoundUs)
    {
        std::fprintf (stderr, "storm %d, parameter %s: longest wait %.1f us, idle %.1f us: %.1f us added, over the bound %.1f us\n",
                      (int) state.range (0), id.toRawUTF8(), longest, idleLongest, added, waitBoundUs);
        state.SkipWithError ("the storm added more than a tenth of a block's budget to the audio thread's longest wait");
    }
}
} // namespace

// Storm: 1 drags, 2 undo and redo; parameter: 0 "inputGain" (with the gain link on, which only
// offsets what the output plays and adds no listener or write of its own), 1 "morph".
BENCHMARK (BM_ParameterLockContention)->ArgsProduct ({ { 1, 2 }, { 0, 1 } })->Iterations (3)->Unit (benchmark::kMillisecond);

} // namespace parameter_lock_contention_bench
