// How late JUCE's timers fire while the timer thread sleeps: a 150 ms timer keeps the thread
// asleep between its rounds, and a 5 ms timer is started (or a running 400 ms one reset to 5 ms)
// from another timer's callback or from the message thread between callbacks; the thread must
// wake for it. "late_median_ms" and "late_max_ms" are how long after its 5 ms it fired (a start
// the thread slept through would be tens of milliseconds late), "load_1min" the machine's load.
// BM_PeriodicTimerRate: a 10 ms and a 50 ms timer side by side, "rate_10ms" and "rate_50ms" the
// share of their nominal callbacks that came.

#include "JuceGui.h"
#include "MachineLoad.h"
#include "tests/dsp_core/MessagePump.h"
#include "tests/support/CallbackTimer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace timer_lateness_bench
{
namespace
{
using test_support::CallbackTimer;
using dsp_core_test::pumpUntil;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// One start while the thread sleeps; returns how late the timer fired, in milliseconds.
double lateness (bool resetRunning, bool fromAnotherTimersCallback)
{
    constexpr int intervalMs = 5;
    CallbackTimer sleeper ([] {});
    sleeper.startTimer (150);

    double startedMs = -1.0, firedMs = -1.0;
    CallbackTimer measured ([&] {
        firedMs = nowMs();
        measured.stopTimer();
    });
    const auto start = [&] {
        startedMs = nowMs();
        measured.startTimer (intervalMs);
    };
    if (resetRunning)
        measured.startTimer (400);

    CallbackTimer starter ([&] {
        starter.stopTimer();
        start();
    });
    if (fromAnotherTimersCallback)
    {
        starter.startTimer (60);
    }
    else
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        start();
    }
    pumpUntil ([&] { return firedMs >= 0.0; }, 2000);
    return firedMs - startedMs - intervalMs;
}

void BM_TimerLateness (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    const bool resetRunning = state.range (0) != 0;
    const bool fromCallback = state.range (1) != 0;
    std::vector<double> late;
    for (auto _ : state)
        late.push_back (lateness (resetRunning, fromCallback));
    std::sort (late.begin(), late.end());
    state.counters["late_median_ms"] = late[late.size() / 2];
    state.counters["late_max_ms"] = late.back();
    halvo_bench::reportMachineLoad (state);
}

void BM_PeriodicTimerRate (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    double fastShare = 0.0, slowShare = 0.0;
    for (auto _ : state)
    {
        int fastCalls = 0, slowCalls = 0;
        CallbackTimer fast ([&] { ++fastCalls; });
        CallbackTimer slow ([&] { ++slowCalls; });
        fast.startTimer (10);
        slow.startTimer (50);
        const double begin = nowMs();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        const double elapsed = nowMs() - begin;
        fastShare = fastCalls / (elapsed / 10.0);
        slowShare = slowCalls / (elapsed / 50.0);
    }
    state.counters["rate_10ms"] = fastShare;
    state.counters["rate_50ms"] = slowShare;
    halvo_bench::reportMachineLoad (state);
}
} // namespace

// A new timer (0) or a running one reset (1), started from another timer's callback (1) or not (0).
BENCHMARK (BM_TimerLateness)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Iterations (10)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PeriodicTimerRate)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace timer_lateness_bench
