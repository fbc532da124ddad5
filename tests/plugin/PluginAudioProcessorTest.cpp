/*
 * Drives the whole processor block by block and checks what its stages, its host and its editor
 * get to see. Most tests use a prepared processor: they set raw parameters or settings, run some
 * blocks and then read the stages' targets through the chain. Parameters and settings take effect
 * when a block runs, so a test that skips the block reads the old state. Later tests compare the
 * sound itself with that of a second processor, follow latency reports between the audio and
 * message threads, and count allocations and locks.
 */
#include <gtest/gtest.h>

#include "plugin/BlockParameterMath.h"
#include "plugin/PluginAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "tests/plugin/ProcessorTestHelpers.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace processor_test;

namespace
{
// The tests' sample arithmetic rests on these two: a block is 256 / 44100 s, about 5.8 ms. The
// block size is also the prepared maximum, so longer buffers test how the processor splits them.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

// Gives each test a new processor, prepared but with no block run yet, so the start fade is still
// to come. The runner refers to the processor and must stay declared after it.
struct PreparedProcessor : ::testing::Test
{
    void SetUp() override { processor.prepareToPlay (sampleRate, blockSize); }

    const dsp_core::audio_pipeline::ProcessorChain& chain() const { return processor.getChain(); }

    PluginAudioProcessor processor;
    BlockRunner<double> runner { processor, blockSize };
};

// Slot `slot` as a free-running LFO of the given shape.
void makeLfo (PluginAudioProcessor& p, int slot, float shape, float rateHz)
{
    // The numbers are choice indices from the parameter layout: type 1 is "LFO", and units 0 is
    // "Hz", so the rate and not the host's tempo sets the speed. No depth is set here, so the slot
    // moves no parameter until the test gives it one.
    const juce::String s ("slot" + juce::String (slot));
    setRaw (p, s + "_type", 1);
    setRaw (p, s + "_lfo_shape", shape);
    setRaw (p, s + "_lfo_units", 0);
    setRaw (p, s + "_lfo_rate", rateHz);
}

// Indices into the list of LFO shapes, where 0 is "Off".
constexpr float sine = 1, square = 4;
} // namespace

//==============================================================================
TEST (PluginAudioProcessorLayout, AcceptsMatchingMonoOrStereoMainBusesOnly)
{
    PluginAudioProcessor processor;
    using Set = juce::AudioChannelSet;
    // The main input and output must match and be mono or stereo. The sidechain is judged apart
    // from them: it may be off, mono or stereo, whatever the width of the main buses.
    struct Case { Set in, out, sidechain; bool supported; };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), Set::disabled(), true },
        { Set::mono(), Set::mono(), Set::disabled(), true },
        { Set::mono(), Set::mono(), Set::stereo(), true },
        { Set::stereo(), Set::stereo(), Set::mono(), true },
        { Set::mono(), Set::stereo(), Set::disabled(), false },
        { Set::stereo(), Set::mono(), Set::disabled(), false },
        { Set::create5point1(), Set::create5point1(), Set::disabled(), false },
        { Set::stereo(), Set::stereo(), Set::create5point1(), false },
        { Set::stereo(), Set::stereo(), Set::createLCR(), false },
    };
    for (const auto& c : cases)
    {
        // The order of adding matters: input bus 0 is the main one and bus 1 the sidechain.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.inputBuses.add (c.sidechain);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " / " << c.out.getDescription() << " / " << c.sidechain.getDescription();
    }
}

TEST (PluginAudioProcessorLayout, FrameworkAnswers)
{
    PluginAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Pellucite Vivuzedude");
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default"); // hosts and validators expect a name
    EXPECT_EQ (processor.editingMode, 1);
    EXPECT_EQ (processor.getBusCount (true), 2);
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Sidechain");
    // The sidechain starts disabled, so a host has to ask for a layout that includes it, as the
    // sidechain test further down does.
    EXPECT_FALSE (processor.getBus (true, 1)->isEnabled());
}

TEST (PluginAudioProcessorChain, ChainIsBuiltWithEveryStageFound)
{
    PluginAudioProcessor processor;
    const auto& c = processor.getChain();
    // The stages have different types, so they are compared as plain pointers to fit in one list.
    for (const void* stage : std::initializer_list<const void*> { c.oversampling, c.dryWet, c.inputGain, c.modulator1,
                                                                 c.modulator2, c.autoSquash, c.surge, c.hysteresis,
                                                                 c.dcBlock, c.outputGain, c.autoRestore })
        EXPECT_NE (stage, nullptr);
    EXPECT_EQ (c.root, nullptr); // moved into the processor's pipeline
    // A lookup that found the same gain stage twice would still pass the null checks above.
    EXPECT_NE (c.inputGain, c.outputGain);
    EXPECT_FALSE (processor.getAutoLevelState().enabled);
}

