/*
 * Puts the whole processor chain, and then single stages, through what an audio thread has to
 * withstand: no heap use while processing, factor requests from another thread, non-finite input
 * and long silence. ChainFixture owns the chain together with the state objects it is built on.
 * Its prepare() has to run before any block, and applySettings() writes the settings just ahead of
 * process(), on the same thread. An AllocationCounter counts while it is alive, so its scope marks
 * exactly the code that must stay off the heap.
 */
#include "dsp_core/AudioInputFifo.h"
#include "dsp_core/AutoLevelState.h"
#include "dsp_core/SeamlessTransferFunction.h"
#include "dsp_core/audio_pipeline/ProcessorChain.h"

#include "PipelineTestHelpers.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace dsp_core::audio_pipeline;
using namespace pipeline_test;

namespace
{
// Every setting the processor writes per block, in the ranges it uses.
struct Settings
{
    // Not written by applySettings(): a test passes it to setFactorIndex() itself.
    int factorIndex = 0;
    bool hysteresis = false;
    bool dcBlock = true;
    bool surge = false;
    bool autoNormalize = false;
    double mix = 1.0;
    double inputGain = 1.0;
    double outputGain = 1.0;
    // 0 lets the envelope run, if envelopeActive is set too, and 1 runs the LFO; both modulator
    // slots get the same choice.
    int slotType = 0;
    bool envelopeActive = false;
    bool highPass = false;
    bool sidechain = false;
    int lfoShape = 1;
    // A value of 1 also marks the transport as playing in applySettings().
    int lfoSync = 0;
    double width = 0.5;
};

// Gives 30 settings, five factors times six variants, not the full product of all fields. Each
// variant switches on a different mix of stages: variant 4, for example, has surge, auto normalize
// and a high-passed sidechain envelope, but no hysteresis.
std::vector<Settings> everySetting()
{
    std::vector<Settings> list;
    for (int factor = 0; factor < 5; ++factor)
    {
        for (int variant = 0; variant < 6; ++variant)
        {
            Settings s;
            s.factorIndex = factor;
            s.hysteresis = variant % 2 == 1;
            s.dcBlock = variant != 2;
            s.surge = variant >= 3;
            s.autoNormalize = variant == 1 || variant == 4;
            s.mix = variant == 5 ? 0.35 : 1.0;
            s.inputGain = variant == 3 ? 4.0 : 1.0;
            s.outputGain = 0.5 + 0.1 * variant;
            s.slotType = variant % 3 == 2 ? 1 : 0;
            s.envelopeActive = variant != 0;
            s.highPass = variant >= 2;
            s.sidechain = variant == 4;
            // The LFO is active only in variants 2 and 5, so it runs with shape 3 unsynced and
            // shape 1 synced. The other variants write these values to an idle LFO.
            s.lfoShape = 1 + variant % 5;
            s.lfoSync = variant % 2;
            s.width = 0.2 * variant;
            list.push_back (s);
        }
    }
    return list;
}

struct ChainFixture : ::testing::Test
{
    std::unique_ptr<dsp_core::SeamlessTransferFunction> transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    dsp_core::AutoLevelState autoLevel;
    dsp_core::AudioInputFifo fifo;
    std::array<ModulatorOutput, 2> modulatorValues {};
    // The chain is built on references and pointers to the members above. They must stay declared
    // before it, so that they exist when it is built and are destroyed after it.
    ProcessorChain chain = buildProcessorChain ({ *transferFunction, autoLevel, fifo, &modulatorValues[0], &modulatorValues[1] });
    juce::AudioBuffer<double> sidechainBuffer { 2, 512 };
    double ppq = 0.0;

    void prepare (double rate, int block)
    {
        fifo.prepare (2);
        chain.root->prepareToPlay (rate, block, 2);
        sidechainBuffer.setSize (2, block);
        // setSize() leaves the samples undefined, so they are zeroed before an envelope can listen
        // to them.
        sidechainBuffer.clear();
    }

