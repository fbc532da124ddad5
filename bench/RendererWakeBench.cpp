// How soon a Morph step is heard after ten quiet seconds: the engine in Scan mode between an
// identity lane and its negation, an audio thread playing 512-sample blocks at 48 kHz in real
// time, the step made at the start of one. "heard_max_ms" and "heard_median_ms" count from the
// start of the step's block to the first sample that plays the new curve (the next block plays
// it: about 11 ms; a request left to the slowed shared poll would add up to 50 ms), "load_1min"
// the machine's load.

#include "JuceGui.h"
#include "MachineLoad.h"
#include "dsp_core/SeamlessTransferFunction.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace renderer_wake_bench
{
namespace
{
using dsp_core::LaneMixer;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double blockMs = 1000.0 * blockSize / sampleRate;
constexpr double input = 0.5;

void pumpUntil (const std::function<bool()>& condition, double limitMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + limitMs;
    while (! condition() && juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
}

void BM_MorphStepAfterAQuietSpell (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    std::atomic<double> nowMs { 1000.0 };
    dsp_core::SeamlessTransferFunction engine;
    auto& mixer = engine.laneMixer;
    std::vector<double> negated ((size_t) LaneMixer::tableSize);
    for (int k = 0; k < LaneMixer::tableSize; ++k)
        negated[(size_t) k] = 1.0 - 2.0 * k / (LaneMixer::tableSize - 1);
    mixer.setLaneCurve (mixer.numLanes - 1, negated);
    mixer.setMixerMode (LaneMixer::Scan);
    engine.tables.setSampleRate (sampleRate);
    engine.startSeamlessUpdates();
    engine.getRenderer()->setClock ([&] { return nowMs.load(); });

    std::vector<double> heard;
    for (auto _ : state)
    {
        nowMs = nowMs.load() + 10000.0; // the quiet spell, then the polls slow down
        pumpUntil ([] { return dsp_core::RealtimeAsyncUpdater::getSharedPollIntervalMs() == dsp_core::RealtimeAsyncUpdater::idlePollIntervalMs; },
                   4 * dsp_core::RealtimeAsyncUpdater::idleAfterMs);

        const double morph = mixer.scanPosition.load() == 0.0 ? 1.0 : 0.0;
        const double oldValue = engine.evaluate (input);
        std::atomic<bool> done { false };
        double heardAfterMs = -1.0;
        std::thread audio ([&] {
            std::vector<double> samples ((size_t) blockSize);
            double* channels[] = { samples.data() };
            const auto start = std::chrono::steady_clock::now();
            for (int block = 0; block < 40 && heardAfterMs < 0.0; ++block)
            {
                std::this_thread::sleep_until (start + std::chrono::duration<double, std::milli> (block * blockMs));
                if (block == 2)
                    mixer.setScanPosition (morph);
                std::fill (samples.begin(), samples.end(), input);
                engine.tables.processBlock (channels, 1, blockSize);
                if (block >= 2)
                    for (int i = 0; i < blockSize; ++i)
                        if (std::abs (samples[(size_t) i] - oldValue) > 1.0e-6)
                        {
                            heardAfterMs = (block - 2) * blockMs + 1000.0 * i / sampleRate;
                            break;
                        }
            }
            done = true;
        });
        pumpUntil ([&] { return done.load(); }, 5000);
        audio.join();
        heard.push_back (heardAfterMs);
    }
    std::sort (heard.begin(), heard.end());
    state.counters["heard_median_ms"] = heard[heard.size() / 2];
    state.counters["heard_max_ms"] = heard.back();
    halvo_bench::reportMachineLoad (state);
}
} // namespace

BENCHMARK (BM_MorphStepAfterAQuietSpell)->Iterations (6)->Unit (benchmark::kMillisecond);

} // namespace renderer_wake_bench