//==============================================================================
TEST_F (PreparedProcessor, ModulationUsesTheModulatorOutputsOfThePreviousGridStep)
{
    makeLfo (processor, 1, sine, 3.0f);
    makeLfo (processor, 2, sine, 7.0f);
    setRaw (processor, "inputGain", 3.0f);
    setRaw (processor, "modDepth_slot1_inputGain", 0.25f);
    setRaw (processor, "modDepth_slot2_inputGain", -0.125f);
    setRaw (processor, "outputGain", -2.0f);
    setRaw (processor, "modDepth_slot2_outputGain", 0.5f);

    // The update at each grid point reads the values the slots left at the one before: blocks of
    // one grid step each see their own update.
    BlockRunner<double> gridSteps (processor, PluginAudioProcessor::controlGridSamples);
    gridSteps.next(); // the first update sees both slots at 0
    EXPECT_NEAR (chain().inputGain->getTargetGain(), plugin_core::decibelsToGain (3.0), 1e-12);

    for (int block = 0; block < 5; ++block)
    {
        // Read before the next block runs: these are the values the coming update must use.
        const double m1 = processor.getModulatorValue (0), m2 = processor.getModulatorValue (1);
        // Both outputs have to differ from zero, or the depths would have no effect and the
        // comparison would prove nothing about them.
        ASSERT_GT (m1, 0.0);
        ASSERT_GT (m2, 0.0);
        const double expectedIn = plugin_core::modulatedValue (3.0, 0.25, m1, -0.125, m2, -36, 36);
        // The first depth is 0.0 because slot 1's depth for the output gain was left at its
        // default.
        const double expectedOut = plugin_core::modulatedValue (-2.0, 0.0, m1, 0.5, m2, -36, 36);
        EXPECT_NEAR (processor.getModulatedParameterValue ("inputGain", "modDepth_slot1_inputGain",
                                                           "modDepth_slot2_inputGain", -36, 36),
                     expectedIn, 1e-9);

        gridSteps.next();
        EXPECT_NEAR (chain().inputGain->getTargetGain(), plugin_core::decibelsToGain (expectedIn), 1e-9);
        EXPECT_NEAR (chain().outputGain->getTargetGain(), plugin_core::decibelsToGain (expectedOut), 1e-9);
        // A slot that stood still would satisfy the checks above whether the update used the old
        // output or the new one.
        EXPECT_NE (processor.getModulatorValue (0), m1); // the slot moved on during this block
    }
}

TEST_F (PreparedProcessor, FullNegativeMixDepthEmptiesTheMix)
{
    makeLfo (processor, 1, square, 0.01f); // stays at 1 for the first 50 s
    setRaw (processor, "modDepth_slot1_dryWetMix", -1.0f);
    runner.run (2);
    ASSERT_EQ (processor.getModulatorValue (0), 1.0);
    EXPECT_EQ (chain().dryWet->getTargetMix(), 0.0);

    setRaw (processor, "modDepth_slot1_dryWetMix", -0.25f);
    runner.next();
    // The parameter counts in percent and the stage in fractions: 100 % is 1.0, and a depth of
    // -0.25 with the modulator at 1 takes off a quarter of the range, leaving 0.75.
    EXPECT_DOUBLE_EQ (chain().dryWet->getTargetMix(), 0.75);
}

TEST_F (PreparedProcessor, DepthsNeverPushAValueOutOfItsRange)
{
    makeLfo (processor, 1, square, 0.01f);
    makeLfo (processor, 2, square, 0.01f);
    // Full positive depths push values that already lie near their upper ends: the input gain from
    // 30 dB must stop at 36, morph from 0.9 at 1, and the surge duration must stay at 2 ms, which
    // the stage holds as 0.002 s.
    for (const auto* id : { "modDepth_slot1_surgeDuration", "modDepth_slot2_surgeDuration",
                            "modDepth_slot1_inputGain", "modDepth_slot2_inputGain", "modDepth_slot1_morph" })
        setRaw (processor, id, 1.0f);
    setRaw (processor, "surgeDuration", 2.0f);
    setRaw (processor, "inputGain", 30.0f);
    setRaw (processor, "morph", 0.9f);
    runner.run (3);

    EXPECT_DOUBLE_EQ (chain().surge->getDurationSeconds(), 0.002);
    EXPECT_NEAR (chain().inputGain->getTargetGain(), plugin_core::decibelsToGain (36.0), 1e-9);
    EXPECT_EQ (processor.transferFunction->laneMixer.blendAmount.load(), 1.0);
}

TEST_F (PreparedProcessor, MorphDrivesScanPositionInScanModeAndBlendAmountOtherwise)
{
    auto& mixer = processor.transferFunction->laneMixer;
    struct Case { int mode; bool scan; };
    // The modes alternate so that Scan is both entered and left. The target that isn't in use must
    // go back to 0, and the two morph values differ, so one left over from the mode before cannot
    // pass for the new one.
    for (const auto c : { Case { dsp_core::LaneMixer::Blend, false }, Case { dsp_core::LaneMixer::Scan, true },
                          Case { dsp_core::LaneMixer::Series, false }, Case { dsp_core::LaneMixer::Scan, true } })
    {
        mixer.setMixerMode (c.mode);
        const float morph = c.scan ? 0.7f : 0.3f;
        setRaw (processor, "morph", morph);
        runner.next();
        EXPECT_DOUBLE_EQ (mixer.scanPosition.load(), c.scan ? (double) morph : 0.0) << c.mode;
        EXPECT_DOUBLE_EQ (mixer.blendAmount.load(), c.scan ? 0.0 : (double) morph) << c.mode;
    }
}