    // Publishes tanh(drive * x), where index 0 stands for x = -1 and index 16383 for x = 1. The
    // last publish argument is true only for drives above 3, so the drives 2.0 and 4.0 cover both
    // of its values. The vector allocates, so call this outside the scope of an AllocationCounter.
    void publishCurve (double drive)
    {
        std::vector<double> samples (dsp_core::TransferTable::tableSize);
        for (size_t k = 0; k < samples.size(); ++k)
            samples[k] = std::tanh (drive * (2.0 * static_cast<double> (k) / 16383.0 - 1.0));
        transferFunction->tables.publish (samples.data(), static_cast<int> (samples.size()), 1, drive > 3.0);
    }

    // What the processor's per-block update writes (audio thread, before the chain runs).
    void applySettings (const Settings& s)
    {
        chain.inputGain->setGainLinear (s.inputGain);
        chain.outputGain->setGainLinear (s.outputGain);
        chain.dryWet->setMix (s.mix);
        chain.dcBlock->setEnabled (s.dcBlock);
        chain.hysteresis->setEnabled (s.hysteresis);
        // Width 0 gives a reversibility target of 0.98 and width 1 gives 0.05. Makeup gain rises
        // from 1.0 to 1.5 over the same range, but stays at 1.0 while hysteresis is off.
        chain.hysteresis->setReversibilityTarget (0.98 - 0.93 * s.width);
        chain.hysteresis->setMakeupGainTarget (s.hysteresis ? 1.0 + 0.5 * s.width : 1.0);
        chain.surge->setEnabled (s.surge);
        chain.surge->setDurationSeconds (0.0015);
        autoLevel.enabled = s.autoNormalize;
        autoLevel.targetLevel = 0.8;
        // Moves on by a fixed amount per call, whatever the block length, so a synced LFO sees a
        // new position each time.
        ppq += 0.01;

        for (auto* slot : { chain.modulator1, chain.modulator2 })
        {
            slot->setType (s.slotType);
            auto& env = slot->getEnvelope();
            // The slot type is part of both active flags, so at most one of envelope and LFO runs
            // in a slot.
            env.active = s.slotType == 0 && s.envelopeActive;
            env.gain = 2.0;
            env.attackSeconds = 0.002;
            env.releaseSeconds = 0.2;
            env.computeCoefficients();
            env.highPassEnabled = s.highPass;
            env.highPassHz = 150.0;
            env.updateHighPass();
            // The envelope gets a pointer to the fixture's own buffer, not a copy; tests refill
            // that buffer between blocks. Null means no sidechain.
            env.sidechain = s.sidechain ? &sidechainBuffer : nullptr;

            auto& lfo = slot->getLfo();
            lfo.active = s.slotType == 1;
            lfo.shape = s.lfoShape;
            lfo.syncMode = s.lfoSync;
            lfo.rateHz = 3.0;
            lfo.division = 3;
            lfo.flavour = 2;
            lfo.bpm = 128.0;
            lfo.ppqPosition = ppq;
            lfo.playing = s.lfoSync == 1;
        }
    }
};
} // namespace

