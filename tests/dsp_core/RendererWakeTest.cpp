#include "dsp_core/SeamlessTransferFunction.h"

#include "MessagePump.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace renderer_wake_test_cases {

namespace
{
using dsp_core::LaneMixer;
using dsp_core::RealtimeAsyncUpdater;
using dsp_core::SeamlessTransferFunction;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double blockMs = 1000.0 * blockSize / sampleRate;
constexpr double input = 0.5; // every sample the audio thread feeds in

// What one Morph step cost to be heard: the audio thread's blocks in real time, the step made at
// the start of one, the new curve heard from the first sample that plays it.
struct StepResult
{
    double heardAfterMs = -1.0; // from the start of the step's block; -1: not within the run
    std::size_t allocations = 0; // on the audio thread, in the step's block
};

// The engine in Scan mode, Morph at 0 playing lane 0 (the identity) and Morph at 1 the last lane
// (the identity negated). The renderer's clock is the test's: a quiet spell is a jump of it.
class RendererWake : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine = std::make_unique<SeamlessTransferFunction>();
        auto& mixer = engine->laneMixer;
        std::vector<double> negated ((size_t) LaneMixer::tableSize);
        for (int k = 0; k < LaneMixer::tableSize; ++k)
            negated[(size_t) k] = 1.0 - 2.0 * k / (LaneMixer::tableSize - 1);
        mixer.setLaneCurve (mixer.numLanes - 1, negated);
        mixer.setMixerMode (LaneMixer::Scan);
        engine->tables.setSampleRate (sampleRate);
        engine->startSeamlessUpdates();
        engine->getRenderer()->setClock ([this] { return nowMs.load(); });
        dsp_core_test::pumpMessages (5);
    }

    void TearDown() override { engine.reset(); }

    // Nothing happens for ten seconds: the renderer's clock jumps, and the message loop runs until
    // every poll of the process has slowed down for want of requests.
    void quietSpell()
    {
        nowMs = nowMs.load() + 10000.0;
        ASSERT_TRUE (dsp_core_test::pumpUntil ([] {
            return RealtimeAsyncUpdater::getSharedPollIntervalMs() == RealtimeAsyncUpdater::idlePollIntervalMs;
        }, 4 * RealtimeAsyncUpdater::idleAfterMs));
    }

    // The host's audio thread plays paced blocks (two before the step) while the test thread runs
    // the message loop, until the step is heard or 20 blocks have passed.
    StepResult playStep (double morph)
    {
        StepResult result;
        std::atomic<bool> done { false };
        const double oldValue = engine->evaluate (input);
        std::thread audio ([&] {
            std::vector<double> samples ((size_t) blockSize);
            double* channels[] = { samples.data() };
            const auto start = std::chrono::steady_clock::now();
            constexpr int stepBlock = 2;
            for (int block = 0; block < 20 && result.heardAfterMs < 0.0; ++block)
            {
                std::this_thread::sleep_until (start + std::chrono::duration<double, std::milli> (block * blockMs));
                if (block == stepBlock)
                {
                    test_support::AllocationCounter counter;
                    engine->laneMixer.setScanPosition (morph); // what the processor does with Morph
                    result.allocations = counter.allocations();
                }
                std::fill (samples.begin(), samples.end(), input);
                engine->tables.processBlock (channels, 1, blockSize);
                if (block < stepBlock)
                    continue;
                for (int i = 0; i < blockSize; ++i)
                    if (std::abs (samples[(size_t) i] - oldValue) > 1.0e-6)
                    {
                        result.heardAfterMs = (block - stepBlock) * blockMs + 1000.0 * i / sampleRate;
                        break;
                    }
            }
            done = true;
        });
        dsp_core_test::pumpUntil ([&] { return done.load(); }, 2000);
        audio.join();
        return result;
    }

    std::atomic<double> nowMs { 1000.0 };
    std::unique_ptr<SeamlessTransferFunction> engine;
};

// A Morph step after ten quiet seconds is heard without waiting for the shared poll, which has
// slowed down by then: the audio thread's request wakes the renderer's own thread, which posts
// the render at once. So the poll never delivers it, and stays at its slow pace, which it leaves
// as soon as it delivers anything. (How soon the step is heard, on a machine as busy as it is,
// is timed in bench/RendererWakeBench.cpp; a poll delivering it would be up to 50 ms late.)
TEST_F (RendererWake, AMorphStepAfterAQuietSpellIsWokenNotPolled)
{
    for (int step = 0; step < 4; ++step)
    {
        const double morph = engine->laneMixer.scanPosition.load() == 0.0 ? 1.0 : 0.0;
        quietSpell();
        const auto result = playStep (morph);
        ASSERT_GE (result.heardAfterMs, 0.0) << "the step to " << morph << " was never heard";
        EXPECT_EQ (result.allocations, 0u) << "the audio thread's request allocated";
        EXPECT_EQ (RealtimeAsyncUpdater::getSharedPollIntervalMs(), RealtimeAsyncUpdater::idlePollIntervalMs)
            << "the shared poll delivered the step to " << morph;
    }
    const double lastCurve = engine->laneMixer.scanPosition.load() == 1.0 ? -input : input;
    EXPECT_NEAR (engine->evaluate (input), lastCurve, 1.0e-9) << "the last step's curve plays";
}

} // namespace

} // namespace renderer_wake_test_cases