TEST_F (PreparedProcessor, ModulatorOutputsFeedTheLaneMixerClamped)
{
    makeLfo (processor, 1, square, 0.01f);
    runner.run (3); // past sample 512, where the table next takes the slots' values
    EXPECT_EQ (processor.transferFunction->laneMixer.modulationValues[0].load(), 1.0);
    EXPECT_EQ (processor.transferFunction->laneMixer.modulationValues[1].load(), 0.0); // slot 2 LFO is "Off"
}

TEST_F (PreparedProcessor, MorphReachesTheEditorOnlyWhenItMovedMoreThanATenThousandth)
{
    // The callback holds this local vector by reference, so no block may run after the test body
    // ends.
    std::vector<double> pushed;
    processor.setMorphPositionTarget ([&pushed] (double m) { pushed.push_back (m); });

    const auto step = [this] (float morph)
    {
        setRaw (processor, "morph", morph);
        runner.next();
    };
    step (0.5f);
    // 0.50005 lies 0.00005 from the value pushed before, under the threshold of 0.0001; the next
    // step lies 0.0002 from it and gets through.
    step (0.50005f); // too small
    step (0.5002f);
    step (0.5002f);  // unchanged
    step (0.25f);

    ASSERT_EQ (pushed.size(), 3u);
    EXPECT_NEAR (pushed[0], 0.5, 1e-6);
    EXPECT_NEAR (pushed[1], 0.5002, 1e-6);
    EXPECT_NEAR (pushed[2], 0.25, 1e-6);
}

TEST_F (PreparedProcessor, StagesFollowTheSettingsEveryBlock)
{
    struct Case { OverflowMode mode; bool surge; };
    // Surge mode comes second, so the modes after it also show that the stage is switched off
    // again and not just left off from the start.
    for (const auto c : { Case { OverflowMode::Hard, false }, Case { OverflowMode::Surge, true },
                          Case { OverflowMode::Soft, false }, Case { OverflowMode::Linear, false },
                          Case { OverflowMode::Mirror, false } })
    {
        processor.settings.overflowMode = c.mode;
        runner.next();
        EXPECT_EQ (chain().surge->isEnabled(), c.surge) << (int) c.mode;
    }

    // These are plain fields with no call to announce them, so the processor has to read them
    // again as blocks run.
    processor.settings.dcBlocking = false;
    processor.settings.hysteresis = true;
    processor.settings.autoNormalize = true;
    setRaw (processor, "surgeDuration", 0.5f);
    setRaw (processor, "inputGain", 6.0f);
    setRaw (processor, "modDepth_slot1_inputGain", 1.0f); // the auto-level target ignores modulation
    makeLfo (processor, 1, square, 0.01f);
    runner.run (2);

    EXPECT_FALSE (chain().dcBlock->isEnabled());
    EXPECT_TRUE (chain().hysteresis->isEnabled());
    EXPECT_DOUBLE_EQ (chain().surge->getDurationSeconds(), 0.0005);
    EXPECT_TRUE (processor.getAutoLevelState().enabled);
    // The target sits 0.1 dB under the 6 dB of the input gain parameter. Modulation at full depth
    // would have driven the gain to its upper limit, so a target taken from the modulated value
    // would fail here.
    EXPECT_NEAR (processor.getAutoLevelState().targetLevel, plugin_core::decibelsToGain (5.9), 1e-6);
}

TEST_F (PreparedProcessor, ModulatorSlotSettingsComeFromTheirParameters)
{
    setRaw (processor, "slot1_type", 0);
    setRaw (processor, "slot1_env_input", 1);
    setRaw (processor, "slot1_env_gain", 6);
    setRaw (processor, "slot1_env_attack", 20);
    setRaw (processor, "slot1_env_release", 300);
    setRaw (processor, "slot2_lfo_shape", 3);
    setRaw (processor, "slot2_lfo_units", 1);
    setRaw (processor, "slot2_lfo_div", 5);
    setRaw (processor, "slot2_lfo_flavor", 2);
    setRaw (processor, "slot2_lfo_rate", 4.5f);
    setRaw (processor, "slot2_lfo_phase", -90);

    struct Case { float hpf; bool enabled; double cutoff; };
    // The order of the cases matters, as each builds on the last. At 19 Hz the filter is off and
    // its cutoff still has the earlier 100; 20 Hz is the lowest setting that switches it on; and 0
    // after 500 switches it off while the cutoff stays at 500.
    for (const auto c : { Case { 19, false, 100 }, Case { 20, true, 20 }, Case { 500, true, 500 }, Case { 0, false, 500 } })
    {
        setRaw (processor, "slot1_env_hpfHz", c.hpf);
        runner.next();
        const auto& envelope = chain().modulator1->getEnvelope();
        EXPECT_EQ (envelope.highPassEnabled, c.enabled) << c.hpf;
        EXPECT_EQ (envelope.highPassHz, c.cutoff) << c.hpf; // kept while off
    }

    const auto& envelope = chain().modulator1->getEnvelope();
    EXPECT_TRUE (envelope.active);
    EXPECT_NEAR (envelope.gain, plugin_core::decibelsToGain (6), 1e-12);
    // The parameters count in milliseconds and the follower in seconds, so 20 becomes 0.02 and 300
    // becomes 0.3. The small tolerance allows for the float they pass through.
    EXPECT_NEAR (envelope.attackSeconds, 0.02, 1e-9);
    EXPECT_NEAR (envelope.releaseSeconds, 0.3, 1e-9);
    EXPECT_FALSE (chain().modulator1->getLfo().active);

    const auto& lfo = chain().modulator2->getLfo();
    EXPECT_EQ (chain().modulator2->getType(), 1);
    EXPECT_TRUE (lfo.active);
    EXPECT_FALSE (chain().modulator2->getEnvelope().active);
    EXPECT_EQ (lfo.shape, 3);
    EXPECT_EQ (lfo.syncMode, 1);
    EXPECT_EQ (lfo.division, 5);
    EXPECT_EQ (lfo.flavour, 2);
    EXPECT_NEAR (lfo.rateHz, 4.5, 1e-6);
    // The offset is a fraction of a turn: -90 / 360 = -0.25.
    EXPECT_DOUBLE_EQ (lfo.phaseOffset, -0.25);

    setRaw (processor, "slot1_env_input", 0); // "Off" silences the follower
    runner.next();
    EXPECT_FALSE (chain().modulator1->getEnvelope().active);
}