TEST_F (ChainFixture, NothingAllocatesInProcessAcrossAllSettingsAndFactorChanges)
{
    if (! test_support::AllocationCounter::isSupported())
        GTEST_SKIP() << "allocator cannot be replaced in this build";

    prepare (48000.0, 512);
    auto noise = makeNoise (2, 512, 1.4, 7);
    auto buffer = noise;
    int blockIndex = 0;

    for (const auto& settings : everySetting())
    {
        // The processor's way: the message thread requests the factor; the audio thread applies
        // it at its next block.
        chain.oversampling->setFactorIndex (settings.factorIndex);
        // blockIndex grows by three per setting, so it is a multiple of four at every fourth
        // setting: 0, 12, 24 and so on. The drive therefore alternates between 2.0 and 4.0.
        if (blockIndex % 4 == 0)
            publishCurve (blockIndex % 8 == 0 ? 2.0 : 4.0); // tables arrive mid-stream

        for (int block = 0; block < 3; ++block)
        {
            // process() works in place, so both buffers are refilled for each block, before
            // counting starts.
            buffer.makeCopyOf (noise, true);
            sidechainBuffer.makeCopyOf (noise, true);
            const int n = block == 1 ? 97 : 512; // hosts send short blocks too

            // Counts until the end of the iteration, so writing the settings and reading the peak
            // must stay off the heap as well as process().
            test_support::AllocationCounter counter;
            applySettings (settings);
            // A view of the first n samples: it copies nothing, and what the chain writes lands in
            // buffer.
            juce::AudioBuffer<double> view (buffer.getArrayOfWritePointers(), 2, n);
            chain.root->process (view);
            fifo.readPeak();

            ASSERT_EQ (counter.allocations(), 0u) << "block " << blockIndex << " factor " << settings.factorIndex;
            ASSERT_EQ (counter.deallocations(), 0u) << "block " << blockIndex;
            ASSERT_TRUE (allFinite (buffer)) << "block " << blockIndex;
            ++blockIndex;
        }
        // The request must have become the active factor within these three blocks, 512 + 97 + 512
        // = 1121 samples.
        EXPECT_EQ (chain.oversampling->getActiveFactorIndex(), settings.factorIndex);
    }

    // reset() is held to the same rule, with the chain still in the state the last setting left.
    test_support::AllocationCounter counter;
    chain.root->reset();
    EXPECT_EQ (counter.allocations(), 0u);
}

TEST (AllocationCounterTest, CountsHeapUseOnlyWhileAlive)
{
    if (! test_support::AllocationCounter::isSupported())
        GTEST_SKIP();

    // Lives outside the inner scope so the count can still be checked after the counter is gone.
    std::size_t counted = 0;
    {
        test_support::AllocationCounter counter;
        void* volatile raw = std::malloc (32); // volatile: the pair cannot be optimised away
        std::free (raw);
        int* volatile object = new int (3);
        delete object;
        // One malloc and one new make two allocations, matched by one free and one delete.
        counted = counter.allocations();
        EXPECT_EQ (counter.deallocations(), 2u);
    }
    EXPECT_EQ (counted, 2u);

    // A new counter starts at zero and does not inherit the two allocations counted above.
    test_support::AllocationCounter quiet;
    EXPECT_EQ (quiet.allocations(), 0u);
}

