// The renderer and the display feed under modulation: 100 lanes whose weights both modulator slots
// drive (a 2 Hz sine and a slowly moving level), a block every 512 samples at 48 kHz, in each
// mixer mode, with the editor's display fed (open) or not (closed). Reports how often the mix was
// rendered and the display fed per second of playing, and the message thread's CPU milliseconds
// per second of playing that the renderer's and the display's updates took.

#include "JuceGui.h"
#include "MachineLoad.h"
#include "ModulatedLanes.h"

#include "dsp_core/SeamlessTransferFunction.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>

namespace
{
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

// Plays in simulated time, so a figure does not depend on how long the bench runs: the clock the
// renderer and the dispatcher read is the block's time plus the real time spent since the block
// began, so a render's own duration is what the machine took for it.
class PacedSession
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr double blockMs = 1000.0 * blockSize / sampleRate;

    PacedSession (int mode, bool displayFed)
    {
        halvo_bench::ensureJuceGui();
        engine = std::make_unique<dsp_core::SeamlessTransferFunction>();
        auto& mixer = engine->laneMixer;
        while (mixer.numLanes < dsp_core::LaneMixer::maxLanes && mixer.addLane() >= 0) {}
        halvo_bench::modulateEveryLaneAsTheCpuCheck (mixer);
        mixer.setMixerMode (mode);

        engine->startSeamlessUpdates();
        const auto clock = [this] { return blockStartMs + (juce::Time::getMillisecondCounterHiRes() - realBlockStartMs); };
        engine->getRenderer()->setClock (clock);
        engine->getVisualizerDispatcher()->setClock (clock);
        if (displayFed)
            engine->setVisualizerCallback ([this] { ++displayFeeds; });
        blockStartMs = 1000.0;
    }

    ~PacedSession()
    {
        engine->setVisualizerCallback ({});
    }

    // One block: the audio thread's modulation push and table take, then what the message loop
    // runs for it (the renderer's and the display's updates).
    void playBlock()
    {
        blockStartMs += blockMs;
        realBlockStartMs = juce::Time::getMillisecondCounterHiRes();

        const double seconds = blockStartMs / 1000.0;
        auto& mixer = engine->laneMixer;
        mixer.setModulationValue (0, 0.35 + 0.02 * std::sin (2.0 * juce::MathConstants<double>::pi * 0.3 * seconds));
        mixer.setModulationValue (1, 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 2.0 * seconds));
        if (engine->tables.isTableReady())
        {
            engine->tables.acquireLatestTable();
            ++tablesTaken;
        }

        const double start = threadCpuSeconds();
        engine->getRenderer()->handleUpdateNowIfNeeded();
        engine->getVisualizerDispatcher()->handleUpdateNowIfNeeded();
        messageSeconds += threadCpuSeconds() - start;
    }

    void playSeconds (double seconds)
    {
        for (int b = 0; b < (int) std::lround (seconds * 1000.0 / blockMs); ++b)
            playBlock();
    }

    std::unique_ptr<dsp_core::SeamlessTransferFunction> engine;
    double blockStartMs = 0.0;
    double realBlockStartMs = 0.0;
    double messageSeconds = 0.0;
    int tablesTaken = 0;
    int displayFeeds = 0;
};

// Argument 0: mixer mode; argument 1: 1 when the editor's display is fed.
void BM_ModulatedLanesRenderPacing (benchmark::State& state)
{
    const auto mode = (int) state.range (0);
    const bool displayFed = state.range (1) != 0;
    PacedSession session (mode, displayFed);
    session.playSeconds (0.5); // settles the caches
    session.messageSeconds = 0.0;
    session.tablesTaken = 0;
    session.displayFeeds = 0;

    constexpr double secondsPerIteration = 2.0;
    for (auto _ : state)
    {
        const double before = session.messageSeconds;
        session.playSeconds (secondsPerIteration);
        state.SetIterationTime (session.messageSeconds - before);
    }
    const double played = secondsPerIteration * (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    state.counters["renders_per_s"] = session.tablesTaken / played;
    state.counters["display_feeds_per_s"] = session.displayFeeds / played;
    state.counters["message_ms_per_s"] = 1000.0 * session.messageSeconds / played;
    static const char* modeNames[] = { "Blend", "Scan", "Series" };
    state.SetLabel (std::string (modeNames[std::clamp (mode, 0, 2)]) + (displayFed ? ", display fed" : ", no display"));
    halvo_bench::reportMachineLoad (state);
}
} // namespace

BENCHMARK (BM_ModulatedLanesRenderPacing)
    ->ArgsProduct ({ { dsp_core::LaneMixer::Blend, dsp_core::LaneMixer::Scan, dsp_core::LaneMixer::Series }, { 0, 1 } })
    ->UseManualTime()
    ->Iterations (2)
    ->Unit (benchmark::kMillisecond);