TEST_F (PreparedProcessor, TempoIs120WithoutAPlayHeadAndFollowsTheHostOtherwise)
{
    runner.next();
    EXPECT_EQ (chain().modulator1->getLfo().bpm, 120.0);
    EXPECT_FALSE (chain().modulator1->getLfo().playing);

    FixedPlayHead host (90.0, 12.5, true);
    processor.setPlayHead (&host);
    runner.next();
    EXPECT_EQ (chain().modulator2->getLfo().bpm, 90.0);
    EXPECT_EQ (chain().modulator2->getLfo().ppqPosition, 12.5);
    EXPECT_TRUE (chain().modulator2->getLfo().playing);

    // A play head that is present but gives no tempo must lead to the same 120 as having none.
    FixedPlayHead noTempo (std::nullopt);
    processor.setPlayHead (&noTempo);
    runner.next();
    EXPECT_EQ (processor.getBpm(), 120.0);
    // The play heads are locals and the processor outlives them, so the pointer is cleared before
    // they go.
    processor.setPlayHead (nullptr);
}

//==============================================================================
namespace
{
// Counts just the notifications that carry the latency flag, since the same callback also
// announces other kinds of change.
struct LatencyListener final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        latencyChanges += details.latencyChanged ? 1 : 0;
    }
    int latencyChanges = 0;
};

// Works out the expected latency from a JUCE oversampler of its own, so the test doesn't depend on
// the processor's figures. The index is the number of doubling stages, so 3 means 8 times the
// rate. The cast drops any fraction, as a host is told whole samples.
int oversamplerLatency (int index)
{
    juce::dsp::Oversampling<double> reference (2, (size_t) index, juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
    return (int) reference.getLatencyInSamples();
}
} // namespace

TEST_F (PreparedProcessor, LatencyIsTheOversamplersAndReachesTheHost)
{
    LatencyListener listener;
    processor.addListener (&listener);

    EXPECT_EQ (processor.getLatencySamples(), 0);
    // Playing, a change reaches the host in the block in which the output's delay starts to move
    // to it (a longer latency at once, a shorter one once the poll collected it): here once the
    // change is over, the message thread's poll coming round between blocks.
    const auto& oversampling = *processor.getChain().oversampling;
    int expectedChanges = 0, previous = 0;
    for (int index : { 1, 2, 3, 4, 0 })
    {
        processor.setOversamplingIndex (index);
        EXPECT_EQ (processor.settings.oversampling, index);
        // Runs at least one block, because the change need not have begun when the loop is
        // entered, and goes on until the wanted factor is active and settled. The limit of 200
        // blocks ends the test if a change never finishes.
        for (int block = 0; block < 200 && (block == 0 || oversampling.isChanging() || oversampling.getActiveFactorIndex() != index); ++block)
        {
            // Takes the part of the message thread's regular poll; a shorter latency is not
            // reported without it.
            processor.collectLatencyReport();
            auto& out = runner.next();
            EXPECT_TRUE (allFinite (out)) << index;
        }
        processor.collectLatencyReport();
        EXPECT_EQ (processor.getLatencySamples(), oversamplerLatency (index)) << index;
        // Two factors can have the same latency in whole samples, and then the host must hear
        // nothing, so a change is expected only where the number differs.
        expectedChanges += oversamplerLatency (index) != previous ? 1 : 0;
        previous = oversamplerLatency (index);
    }
    EXPECT_EQ (listener.latencyChanges, expectedChanges);

    // Indices outside 0 to 4 are clamped to the nearer end. This comes after the count of
    // notifications, which these calls could otherwise disturb.
    processor.setOversamplingIndex (9);
    EXPECT_EQ (processor.settings.oversampling, 4);
    processor.setOversamplingIndex (-3);
    EXPECT_EQ (processor.settings.oversampling, 0);
    // The listener is a local that the processor outlives, so it has to be taken off before the
    // test returns.
    processor.removeListener (&listener);
}