TEST_F (ChainFixture, FactorChangesFromAnotherThreadNeverDisturbTheAudioThread)
{
    if (! test_support::AllocationCounter::isSupported())
        GTEST_SKIP();

    prepare (48000.0, 256);
    publishCurve (2.0);
    std::atomic<bool> audioDone { false };
    std::atomic<int> requests { 0 };

    // The test's own thread plays the audio thread. This one makes only the three calls that have
    // to work alongside process(): requesting a factor, and reading latency and name.
    std::thread messageThread ([&] {
        juce::Random random (3);
        while (! audioDone.load())
        {
            chain.oversampling->setFactorIndex (random.nextInt (5));
            (void) chain.root->getLatencySamples(); // the processor re-reads latency after each change
            (void) chain.root->getName();
            ++requests;
            std::this_thread::yield();
        }
    });

    // Results are gathered here and checked after the join. An ASSERT that returned from inside
    // the loop would destroy a std::thread that is still joinable, which calls std::terminate.
    std::size_t allocations = 0;
    bool finite = true;
    auto noise = makeNoise (2, 256, 0.9, 11);
    for (int block = 0; block < 300; ++block)
    {
        auto buffer = noise;
        Settings settings;
        // Hysteresis toggles every 50 blocks, so it is on in blocks 50 to 99, 150 to 199 and 250
        // to 299 while factors keep changing.
        settings.hysteresis = (block / 50) % 2 == 1;
        settings.envelopeActive = true;
        {
            // Starts after the copy of noise above, which allocates. The other thread may build
            // strings in getName() meanwhile, so a total of zero relies on the counter ignoring
            // that thread.
            test_support::AllocationCounter counter;
            applySettings (settings);
            chain.root->process (buffer);
            allocations += counter.allocations();
        }
        finite = finite && allFinite (buffer);
    }
    // The flag ends the other thread's loop; after the join no stray request can override the one
    // made below.
    audioDone = true;
    messageThread.join();

    EXPECT_EQ (allocations, 0u);
    EXPECT_TRUE (finite);
    // With no request made, the run would show nothing about two threads working together.
    EXPECT_GT (requests.load(), 0);

    // The last request wins once a change under way and its glide are over: within a few blocks.
    chain.oversampling->setFactorIndex (2);
    // Eight blocks of 256 are 2048 samples, about 43 ms at 48 kHz. The settings of the last block
    // above stay in force.
    for (int block = 0; block < 8; ++block)
    {
        auto buffer = noise;
        chain.root->process (buffer);
    }
    EXPECT_FALSE (chain.oversampling->isChanging());
    EXPECT_EQ (chain.oversampling->getActiveFactorIndex(), 2);
    EXPECT_EQ (chain.root->getLatencySamples(), chain.oversampling->getLatencySamples());
}

TEST_F (ChainFixture, NonFiniteInputDoesNotPoisonTheOversampledChain)
{
    prepare (48000.0, 256);
    Settings settings;
    settings.hysteresis = true;
    settings.envelopeActive = true;
    settings.autoNormalize = true;

    // The chain is not prepared again between the two factors, so the second pass starts from the
    // state left by the first.
    for (int factor : { 0, 3 })
    {
        chain.oversampling->setFactorIndex (factor);
        auto bad = makeNoise (2, 256, 0.5, 5);
        // One channel gets a NaN and the other an infinity, so both kinds enter in the same block.
        bad.setSample (0, 10, std::numeric_limits<double>::quiet_NaN());
        bad.setSample (1, 20, std::numeric_limits<double>::infinity());
        applySettings (settings);
        // The output of this block is not checked. The four blocks after it are, since a NaN
        // caught in a recursive state would keep coming out of them.
        chain.root->process (bad);

        for (int block = 0; block < 4; ++block)
        {
            auto buffer = makeNoise (2, 256, 0.5, 6 + block);
            applySettings (settings);
            chain.root->process (buffer);
            EXPECT_TRUE (allFinite (buffer)) << "factor " << factor << " block " << block;
        }
    }
}