// A lower factor asked for while a change is under way waits for that change before its latency
// is reported. A host that runs no audio meanwhile (stopped, or holding its blocks) never lets the
// change get there: once no block has come for longer than the host leaves between two, the poll
// reports the latency, and the change plays on from where it was with the next block, never
// starting again from rest.
TEST_F (PreparedProcessor, AFactorLoweredWhileNoAudioRunsIsReportedAndItsChangePlaysOnWhenBlocksCome)
{
    const auto& oversampling = *processor.getChain().oversampling;
    runner.run (4); // past the start's fade
    ASSERT_FALSE (processor.isFadeInPending());
    // Blocks of 16 samples are short enough that one of them starts the change of factor without
    // finishing it, which the assertion below confirms through a negative settled factor.
    BlockRunner<double> shortBlocks (processor, 16);
    processor.setOversamplingIndex (4);
    shortBlocks.next();
    ASSERT_LT (oversampling.getSettledFactor(), 0) << "the change is over after one block";

    processor.setOversamplingIndex (0);
    // The lower factor has been asked for, but the host still sees the longer latency because the
    // change upwards is not over.
    ASSERT_EQ (processor.getLatencySamples(), oversamplerLatency (4));
    const double blockMs = 1000.0 * blockSize / sampleRate;
    // Waits well beyond the gap between two blocks: 256 samples last about 5.8 ms, so this is
    // (int) (100 + 17.4) = 117 ms. The next poll can then take it that no audio is running.
    juce::Thread::sleep ((int) (100.0 + 3.0 * blockMs));
    processor.collectLatencyReport();
    EXPECT_EQ (processor.getLatencySamples(), 0);

    EXPECT_TRUE (allFinite (shortBlocks.next()));
    EXPECT_FALSE (processor.isFadeInPending()) << "started again from rest";
    EXPECT_TRUE (oversampling.isChanging());
    for (int block = 0; block < 1000 && oversampling.isChanging(); ++block)
    {
        processor.collectLatencyReport();
        shortBlocks.next();
    }
    EXPECT_EQ (oversampling.getActiveFactorIndex(), 0);
    EXPECT_EQ (oversampling.getSettledFactor(), 0);
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

// A host's wrapper passes the processing mode on in every process call, on the audio thread. A
// render switched to offline there, while a lower factor waits for its latency to be reported,
// gets that factor's latency from the message thread, under the guard every report shares: the
// audio thread reports nothing and takes no lock for it.
TEST_F (PreparedProcessor, AnOfflineRenderSeenFirstOnTheAudioThreadHasItsLatencyReportedByTheMessageThread)
{
    // Notes which thread each latency report arrives on. The mutex is needed because reports may
    // come from the audio thread as well as from the test's own.
    struct ReportThreads final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.latencyChanged)
            {
                const std::scoped_lock guard (lock);
                threads.push_back (std::this_thread::get_id());
            }
        }
        // Hands over the list and leaves it empty, so each check sees just the reports since the
        // one before.
        std::vector<std::thread::id> take()
        {
            const std::scoped_lock guard (lock);
            return std::exchange (threads, {});
        }
        std::mutex lock;
        std::vector<std::thread::id> threads;
    };

    // 4x reported, its change under way in short blocks; then 1x asked for: not reported yet.
    const auto& oversampling = *processor.getChain().oversampling;
    BlockRunner<double> shortBlocks (processor, 16);
    processor.setOversamplingIndex (4);
    shortBlocks.next();
    ASSERT_LT (oversampling.getSettledFactor(), 0) << "the change is over after one block";
    processor.setOversamplingIndex (0);
    ASSERT_EQ (processor.getLatencySamples(), oversamplerLatency (4));

    ReportThreads reports;
    processor.addListener (&reports);
    std::size_t audioThreadLocks = 0;
    std::thread audioThread ([&]
    {
        {
            // The counter lives just as long as the switch to offline, so locks taken while the
            // block below runs are not counted.
            test_support::LockCounter counter;
            processor.setNonRealtime (true);
            audioThreadLocks = counter.locks();
        }
        shortBlocks.next();
    });
    // The id has to be read before the join, because a joined std::thread no longer has one. The
    // lock count is a plain variable for a related reason: it is read after the join, which orders
    // it behind the thread's write.
    const auto audioThreadId = audioThread.get_id();
    audioThread.join();
    const auto onAudioThread = reports.take();
    EXPECT_EQ (std::count (onAudioThread.begin(), onAudioThread.end(), audioThreadId), 0) << "a latency was reported on the audio thread";
    if (test_support::LockCounter::isSupported())
        EXPECT_EQ (audioThreadLocks, 0u);

    processor.collectLatencyReport();
    EXPECT_EQ (processor.getLatencySamples(), oversamplerLatency (0));
    // Expects exactly one report, made on this thread by the poll just called.
    EXPECT_EQ (reports.take(), std::vector<std::thread::id> { std::this_thread::get_id() });
    processor.removeListener (&reports);
}

// The host's wrapper sets automated values at the grid points the processor counts, so it asks
// where the next block's first one lies: after any odd total, and after every restart of the
// grid (a prepare, a reset, and a restart of the processor's own, which the question takes).
TEST_F (PreparedProcessor, TellsTheHostsWrapperWhereTheNextBlocksGridPointLiesAfterEveryRestart)
{
    plugin_core::SampledParameterSink& sink = processor;
    const auto runSamples = [this] (int n)
    {
        juce::AudioBuffer<double> buffer (2, n);
        juce::MidiBuffer midi;
        buffer.clear();
        processor.processBlock (buffer, midi);
    };
    constexpr int grid = PluginAudioProcessor::controlGridSamples;
    EXPECT_EQ (sink.samplesToFirstGridPoint(), 0);
    runSamples (17);
    // The grid runs on across blocks: 17 samples into a step, grid - 17 are left. A further full
    // step, run next, leaves that distance as it was.
    EXPECT_EQ (sink.samplesToFirstGridPoint(), grid - 17);
    runSamples (grid);
    EXPECT_EQ (sink.samplesToFirstGridPoint(), grid - 17);

    processor.reset();
    EXPECT_EQ (sink.samplesToFirstGridPoint(), 0);
    // Moves off the grid point first, as otherwise the 0 expected after the prepare would prove
    // nothing.
    runSamples (17);
    processor.prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (sink.samplesToFirstGridPoint(), 0);

    // A host's deactivation and reactivation as it was: the sound goes on, the grid starts again.
    runSamples (17);
    processor.releaseResources();
    processor.prepareToPlay (sampleRate, blockSize);
    EXPECT_EQ (sink.samplesToFirstGridPoint(), 0);
    runSamples (5);
    // Had the 17 samples from before the restart still counted, the answer would be grid - 22.
    EXPECT_EQ (sink.samplesToFirstGridPoint(), grid - 5);
}

TEST_F (PreparedProcessor, OversamplingSettingAloneChangesNeitherAudioNorLatency)
{
    PluginAudioProcessor reference;
    reference.prepareToPlay (sampleRate, blockSize);
    BlockRunner<double> referenceRunner (reference, blockSize);

    // Writes the field directly, without the setter that would start the change. The output must
    // stay identical to the reference sample for sample until updateLatency is called, which then
    // reports the latency of the new setting.
    processor.settings.oversampling = 3;
    for (int block = 0; block < 4; ++block)
    {
        auto& out = runner.next();
        auto& expected = referenceRunner.next();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i));
    }
    EXPECT_EQ (processor.getLatencySamples(), 0);

    processor.updateLatency();
    EXPECT_EQ (processor.getLatencySamples(), oversamplerLatency (3));
}

TEST_F (PreparedProcessor, PrepareKeepsTheChosenOversamplingAndReportsIt)
{
    processor.setOversamplingIndex (2);
    processor.prepareToPlay (48000.0, 128);
    EXPECT_EQ (processor.getLatencySamples(), oversamplerLatency (2));
    // No block has run since the prepare, so the chosen factor is active at once and not through a
    // gradual change.
    EXPECT_EQ (processor.getChain().oversampling->getActiveFactorIndex(), 2);
}

//==============================================================================
TEST_F (PreparedProcessor, StartFadesInFromTheDrySignalOverAFixedNumberOfSamples)
{
    // Blocks of 100 end inside the fade and after it; the fade must not care.
    constexpr int block = 100, blocks = 8;
    const int fade = PluginAudioProcessor::startFadeSamples (sampleRate);
    // Makes sure the fade ends after the first block of 100 and before the last two, so the
    // comparison covers samples both inside the fade and past it.
    ASSERT_GT (fade, block);
    ASSERT_LT (fade, block * (blocks - 2));

    // The unfaded sound: a processor that heard silence through its fade first (the chain stays
    // at rest on silence), on the same grid, then the same signal.
    constexpr int rest = 32 * 16;
    ASSERT_GE (rest, fade);
    PluginAudioProcessor unfaded;
    juce::MidiBuffer midi;
    juce::AudioBuffer<double> silence (2, rest);
    // Both first play out their first table's crossfade, then are prepared again.
    for (auto* p : { &processor, &unfaded })
    {
        p->prepareToPlay (sampleRate, blockSize);
        silence.clear();
        p->processBlock (silence, midi);
        // The second prepare sets the fade up again on both processors. Just one of them then gets
        // the silence that uses it up, which leaves the fade as the one difference between them.
        p->prepareToPlay (sampleRate, blockSize);
    }
    silence.clear();
    unfaded.processBlock (silence, midi);

    EXPECT_TRUE (processor.isFadeInPending());
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<double> dry (2, block), out (2, block), expected (2, block);
        fillSine (dry, b * block);
        out.makeCopyOf (dry);
        expected.makeCopyOf (dry);
        processor.processBlock (out, midi);
        unfaded.processBlock (expected, midi);
        // After block b, (b + 1) * 100 samples have been played, and the fade is pending as long
        // as that is less than its length.
        EXPECT_EQ (processor.isFadeInPending(), (b + 1) * block < fade) << b;

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                const int n = b * block + i;
                // The weight starts at 0, so the very first sample is purely dry, and grows by 1 /
                // fade a sample until it stays at 1, where the output must equal the unfaded
                // sound.
                const double w = std::min (1.0, (double) n / fade);
                ASSERT_NEAR (out.getSample (c, i), (1.0 - w) * dry.getSample (c, i) + w * expected.getSample (c, i), 1e-12)
                    << c << " " << n;
            }
    }

    processor.prepareToPlay (sampleRate, blockSize);
    EXPECT_TRUE (processor.isFadeInPending());
}