// Without flush-to-zero, a loud block followed by a long silence must leave no subnormal value in
// any filter or model state. A low sample rate makes every exponential decay fast enough for the
// silence to pass the point where an unsnapped state would turn subnormal.
TEST_F (ChainFixture, LongSilenceAfterLoudBlockLeavesNoDenormals)
{
    for (int factor : { 0, 2 })
    {
        chain.oversampling->setFactorIndex (factor);
        prepare (2000.0, 512);
        Settings settings;
        settings.factorIndex = factor;
        // Hysteresis runs only in the pass at factor index 0; the 4x pass goes through the same
        // silence with it off.
        settings.hysteresis = factor == 0;
        settings.autoNormalize = true;
        settings.envelopeActive = true;
        settings.highPass = true;

        auto loud = makeNoise (2, 512, 1.0, 9);
        for (int block = 0; block < 4; ++block)
        {
            auto buffer = loud;
            applySettings (settings);
            chain.root->process (buffer);
        }

        bool subnormalOutput = false;
        auto silence = makeConstant (2, 512, 0.0);
        for (int block = 0; block < 800; ++block) // 400k samples: ~200 s at 2 kHz
        {
            // process() overwrites the buffer, so without this the chain would be fed its own
            // output instead of silence.
            silence.clear();
            applySettings (settings);
            chain.root->process (silence);
            // Checked after every block, because a decaying value is subnormal only for a while
            // and could reach zero before the end.
            subnormalOutput = subnormalOutput || hasSubnormal (silence);
        }

        EXPECT_FALSE (subnormalOutput) << "factor " << factor;
        EXPECT_FALSE (isSubnormal (autoLevel.envelope)) << factor;
        // Exactly zero is required: it shows that the decay has ended and is not still creeping
        // through tiny values.
        EXPECT_EQ (autoLevel.envelope, 0.0);
        for (auto* slot : { chain.modulator1, chain.modulator2 })
        {
            EXPECT_EQ (slot->getEnvelope().getMeanSquare(), 0.0) << factor;
            EXPECT_FALSE (isSubnormal (slot->getEnvelope().getLevelDb()));
        }
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_FALSE (isSubnormal (chain.hysteresis->getModel (c).getMagnetisation())) << factor;
            EXPECT_FALSE (isSubnormal (chain.hysteresis->getModel (c).getPreviousField())) << factor;
        }
        // The model's remanence leaves a constant that the DC filter takes out to rounding level.
        EXPECT_LT (std::abs (silence.getSample (0, 511)), 1e-12) << factor;
    }
}

// The same check per stage, on the stage's own output or state.
TEST (DenormalTest, EachFilteringStageSnapsItsStateAfterLongSilence)
{
    struct Case
    {
        const char* name;
        // A factory and not a finished stage, because the initializer list of the vector copies
        // its elements and a unique_ptr cannot be copied.
        std::function<std::unique_ptr<AudioProcessingStage>()> make;
        // Returns 0.0 for the DC filter and the oversampler, so for these two only the output is
        // really tested.
        std::function<double (AudioProcessingStage&)> state; // besides the output
    };

    // The lambdas below capture this and envelopeOut by reference, so both must outlive every
    // stage made from the cases.
    auto levelState = std::make_shared<dsp_core::AutoLevelState>();
    levelState->enabled = true;
    ModulatorOutput envelopeOut { 0.0 };

    const std::vector<Case> cases {
        { "dc", [] { return std::make_unique<DCBlockingFilter>(); }, [] (AudioProcessingStage&) { return 0.0; } },
        { "oversampler", [] { return std::make_unique<OversamplingWrapper> (std::make_unique<ScaleStage> (1.0), 2); },
          [] (AudioProcessingStage&) { return 0.0; } },
        { "envelope",
          [&] {
              // Kept as the concrete type to set its own fields; std::function converts the
              // returned pointer to the base type.
              auto follower = std::make_unique<EnvelopeFollowerStage> (&envelopeOut);
              follower->active = true;
              follower->highPassEnabled = true;
              return follower;
          },
          [] (AudioProcessingStage& s) { return static_cast<EnvelopeFollowerStage&> (s).getMeanSquare(); } },
        { "squash", [&] { return std::make_unique<AutoSquashStage> (*levelState); },
          [&] (AudioProcessingStage&) { return levelState->envelope; } },
    };

    for (const auto& c : cases)
    {
        auto stage = c.make();
        stage->prepareToPlay (2000.0, 512, 2);
        auto loud = makeNoise (2, 512, 1.0, 4);
        // A single loud block charges the state that the silence then has to drain.
        stage->process (loud);

        bool subnormal = false;
        juce::AudioBuffer<double> silence (2, 512);
        for (int block = 0; block < 800; ++block)
        {
            silence.clear();
            stage->process (silence);
            subnormal = subnormal || hasSubnormal (silence) || isSubnormal (c.state (*stage));
        }
        EXPECT_FALSE (subnormal) << c.name;
        EXPECT_EQ (c.state (*stage), 0.0) << c.name;
    }
}