TEST_F (PreparedProcessor, ABlockLongerThanPreparedIsProcessedInPreparedPieces)
{
    PluginAudioProcessor reference;
    reference.prepareToPlay (sampleRate, blockSize);
    BlockRunner<double> pieces (reference, blockSize);
    makeLfo (processor, 1, sine, 5.0f);
    makeLfo (reference, 1, sine, 5.0f);
    setRaw (processor, "modDepth_slot1_outputGain", 0.1f);
    setRaw (reference, "modDepth_slot1_outputGain", 0.1f);

    // The buffer has 4 * 256 + 3 = 1027 samples, so splitting it gives four full pieces and one of
    // just 3. The reference gets the same pieces as separate blocks.
    BlockRunner<double> longBlocks (processor, blockSize * 4 + 3);
    auto& out = longBlocks.next();
    juce::AudioBuffer<double> expected (2, blockSize * 4 + 3);
    for (int piece = 0; piece < 4; ++piece)
    {
        auto& block = pieces.next();
        for (int c = 0; c < 2; ++c)
            expected.copyFrom (c, piece * blockSize, block, c, 0, blockSize);
    }
    juce::AudioBuffer<double> tail (2, 3);
    // Starts at sample 1024, where the four full blocks ended, so the reference's input goes on
    // without a jump.
    fillSine (tail, blockSize * 4);
    juce::MidiBuffer midi;
    reference.processBlock (tail, midi);
    for (int c = 0; c < 2; ++c)
        expected.copyFrom (c, blockSize * 4, tail, c, 0, 3);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), expected.getSample (c, i)) << c << " " << i;
}

TEST_F (PreparedProcessor, NonFiniteInputDoesNotPoisonLaterBlocks)
{
    runner.run (2);
    juce::MidiBuffer midi;
    for (const double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity() })
    {
        juce::AudioBuffer<double> poisoned (2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                poisoned.setSample (c, i, i % 3 == 0 ? bad : 0.5);
        processor.processBlock (poisoned, midi);
        EXPECT_TRUE (allFinite (poisoned));
        // The blocks after the bad one get ordinary input, so a value that is not finite here
        // would have to come from state kept inside the processor.
        EXPECT_TRUE (allFinite (runner.run (3)));
    }

    // The second round takes the float path with hysteresis switched on, and puts a single NaN in
    // one channel only.
    processor.settings.hysteresis = true;
    juce::AudioBuffer<float> poisoned (2, blockSize);
    poisoned.clear();
    poisoned.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    processor.processBlock (poisoned, midi);
    EXPECT_TRUE (allFinite (poisoned));
    EXPECT_TRUE (allFinite (runner.run (3)));
}

TEST_F (PreparedProcessor, SinglePrecisionMatchesDoubleWithinFloatResolution)
{
    PluginAudioProcessor twin;
    twin.prepareToPlay (sampleRate, blockSize);
    BlockRunner<float> floats (twin, blockSize);
    for (int block = 0; block < 6; ++block)
    {
        auto& d = runner.next();
        auto& f = floats.next();
        // Both processors run the same blocks from the same start, so the difference that remains
        // comes from the float samples at the input and output. The tolerance of 0.00001 leaves
        // room above float's own rounding, which is near 0.0000001 for values around 1.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_NEAR (f.getSample (c, i), d.getSample (c, i), 1e-5) << block << " " << i;
    }
}

//==============================================================================
TEST (PluginAudioProcessorSidechain, EnvelopeListensToTheSidechainBusWhenAsked)
{
    PluginAudioProcessor processor;
    auto layout = processor.getBusesLayout();
    // The layout is changed before prepareToPlay so that the processor is prepared with the
    // sidechain's channels already in place.
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::stereo();
    ASSERT_TRUE (processor.setBusesLayout (layout));
    processor.prepareToPlay (sampleRate, blockSize);

    setRaw (processor, "slot1_type", 0);
    setRaw (processor, "slot1_env_input", 2); // Sidechain
    setRaw (processor, "slot1_env_attack", 1);

    juce::MidiBuffer midi;
    // Plays 20 blocks, 5120 samples or about 116 ms, which is long against the attack of 1 ms, and
    // returns slot 1's output at the end.
    const auto run = [&] (float mainLevel, float sideLevel)
    {
        for (int block = 0; block < 20; ++block)
        {
            juce::AudioBuffer<float> buffer (4, blockSize); // main L R, sidechain L R
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, (c < 2 ? mainLevel : sideLevel) * (float) std::sin (0.07 * i));
            processor.processBlock (buffer, midi);
        }
        return processor.getModulatorValue (0);
    };

    EXPECT_EQ (run (0.9f, 0.0f), 0.0);      // loud main, silent sidechain
    EXPECT_GT (run (0.0f, 0.9f), 0.3);      // the sidechain drives it
    // The follower holds a pointer to the sidechain while it listens there; after the switch back
    // to the main input below, the pointer must be null again.
    EXPECT_NE (processor.getChain().modulator1->getEnvelope().sidechain, nullptr);

    setRaw (processor, "slot1_env_input", 1); // Main
    EXPECT_GT (run (0.9f, 0.0f), 0.3);
    EXPECT_EQ (processor.getChain().modulator1->getEnvelope().sidechain, nullptr);
}

//==============================================================================
TEST_F (PreparedProcessor, ProcessBlockAllocatesNothing)
{
    if (! test_support::AllocationCounter::isSupported())
        GTEST_SKIP() << "allocator cannot be replaced here";

    // Turns on many of the optional paths at once, so that the count covers them: an LFO, an
    // envelope with its high-pass filter, modulated targets, hysteresis, auto-levelling and surge.
    makeLfo (processor, 1, sine, 2.0f);
    setRaw (processor, "slot2_type", 0);
    setRaw (processor, "slot2_env_input", 2);
    setRaw (processor, "slot2_env_hpfHz", 80);
    setRaw (processor, "modDepth_slot1_morph", 0.5f);
    setRaw (processor, "modDepth_slot2_outputGain", 0.2f);
    processor.settings.hysteresis = true;
    processor.settings.autoNormalize = true;
    processor.settings.overflowMode = OverflowMode::Surge;

    // The runners are built, and some blocks run through each, before counting starts, so what
    // they or the processor allocate on first use is not counted. Between them they cover float,
    // double and blocks longer than prepared.
    BlockRunner<float> floats (processor, blockSize);
    BlockRunner<double> longBlocks (processor, blockSize * 3 + 17);
    runner.run (3);
    floats.run (3);
    longBlocks.run (2);

    {
        test_support::AllocationCounter counter;
        runner.run (10);
        floats.run (10);
        longBlocks.run (3);
        EXPECT_EQ (counter.allocations(), 0u);
    }

    // A factor change from the message thread takes effect on the audio thread without allocating.
    processor.setOversamplingIndex (3);
    {
        test_support::AllocationCounter counter;
        runner.run (4);
        floats.run (4);
        EXPECT_EQ (counter.allocations(), 0u);
    }
    // Shows that the new factor really took effect within the counted blocks; otherwise the zero
    // count would say nothing about changing it.
    EXPECT_EQ (processor.getChain().oversampling->getActiveFactorIndex(), 3);
}

//==============================================================================
// Values the audio thread writes and the editor reads (or the other way round) are atomics that
// never lock, so neither side can see a torn value or wait for the other.
static_assert (dsp_core::audio_pipeline::ModulatorOutput::is_always_lock_free);
static_assert (decltype (dsp_core::AutoLevelState::enabled)::is_always_lock_free);

TEST_F (PreparedProcessor, TheEditorReadsModulatorOutputsWhileTheAudioThreadWritesThem)
{
    makeLfo (processor, 1, sine, 3.0f);
    makeLfo (processor, 2, sine, 7.0f);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // Stands in for the host's audio thread and runs blocks without pausing until told to stop.
    // Its runner is made on that thread and used by nobody else.
    std::thread audio ([&] {
        BlockRunner<double> audioRunner { processor, blockSize };
        while (running.load())
        {
            audioRunner.next();
            blocks.fetch_add (1);
        }
    });

    // As the editor's tick does, while blocks run: every value read is one the slots wrote.
    int reads = 0;
    int outOfRange = 0;
    std::set<double> seen;
    bool normalise = false;
    // Both conditions must be met: 200 blocks are over a second of sound, enough for the 3 Hz LFO
    // to go round several times, and the 20000 reads give the two threads many chances to meet.
    while (blocks.load() < 200 || reads < 20000)
    {
        for (int slot = 0; slot < 2; ++slot)
        {
            const double value = processor.getModulatorValue (slot);
            if (! std::isfinite (value) || value < -1.0 || value > 1.0)
                ++outOfRange;
            seen.insert (value);
        }
        // Flips the setting every 1000 reads; the assignment inside the call keeps the new state
        // for the next flip.
        if (++reads % 1000 == 0)
            processor.setAutoNormalizeEnabled (normalise = ! normalise); // the NORM button, meanwhile
        if (reads % 100 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1); // the editor's loop runs too
    }
    // The thread must be stopped and joined before the test returns, as it uses the fixture's
    // processor and these local atomics.
    running.store (false);
    audio.join();

    EXPECT_EQ (outOfRange, 0);
    // A slot stuck at one value would also stay in range, so several different values must have
    // been read for the check above to mean something.
    EXPECT_GT (seen.size(), 10u) << "the reads saw the outputs move";
}
