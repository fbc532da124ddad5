#include "dsp_core/RealtimeAsyncDelivery.h"
#include <gtest/gtest.h>

#include "NestedStateBlock.h"
#include "PresetLoadTestSupport.h"
#include "ProcessorTestHelpers.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/PluginStateSerializer.h"
#include "service/LeftBehindThreads.h"
#include "service/PresetFileLimits.h"
#include "service/PresetLoadFailure.h"
#include "support/AllocationCounter.h"
#include "support/HeldFileOpen.h"
#include "support/HostilePaths.h"
#include "support/RescuedWork.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace processor_state_test_cases {

namespace
{
using namespace processor_test;
namespace serializer = plugin_core::PluginStateSerializer;

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::MemoryBlock save (PluginAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (PluginAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

plugin_core::StateTrees treesOf (const juce::MemoryBlock& block)
{
    return serializer::readBlock (block.getData(), block.getSize());
}

// Four trees of the right types, and nothing after them.
::testing::AssertionResult isCompleteState (const juce::MemoryBlock& block)
{
    const auto trees = treesOf (block);
    if (! trees.parameters.isValid() || ! trees.settings.isValid() || ! trees.laneMixer.hasType ("LaneMixer")
        || ! trees.mappings.isValid())
        return ::testing::AssertionFailure() << "not four trees";

    juce::MemoryBlock rewritten;
    serializer::appendTrees (rewritten, trees);
    if (rewritten != block)
        return ::testing::AssertionFailure() << "bytes beyond the four trees";

    if (trees.parameters.getNumChildren() != 42)
        return ::testing::AssertionFailure() << trees.parameters.getNumChildren() << " parameters";
    return ::testing::AssertionSuccess();
}

AutomationSlot& slot (PluginAudioProcessor& p, AutomationSlot::Kind kind, int index)
{
    return *p.getAutomationSlots().slot (kind, index);
}

// A processor moved away from its defaults in every part the state holds.
void changeEverything (PluginAudioProcessor& p)
{
    setRaw (p, "inputGain", 7.25f);
    setRaw (p, "dry_wet_mix", 63.0f);
    setRaw (p, "morph", 0.4f);
    setRaw (p, "slot1_env_attack", 321.0f);
    setRaw (p, "slot2_lfo_div", 5.0f);
    setRaw (p, "modDepth_slot2_coercivity", -0.3f);
    p.setOversamplingIndex (2);
    p.setDCBlockingEnabled (false);
    p.setOverflowMode (OverflowMode::Mirror);
    p.setHysteresisEnabled (true);
    p.setAutoNormalizeEnabled (true);
    p.controller->removeLane (2);
    p.controller->setLaneAmplitude (3, 0.75);
    p.controller->setLaneBlendDepth (1, -0.5);
    p.setMixerMode (dsp_core::LaneMixer::Series);
    p.editingMode = 3;
    p.controller->setPresetSourcePath ("/presets/curve.tfunc");
    p.setPresetInForce ("/presets/curve.tfunc"); // a curve preset as the whole transfer function
    // Amount slot 40 driving lane 0 (whose id stays 0) in place of slot 0.
    auto& mixer = p.transferFunction->laneMixer;
    slot (p, AutomationSlot::Amount, 0).unbind();
    slot (p, AutomationSlot::Amount, 40).bind (mixer.lanes[0], "Lane 00 Amount", &mixer, p.transferFunction->getRenderer());
}

double seconds (const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

//==============================================================================
TEST (ProcessorState, IsFourTreesWithTheSettingsAndLaneAdditions)
{
    PluginAudioProcessor processor;
    processor.setOverflowMode (OverflowMode::Surge);
    const auto block = save (processor);
    ASSERT_TRUE (isCompleteState (block));

    const auto trees = treesOf (block);
    EXPECT_EQ (trees.parameters.getType().toString(), "PARAMETERS");
    EXPECT_EQ (trees.settings.getType().toString(), "PluginSettings");
    EXPECT_EQ (trees.laneMixer.getType().toString(), "LaneMixer");
    EXPECT_EQ (trees.mappings.getType().toString(), "AutomationMappings");
    EXPECT_EQ ((int) trees.settings["overflowMode"], 4);
    EXPECT_EQ ((int) trees.laneMixer["editingMode"], 1);
    EXPECT_TRUE (trees.laneMixer.hasProperty ("currentPresetPath"));
    EXPECT_EQ (trees.mappings.getNumChildren(), 40); // ten lanes in four groups

    // The writer appends to what the block holds.
    juce::MemoryBlock appended ("xyz", 3);
    processor.getStateInformation (appended);
    EXPECT_EQ (appended.getSize(), block.getSize() + 3);
}

TEST (ProcessorState, RoundTripsIntoAFreshInstanceByteForByte)
{
    PluginAudioProcessor original;
    changeEverything (original);
    const auto saved = save (original);
    ASSERT_TRUE (isCompleteState (saved));

    PluginAudioProcessor fresh;
    restore (fresh, saved);
    EXPECT_EQ (save (fresh), saved);

    EXPECT_FLOAT_EQ (raw (fresh, "inputGain"), 7.25f);
    EXPECT_FLOAT_EQ (raw (fresh, "slot1_env_attack"), 321.0f);
    EXPECT_EQ (fresh.settings.oversampling.get(), 2);
    EXPECT_FALSE (fresh.settings.dcBlocking.get());
    EXPECT_EQ (fresh.settings.overflowMode.get(), OverflowMode::Mirror);
    EXPECT_TRUE (fresh.settings.hysteresis.get());
    EXPECT_TRUE (fresh.settings.autoNormalize.get());
    EXPECT_TRUE (fresh.getAutoLevelState().enabled);
    EXPECT_EQ (fresh.getLatencySamples(), original.getLatencySamples());
    EXPECT_EQ (fresh.transferFunction->laneMixer.extrapolationMode, static_cast<int> (dsp_core::ExtrapolationMode::Mirror));

    const auto& lanes = fresh.transferFunction->laneMixer;
    EXPECT_EQ (lanes.numLanes, 9);
    EXPECT_EQ (lanes.mixerMode, dsp_core::LaneMixer::Series);
    EXPECT_DOUBLE_EQ (lanes.lanes[3].amplitude.load(), 0.75);
    EXPECT_EQ (fresh.editingMode, 3);
    EXPECT_EQ (fresh.currentPresetPath, "/presets/curve.tfunc");
    EXPECT_EQ (fresh.controller->getPresetSourcePath(), "/presets/curve.tfunc");

    EXPECT_EQ (slot (fresh, AutomationSlot::Amount, 40).getLane(), &lanes.lanes[0]);
    EXPECT_FALSE (slot (fresh, AutomationSlot::Amount, 0).isBound());
    EXPECT_EQ (slot (fresh, AutomationSlot::Amount, 3).getLane(), &lanes.lanes[2]); // followed lane id 3
}

TEST (ProcessorState, ARestoreRecordsNoUndoStepAndTellsTheEditorBeforeReturning)
{
    PluginAudioProcessor original;
    changeEverything (original);
    const auto saved = save (original);

    PluginAudioProcessor fresh;
    int presetLoaded = 0;
    std::vector<dsp_core::LaneMixer::MixerMode> modes;
    fresh.onPresetLoaded = [&] { ++presetLoaded; };
    fresh.onMixerModeChanged = [&] (dsp_core::LaneMixer::MixerMode mode) { modes.push_back (mode); };

    restore (fresh, saved);
    EXPECT_EQ (presetLoaded, 1);
    EXPECT_EQ (modes, std::vector<dsp_core::LaneMixer::MixerMode> { dsp_core::LaneMixer::Series });
    EXPECT_FALSE (fresh.undoCoordinator->getUndoManager().canUndo());
    pump (20);
    EXPECT_FALSE (fresh.undoCoordinator->getUndoManager().canUndo());
}

TEST (ProcessorState, FromAnotherThreadParametersComeAtOnceAndLanesOnTheMessageThread)
{
    PluginAudioProcessor original;
    changeEverything (original);
    const auto saved = save (original);

    PluginAudioProcessor fresh;
    std::atomic<bool> toldOnMessageThread { false };
    int presetLoaded = 0;
    fresh.onPresetLoaded = [&]
    {
        ++presetLoaded;
        toldOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    };

    std::thread host ([&] { restore (fresh, saved); });
    host.join();

    EXPECT_FLOAT_EQ (raw (fresh, "inputGain"), 7.25f);
    EXPECT_EQ (fresh.settings.oversampling.get(), 2);
    EXPECT_EQ (fresh.transferFunction->laneMixer.numLanes, 10); // not yet
    EXPECT_EQ (presetLoaded, 0);

    pump (50);
    EXPECT_EQ (fresh.transferFunction->laneMixer.numLanes, 9);
    EXPECT_EQ (fresh.transferFunction->laneMixer.extrapolationMode, static_cast<int> (dsp_core::ExtrapolationMode::Mirror));
    EXPECT_EQ (fresh.editingMode, 3);
    EXPECT_EQ (presetLoaded, 1);
    EXPECT_TRUE (toldOnMessageThread);
    EXPECT_EQ (save (fresh), saved);
}

TEST (ProcessorState, APostedRestoreForADestroyedProcessorDoesNothing)
{
    PluginAudioProcessor original;
    changeEverything (original);
    const auto saved = save (original);

    auto doomed = std::make_unique<PluginAudioProcessor>();
    std::thread host ([&] { restore (*doomed, saved); });
    host.join();
    doomed.reset();
    pump (30); // the posted work finds no processor
    SUCCEED();
}

TEST (ProcessorState, ABlockOfOnlyParametersAndSettingsLeavesLanesAndBindings)
{
    PluginAudioProcessor source;
    setRaw (source, "morph", 0.7f);
    source.setOversamplingIndex (1);
    const auto trees = treesOf (save (source));
    juce::MemoryBlock twoTrees;
    serializer::appendTrees (twoTrees, { trees.parameters, trees.settings, {}, {} });

    PluginAudioProcessor target;
    target.controller->removeLane (0);
    target.editingMode = 2;
    int presetLoaded = 0;
    target.onPresetLoaded = [&] { ++presetLoaded; };
    restore (target, twoTrees);

    EXPECT_FLOAT_EQ (raw (target, "morph"), 0.7f);
    EXPECT_EQ (target.settings.oversampling.get(), 1);
    EXPECT_EQ (target.transferFunction->laneMixer.numLanes, 9);
    EXPECT_EQ (target.editingMode, 2);
    EXPECT_EQ (presetLoaded, 0);
}

TEST (ProcessorState, SettingsFromOlderOrOddStatesAreReadSafely)
{
    struct Case
    {
        const char* what;
        juce::ValueTree settings;
        int oversampling;
        OverflowMode overflow;
        bool softClip;
    };
    const auto settingsTree = [] (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        juce::ValueTree t ("PluginSettings");
        for (const auto& [key, value] : properties)
            t.setProperty (key, value, nullptr);
        return t;
    };
    const Case cases[] = {
        { "older soft clipping off", settingsTree ({ { "softClipping", false } }), 0, OverflowMode::Hard, false },
        { "neither key: soft", settingsTree ({}), 0, OverflowMode::Soft, true },
        { "oversampling 9 gives 4", settingsTree ({ { "oversampling", 9 }, { "overflowMode", 0 } }), 4, OverflowMode::Hard, false },
        { "oversampling -1 gives 0", settingsTree ({ { "oversampling", -1 }, { "overflowMode", 1 } }), 0, OverflowMode::Soft, true },
    };
    for (const auto& c : cases)
    {
        PluginAudioProcessor source;
        auto trees = treesOf (save (source));
        trees.settings = c.settings;
        juce::MemoryBlock block;
        serializer::appendTrees (block, trees);

        PluginAudioProcessor target;
        restore (target, block);
        EXPECT_EQ (target.settings.oversampling.get(), c.oversampling) << c.what;
        EXPECT_EQ (target.settings.overflowMode.get(), c.overflow) << c.what;
        EXPECT_EQ (target.transferFunction->laneMixer.softClipEnabled, c.softClip) << c.what;

        PluginAudioProcessor reference;
        reference.setOversamplingIndex (c.oversampling);
        EXPECT_EQ (target.getLatencySamples(), reference.getLatencySamples()) << c.what;
    }
}

TEST (ProcessorState, MappingsNamingNoLaneLeaveLanesToFreeSlots)
{
    PluginAudioProcessor source;
    auto trees = treesOf (save (source));
    juce::ValueTree mappings ("AutomationMappings");
    for (const auto& [index, laneId] : { std::pair { 100, 1 }, std::pair { 5, 777 }, std::pair { 7, 2 } })
    {
        juce::ValueTree entry ("Slot");
        entry.setProperty ("index", index, nullptr);
        entry.setProperty ("laneId", laneId, nullptr);
        mappings.appendChild (entry, nullptr);
    }
    trees.mappings = mappings;
    juce::MemoryBlock block;
    serializer::appendTrees (block, trees);

    struct HostDisplay final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override { updates += details.parameterInfoChanged ? 1 : 0; }
        int updates = 0;
    } host;

    PluginAudioProcessor target;
    target.addListener (&host);
    restore (target, block);
    EXPECT_EQ (host.updates, 0); // the host re-reads the names later, never inside the restore
    pump (10);
    EXPECT_EQ (host.updates, 1);
    target.removeListener (&host);

    const auto& lanes = target.transferFunction->laneMixer.lanes;
    EXPECT_EQ (slot (target, AutomationSlot::Amount, 7).getLane(), &lanes[2]);
    EXPECT_EQ (slot (target, AutomationSlot::Amount, 0).getLane(), &lanes[0]);
    EXPECT_EQ (slot (target, AutomationSlot::Amount, 1).getLane(), &lanes[1]);
    EXPECT_EQ (slot (target, AutomationSlot::Amount, 2).getLane(), &lanes[3]);
    EXPECT_EQ (slot (target, AutomationSlot::Amount, 5).getLane(), &lanes[6]);
    EXPECT_EQ (slot (target, AutomationSlot::Amount, 5).getName (100), "Lane 06 Amount");
    EXPECT_FALSE (slot (target, AutomationSlot::Amount, 10).isBound());
}

//==============================================================================
namespace
{
juce::MemoryBlock hugeCountBlob (const juce::MemoryBlock& valid)
{
    // A valid first tree, then a settings tree that claims two billion properties.
    const auto trees = serializer::readBlock (valid.getData(), valid.getSize());
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    trees.parameters.writeToStream (out);
    out << "PluginSettings";
    out.writeByte (0);
    out.writeCompressedInt (std::numeric_limits<int>::max());
    for (int i = 0; i < 1000; ++i)
        out << "oversampling";
    out.flush();
    return block;
}

// Nearly as many small trees as the reader lets through, each where a restore has to look at
// it: parameters, lanes and slot mappings.
juce::MemoryBlock crowdedBlob()
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    const auto writeCrowd = [&] (const char* type, const char* childType, bool withSlotProperties)
    {
        const int children = withSlotProperties ? 9900 : (juce::String (type) == "LaneMixer" ? 199000 : 19900);
        out << type;
        out.writeByte (0);
        out.writeCompressedInt (0);
        out.writeCompressedInt (children);
        for (int i = 0; i < children; ++i)
        {
            out << childType;
            out.writeByte (0);
            out.writeCompressedInt (withSlotProperties ? 1 : 0);
            if (withSlotProperties)
            {
                out << "index";
                out.writeByte (0);
                out.writeCompressedInt (5);
                out.writeByte (1); // int
                out.writeInt (i % 100);
            }
            out.writeCompressedInt (0);
        }
    };
    writeCrowd ("PARAMETERS", "PARAM", false);
    out << "PluginSettings";
    out.writeByte (0);
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);
    writeCrowd ("LaneMixer", "Lane", false);
    writeCrowd ("AutomationMappings", "Slot", true);
    out.flush();
    return block;
}

// A processor, prepared, that must keep producing finite audio and writing whole states.
struct HostileStateFixture : ::testing::Test
{
    void SetUp() override { processor.prepareToPlay (48000.0, 256); }

    void expectStillHealthy (const char* what)
    {
        pump (5);
        auto& out = runner.run (4);
        EXPECT_TRUE (allFinite (out)) << what;
        EXPECT_TRUE (isCompleteState (save (processor))) << what;
    }

    PluginAudioProcessor processor;
    BlockRunner<float> runner { processor, 256 };
};
} // namespace

TEST_F (HostileStateFixture, EmptyGarbageAndForeignBlobsChangeNothing)
{
    setRaw (processor, "morph", 0.3f);
    const auto before = save (processor);

    juce::ValueTree foreign ("PluginSettings");
    foreign.setProperty ("oversampling", 3, nullptr);
    juce::MemoryBlock foreignFirst;
    {
        juce::MemoryOutputStream out (foreignFirst, false);
        foreign.writeToStream (out);
        foreign.writeToStream (out);
    }

    const std::vector<std::pair<const char*, juce::MemoryBlock>> blobs {
        { "empty", juce::MemoryBlock() },
        { "garbage", juce::MemoryBlock ("\x07\x01\xff not a state at all", 23) },
        { "foreign first tree", foreignFirst },
    };
    for (const auto& [what, blob] : blobs)
    {
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        processor.setStateInformation (nullptr, 0);
        EXPECT_EQ (save (processor), before) << what;
        expectStillHealthy (what);
    }
}

// Lanes that cannot get their memory refuse the whole state, as a damaged block is refused: the
// parameters, settings and lanes stay as they were, whichever thread restores.
TEST_F (HostileStateFixture, AStateWhoseLanesCannotGetTheirMemoryChangesNothing)
{
    if (! test_support::AllocationCounter::isSupported())
        GTEST_SKIP() << "the allocator cannot be replaced in this build";

    // Ten harmonic lanes carry no samples: the block is small, only its lanes need much memory.
    PluginAudioProcessor other;
    setRaw (other, "morph", 0.8f);
    setRaw (other, "inputGain", 3.0f);
    other.setOversamplingIndex (1);
    const auto state = save (other);

    for (const bool fromHostThread : { false, true })
    {
        SCOPED_TRACE (fromHostThread ? "host thread" : "message thread");
        setRaw (processor, "morph", 0.3f);
        processor.transferFunction->laneMixer.setLaneAmplitude (2, 0.7);
        pump (5);
        const auto before = save (processor);

        std::size_t refused = 0;
        {
            const test_support::AllocationFailure failure (dsp_core::LaneMixer::tableSize * sizeof (double));
            if (fromHostThread)
                std::thread ([&] { restore (processor, state); }).join();
            else
                restore (processor, state);
            refused = failure.failedAllocations();
        }

        EXPECT_GT (refused, 0u);
        pump (20);
        EXPECT_EQ (save (processor), before);
        expectStillHealthy ("after the refused restore");
    }
}

TEST_F (HostileStateFixture, HostileBlobsAreRefusedQuicklyAndHarmlessly)
{
    PluginAudioProcessor source;
    changeEverything (source);
    const auto valid = save (source);

    std::vector<std::pair<juce::String, juce::MemoryBlock>> blobs {
        { "deep nesting", plugin_test::deeplyNestedStateBlock (100000) },
        { "huge counts", hugeCountBlob (valid) },
    };
    for (size_t cut : { (size_t) 1, (size_t) 10, valid.getSize() / 3, valid.getSize() / 2, valid.getSize() - 1 })
        blobs.push_back ({ "truncated at " + juce::String ((int) cut), juce::MemoryBlock (valid.getData(), cut) });

    std::mt19937 random (5);
    for (int flips = 0; flips < 40; ++flips)
    {
        auto flipped = valid;
        auto* bytes = static_cast<unsigned char*> (flipped.getData());
        const auto at = random() % flipped.getSize();
        bytes[at] = static_cast<unsigned char> (bytes[at] ^ (1u << (random() % 8)));
        blobs.push_back ({ "bit flip at " + juce::String ((int) at), flipped });
    }

    for (const auto& [what, blob] : blobs)
    {
        const double took = seconds ([&] { processor.setStateInformation (blob.getData(), (int) blob.getSize()); });
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
        // A hang guard, not a speed target: instrumented builds run many times slower.
        EXPECT_LT (took, 1.0) << what;
#else
        juce::ignoreUnused (took);
#endif
        expectStillHealthy (what.toRawUTF8());
    }
}

//==============================================================================
TEST_F (HostileStateFixture, TheLargestBlockTheReaderAcceptsIsAppliedHarmlessly)
{
    // Its cost is measured by the state benchmark; here it has to leave a working instance.
    const auto crowded = crowdedBlob();
    processor.setStateInformation (crowded.getData(), (int) crowded.getSize());
    expectStillHealthy ("crowded");
}

//==============================================================================
TEST (ProcessorState, SavingFromAHostThreadWhileTheEditorEditsLanesGivesWholeCopies)
{
    PluginAudioProcessor processor;
    std::atomic<bool> done { false };
    std::vector<juce::MemoryBlock> saved;

    auto host = std::async (std::launch::async, [&]
    {
        for (int i = 0; i < 30; ++i)
            saved.push_back (save (processor));
        done = true;
    });

    // The message thread edits lanes between its messages, as the editor does.
    auto& editor = *processor.controller;
    int step = 0;
    while (! done)
    {
        if (step % 2 == 0)
            editor.addLane (-1);
        else
            editor.removeLane (0);
        editor.setLaneAmplitude (0, 0.01 * (step % 100));
        ++step;
        pump (1);
    }
    host.get();

    ASSERT_EQ (saved.size(), 30u);
    for (const auto& block : saved)
    {
        ASSERT_TRUE (isCompleteState (block));
        const auto lanes = treesOf (block).laneMixer;
        int laneChildren = 0;
        for (const auto& child : lanes)
            laneChildren += child.hasType ("Lane") ? 1 : 0;
        EXPECT_EQ ((int) lanes["numLanes"], laneChildren);

        // Every binding names a lane of the same copy.
        const auto mappings = treesOf (block).mappings;
        EXPECT_EQ (mappings.getNumChildren(), 4 * laneChildren);
    }
}

//==============================================================================
TEST (ProcessorState, AutomatingASlotChangesTheSoundOnTheNextBlock)
{
    PluginAudioProcessor automated, plain;
    for (auto* p : { &automated, &plain })
        p->prepareToPlay (48000.0, 512);
    BlockRunner<double> a (automated, 512), b (plain, 512);
    a.run (3);
    b.run (3);

    slot (automated, AutomationSlot::Amount, 1).setValue (1.0f); // the third harmonic joins in
    EXPECT_DOUBLE_EQ (automated.transferFunction->laneMixer.lanes[1].amplitude.load(), 1.0);
    pump (5); // the renderer runs on the message thread

    const auto& outA = a.next();
    const auto& outB = b.next();
    double difference = 0.0;
    for (int i = 0; i < outA.getNumSamples(); ++i)
        difference = std::max (difference, std::abs (outA.getSample (0, i) - outB.getSample (0, i)));
    EXPECT_GT (difference, 0.01);
}

//==============================================================================
// Host threads never wait for the message thread: these run while it is blocked (joining them).
namespace
{
template <typename Work>
auto onHostThreadWhileTheMessageThreadWaits (Work work)
{
    auto result = std::async (std::launch::async, work);
    return result.get(); // the message thread dispatches nothing meanwhile
}

int amountInSave (const juce::MemoryBlock& block, int laneIndex)
{
    for (const auto& lane : treesOf (block).laneMixer)
        if (lane.hasType ("Lane") && (int) lane["index"] == laneIndex)
            return juce::roundToInt (100.0 * (double) lane["amplitude"]);
    return -1;
}
} // namespace

// A preview plays without a file to read its credit from again: the state keeps its name and
// credit, and a restore from the message thread or from a host thread shows both as before. Once
// the preset in force has a file, the credit is the file's again and the state keeps none.
// The state as a version that did not keep a file's credit saved it: the file is read for it.
juce::MemoryBlock asAnOlderVersionSavedIt (const juce::MemoryBlock& state)
{
    auto trees = treesOf (state);
    if (trees.laneMixer.hasProperty ("currentPresetCreditKept"))
        for (const auto* key : { "currentPresetCreditKept", "currentPresetArtist", "currentPresetDescription" })
            trees.laneMixer.removeProperty (key, nullptr);
    juce::MemoryBlock older;
    serializer::appendTrees (older, trees);
    return older;
}

/** Every open the preset file reader makes while in force, with the paths opened for reading. */
struct RecordedOpens
{
    static std::mutex& lock() { static std::mutex m; return m; }
    static std::vector<std::string>& reading() { static std::vector<std::string> paths; return paths; }

    static int open (const char* path, int flags)
    {
        if ((flags & O_PATH) == 0)
        {
            const std::lock_guard<std::mutex> guard (lock());
            reading().push_back (path);
        }
        return ::open (path, flags);
    }

    static std::vector<std::string> forReading()
    {
        const std::lock_guard<std::mutex> guard (lock());
        return reading();
    }

    struct Scope
    {
        Scope() { const std::lock_guard<std::mutex> guard (lock()); reading().clear(); }
        Service::ScopedOpenReplacement replacement { &RecordedOpens::open };
    };
};

bool pumpUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000 && ! condition(); ++i)
        pump (10);
    return condition();
}

// A state whose preset in force is a pipe, a device, a link to one, a link loop or a folder named
// like a preset: the restore returns without opening it for reading and restores all the rest.
TEST (ProcessorState, APresetInForceThatIsNoRegularFileIsNotReadAndTheRestRestores)
{
    preset_load_test::IsolatedPlace place;
    const halvo_test::HostilePaths plugins (place.file ("Presets"), ".plvpreset");
    const halvo_test::HostilePaths curves (place.file ("Curves"), ".tfunc");
    auto paths = plugins.all();
    for (const auto& path : curves.inFolder())
        paths.push_back (path);

    PluginAudioProcessor original, restored;
    changeEverything (original);
    for (const bool creditKept : { false, true })
    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.file.getFullPathName() + (creditKept ? " (credit kept)" : " (an older state)"));
        original.setPresetInForce (path.file.getFullPathName());
        auto saved = save (original);
        if (! creditKept)
            saved = asAnOlderVersionSavedIt (saved);

        const RecordedOpens::Scope recording;
        EXPECT_TRUE (halvo_test::HostilePaths::returnsUnaided ({ &plugins, &curves }, [&] { restore (restored, saved); }))
            << "the restore waited on a pipe";
        EXPECT_EQ (restored.currentPresetPath, path.file.getFullPathName());
        EXPECT_TRUE (restored.pluginPresets->currentArtist.isEmpty());

        // Once the path has answered, the refusal is there to be told, with its reason.
        ASSERT_TRUE (pumpUntil ([&] { return ! restored.pluginPresets->currentFileUnanswered; }));
        ASSERT_TRUE (restored.refusalOfPresetInForce().has_value());
        EXPECT_EQ (*restored.refusalOfPresetInForce(), Service::whyPresetFileFailed (path.file));
        EXPECT_NE (*restored.refusalOfPresetInForce(), Service::PresetLoadFailure::missing);
        EXPECT_EQ (RecordedOpens::forReading(), std::vector<std::string> {}) << "opened for reading";
        EXPECT_FLOAT_EQ (raw (restored, "inputGain"), 7.25f);
        EXPECT_EQ (restored.settings.overflowMode.get(), OverflowMode::Mirror);
        EXPECT_EQ (restored.transferFunction->laneMixer.numLanes, 9);
        EXPECT_EQ (restored.transferFunction->laneMixer.mixerMode, dsp_core::LaneMixer::Series);
        EXPECT_EQ (restored.editingMode, 3);
        EXPECT_EQ (slot (restored, AutomationSlot::Amount, 40).getLane(), &restored.transferFunction->laneMixer.lanes[0]);
    }
}

TEST (ProcessorState, APreviewKeepsItsNameAndCreditThroughARestore)
{
    PluginAudioProcessor source;
    juce::MemoryBlock preset;
    source.savePluginPreset (preset);
    ASSERT_TRUE (source.loadPluginPreset (preset.getData(), (int) preset.getSize(), {}, "Crunch Box", { "tester", "gritty" }, "crunch"));
    const auto saved = save (source);

    struct Case
    {
        const char* what;
        std::function<void (PluginAudioProcessor&)> restoreInto;
    };
    const Case cases[] = {
        { "on the message thread", [&] (PluginAudioProcessor& p) { restore (p, saved); } },
        { "from a host thread", [&] (PluginAudioProcessor& p) {
              onHostThreadWhileTheMessageThreadWaits ([&] { restore (p, saved); return 0; });
              pump (20);
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PluginAudioProcessor restarted;
        c.restoreInto (restarted);
        EXPECT_EQ (restarted.pluginPresets->unsavedName, "Crunch Box");
        EXPECT_EQ (restarted.pluginPresets->currentArtist, "tester");
        EXPECT_EQ (restarted.pluginPresets->currentDescription, "gritty");
        EXPECT_EQ (save (restarted), saved) << "saved again as it was restored";
    }

    source.setPresetInForce ("/presets/gone.plvpreset");
    const auto withFile = treesOf (save (source)).laneMixer;
    EXPECT_FALSE (withFile.hasProperty ("currentPresetName"));
}

//==============================================================================
// The preset file a restored state names may lie on a file system that does not answer: its
// credit is read off the message thread. Here the open of that one file is held until the test
// lets it go.
namespace
{
// Every credit read (the processor's own, and those left behind) has ended and what it posted
// has been dispatched.
void settleCreditReads (const PluginAudioProcessor* processor = nullptr)
{
    if (processor != nullptr)
        for (int i = 0; i < 10000 && processor->getPresetCreditReader().isReading(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (processor == nullptr || ! processor->getPresetCreditReader().isReading()) << "a credit read never ended";
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000)) << "a credit read never ended";
    auto dispatched = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([dispatched] { *dispatched = true; });
    ASSERT_TRUE (pumpUntil ([&] { return dispatched->load(); }));
}

class ProcessorStateHeldFile : public ::testing::Test
{
protected:
    preset_load_test::IsolatedPlace place;
    const juce::File plugin = preset_load_test::writeFile (place.file ("Presets/Held.plvpreset"), pluginPresetCredited ("Ada", "Warm tape"));
    const juce::File other = preset_load_test::writeFile (place.file ("Presets/Other.plvpreset"), pluginPresetCredited ("Bo", "Bright"));
    const juce::File curve = preset_load_test::writeFile (place.file ("Curves/Held.tfunc"), preset_load_test::curveBytes (preset_load_test::curve (2.0)));

    ~ProcessorStateHeldFile() override
    {
        // No reader stays waiting at the gate once the test is over.
        letGo();
        settleCreditReads();
        EXPECT_EQ (Held::instance().passed.load(), Held::instance().opening.load());
    }

    using Held = halvo_test::HeldFileOpen;
    static void hold (const juce::File& file) { Held::hold (file); }
    static void letGo() { Held::letGo(); }
    static bool readIsHeld() { return pumpUntil ([] { return Held::instance().opening.load() > 0; }); }

    // A state whose preset in force is `file`, as a version that did not keep its credit saved it.
    static juce::MemoryBlock stateNaming (const juce::File& file)
    {
        PluginAudioProcessor source;
        source.setPresetInForce (file.getFullPathName());
        return asAnOlderVersionSavedIt (save (source));
    }

    // Runs `work`, letting the held file go if it has not returned after a long while: true when
    // it returned with the file still held.
    static bool returnsWhileTheFileIsHeld (const std::function<void()>& work)
    {
        return halvo_test::returnsUnrescued (work, [] { letGo(); return true; });
    }

    static juce::MemoryBlock pluginPresetCredited (const juce::String& artist, const juce::String& description)
    {
        PluginAudioProcessor maker;
        return Service::PluginPresetSerializer::serialize (maker.transferFunction->laneMixer, maker.parameters.copyState(), maker.settings,
                                                           artist, description, {}).data;
    }

    halvo_test::HeldFileOpen::Scope heldOpens;
};
} // namespace

// The restore returns at once with the file held: the strip shows no credit meanwhile (never the
// previous preset's), a save holds what it always held, and the file's credit comes once the
// file answers, told to the editor. A processor that goes meanwhile does not wait for the file.
TEST_F (ProcessorStateHeldFile, ARestoreShowsItsFilesCreditOnceTheFileAnswersWithoutWaitingForIt)
{
    struct Case
    {
        juce::File file;
        const char* artist;
    };
    for (const auto& c : { Case { plugin, "Ada" }, Case { curve, "Tester" } })
    {
        SCOPED_TRACE (c.file.getFileName());
        hold (c.file);
        const auto saved = stateNaming (c.file);

        PluginAudioProcessor restored;
        restored.pluginPresets->currentArtist = "Previous";
        restored.pluginPresets->currentDescription = "of the preset before";
        int loaded = 0, answered = 0;
        restored.onPresetLoaded = [&] { ++loaded; };
        restored.onPresetFileAnswered = [&] { ++answered; };

        ASSERT_TRUE (returnsWhileTheFileIsHeld ([&] { restore (restored, saved); })) << "the restore waited for the file";
        EXPECT_EQ (loaded, 1);
        EXPECT_EQ (restored.currentPresetPath, c.file.getFullPathName());
        EXPECT_EQ (restored.pluginPresets->currentArtist, "");
        EXPECT_EQ (restored.pluginPresets->currentDescription, "");
        ASSERT_TRUE (readIsHeld());
        EXPECT_EQ (save (restored), saved) << "a save while the file is held";
        pump (20);
        EXPECT_EQ (answered, 0);

        letGo();
        ASSERT_TRUE (pumpUntil ([&] { return answered > 0; }));
        EXPECT_EQ (answered, 1);
        EXPECT_EQ (restored.pluginPresets->currentArtist, c.artist);
        // From now on a save keeps the credit, and a restore of it reads the file no more.
        const auto kept = treesOf (save (restored)).laneMixer;
        EXPECT_EQ (kept["currentPresetArtist"].toString(), c.artist);
        EXPECT_TRUE ((bool) kept["currentPresetCreditKept"]);
        EXPECT_EQ (asAnOlderVersionSavedIt (save (restored)), saved);
        restored.onPresetLoaded = nullptr;
        restored.onPresetFileAnswered = nullptr;
        settleCreditReads();
    }

    hold (plugin);
    auto doomed = std::make_unique<PluginAudioProcessor>();
    restore (*doomed, stateNaming (plugin));
    ASSERT_TRUE (readIsHeld());
    EXPECT_TRUE (returnsWhileTheFileIsHeld ([&] { doomed.reset(); })) << "the processor waited for the file as it went";
    // The read answers to nobody: the fixture lets it go and waits for it.
}

// Whatever sets the preset in force while the restore's read is held keeps its credit when the
// late read comes back.
TEST_F (ProcessorStateHeldFile, ALateReadLeavesTheCreditOfWhatCameSince)
{
    hold (plugin);
    const auto heldState = stateNaming (plugin);
    const auto otherState = stateNaming (other);
    juce::MemoryBlock otherBytes;
    ASSERT_TRUE (other.loadFileAsData (otherBytes));

    struct Case
    {
        const char* what;
        std::function<void (PluginAudioProcessor&)> since;
        const char* artist;
    };
    const Case cases[] = {
        { "another restore", [&] (PluginAudioProcessor& p) { restore (p, otherState); pumpUntil ([&] { return p.pluginPresets->currentArtist == "Bo"; }); }, "Bo" },
        { "a load", [&] (PluginAudioProcessor& p) { p.loadPluginPreset (otherBytes.getData(), (int) otherBytes.getSize(), other, {}); }, "Bo" },
        { "Init", [] (PluginAudioProcessor& p) { p.initializePreset(); }, "" },
        { "an undo", [] (PluginAudioProcessor& p) { p.undoCoordinator->getUndoManager().undo(); }, "Cy" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        hold (plugin);
        PluginAudioProcessor restored;
        // One step to undo, which gives back a preset credited to "Cy".
        ASSERT_TRUE (restored.loadPluginPreset (otherBytes.getData(), (int) otherBytes.getSize(), {}, "First", { "Cy", "before" }, "first"));
        restored.initializePreset();

        ASSERT_TRUE (returnsWhileTheFileIsHeld ([&] { restore (restored, heldState); })) << "the restore waited for the file";
        ASSERT_TRUE (readIsHeld());
        c.since (restored);
        EXPECT_EQ (restored.pluginPresets->currentArtist, c.artist);

        letGo();
        settleCreditReads (&restored);
        EXPECT_EQ (restored.pluginPresets->currentArtist, c.artist) << "the late read overwrote it";
    }
}

// A file system that does not answer holds one look at the path, however often restores name it
// (from one instance or several): none of them starts another, none waits for the one held.
TEST_F (ProcessorStateHeldFile, RestoresNamingAHeldFileShareTheOneLookStillWaiting)
{
    hold (plugin);
    const auto held = stateNaming (plugin);
    const auto keptCredit = [&] {
        PluginAudioProcessor source;
        source.setPresetInForce (plugin.getFullPathName());
        return save (source); // a credit kept (empty): the look is at the kind alone
    }();

    PluginAudioProcessor first, second;
    for (int i = 0; i < 20; ++i)
        for (auto* restored : { &first, &second })
            ASSERT_TRUE (returnsWhileTheFileIsHeld ([&] { restore (*restored, i % 2 == 0 ? held : keptCredit); }))
                << "restore " << i << " waited for the file";
    ASSERT_TRUE (readIsHeld());
    pump (50);
    EXPECT_EQ (Held::instance().opening.load(), 1) << "the held path was looked at again";
    EXPECT_EQ (plugin_core::PresetCreditReader::looksInFlight(), 1);

    // Other paths, each held or not, take no more than the bound allows at once.
    std::vector<std::unique_ptr<PluginAudioProcessor>> others;
    for (int i = 0; i < 3 * plugin_core::PresetCreditReader::maxLooksInFlight; ++i)
    {
        others.push_back (std::make_unique<PluginAudioProcessor>());
        restore (*others.back(), stateNaming (place.file ("Elsewhere/" + juce::String (i) + ".plvpreset")));
        EXPECT_LE (plugin_core::PresetCreditReader::looksInFlight(), plugin_core::PresetCreditReader::maxLooksInFlight);
    }
    ASSERT_TRUE (pumpUntil ([&] {
        return std::all_of (others.begin(), others.end(), [] (const auto& p) { return ! p->pluginPresets->currentFileUnanswered; });
    })) << "the looks waiting for a turn never had it";

    letGo();
    ASSERT_TRUE (pumpUntil ([&] { return first.pluginPresets->currentArtist == "" && ! first.pluginPresets->currentFileUnanswered; }));
    settleCreditReads (&first);
    EXPECT_EQ (Held::instance().opening.load(), 1) << "the answer of the look held served every restore";
}

// Instances that come and go one after another (a host's project reloaded, tracks duplicated)
// on a path that does not answer share the one look still waiting there: the last instance's
// going forgets no look. On paths of their own each, they never have more looks at once than the
// bound allows in the whole process, however many have come and gone.
TEST_F (ProcessorStateHeldFile, InstancesThatComeAndGoShareTheLooksLeftWaitingWithinOneBound)
{
    using Reader = plugin_core::PresetCreditReader;
    hold (plugin);
    const auto held = stateNaming (plugin);

    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (i);
        auto restored = std::make_unique<PluginAudioProcessor>();
        ASSERT_TRUE (returnsWhileTheFileIsHeld ([&] { restore (*restored, held); })) << "the restore waited for the file";
        ASSERT_TRUE (readIsHeld());
        ASSERT_TRUE (returnsWhileTheFileIsHeld ([&] { restored.reset(); })) << "the instance waited for the file as it went";
        pump (10);
        EXPECT_EQ (Held::instance().opening.load(), 1) << "a later instance looked at the held path again";
        EXPECT_EQ (Reader::looksInFlight(), 1);
    }

    letGo();
    settleCreditReads();

    // Eight presets in a folder that does not answer, each named by its own instance.
    std::vector<juce::MemoryBlock> states;
    const auto mount = place.file ("Mount");
    for (int i = 0; i < 8; ++i)
        states.push_back (stateNaming (preset_load_test::writeFile (mount.getChildFile (juce::String (i) + ".plvpreset"),
                                                                    pluginPresetCredited ("Ada", juce::String (i)))));
    settleCreditReads();
    Held::holdBelow (mount);

    for (size_t i = 0; i < states.size(); ++i)
    {
        SCOPED_TRACE ((int) i);
        auto restored = std::make_unique<PluginAudioProcessor>();
        ASSERT_TRUE (returnsWhileTheFileIsHeld ([&] { restore (*restored, states[i]); })) << "the restore waited for the file";
        pump (10);
        ASSERT_TRUE (returnsWhileTheFileIsHeld ([&] { restored.reset(); })) << "the instance waited for the file as it went";
        EXPECT_LE (Reader::looksInFlight(), Reader::maxLooksInFlight);
    }

    pump (50);
    EXPECT_EQ (Held::instance().opening.load(), Reader::maxLooksInFlight) << "paths looked at at once";
    EXPECT_EQ (Reader::looksInFlight(), Reader::maxLooksInFlight);
    // The fixture lets the held files go and waits for every look.
}

// A state that keeps its file's credit shows it at once, and the file is never opened to be read:
// only what stands at the path is asked, which a file system that does not answer holds alone.
TEST_F (ProcessorStateHeldFile, AStateThatKeepsTheCreditShowsItWithoutReadingTheFile)
{
    PluginAudioProcessor source;
    juce::MemoryBlock bytes;
    ASSERT_TRUE (plugin.loadFileAsData (bytes));
    ASSERT_TRUE (source.loadPluginPreset (bytes.getData(), (int) bytes.getSize(), plugin, {}));
    ASSERT_EQ (source.pluginPresets->currentArtist, "Ada");
    const auto saved = save (source);
    EXPECT_TRUE ((bool) treesOf (saved).laneMixer["currentPresetCreditKept"]);

    hold (plugin);
    PluginAudioProcessor restored;
    int answered = 0;
    restored.onPresetFileAnswered = [&] { ++answered; };
    ASSERT_TRUE (returnsWhileTheFileIsHeld ([&] { restore (restored, saved); })) << "the restore waited for the file";
    EXPECT_EQ (restored.pluginPresets->currentArtist, "Ada");
    EXPECT_EQ (restored.pluginPresets->currentDescription, "Warm tape");
    EXPECT_EQ (save (restored), saved) << "a save while the file is held";

    letGo();
    ASSERT_TRUE (pumpUntil ([&] { return answered > 0; }));
    EXPECT_EQ (Held::instance().forReading.load(), 0) << "the file was opened to be read";
    EXPECT_EQ (restored.pluginPresets->currentArtist, "Ada");
    EXPECT_FALSE (restored.refusalOfPresetInForce().has_value());
    EXPECT_EQ (save (restored), saved);
    restored.onPresetFileAnswered = nullptr;
}

TEST (ProcessorState, AHostThreadSaveHoldsEveryFinishedEditWithoutTheMessageThread)
{
    PluginAudioProcessor processor;
    auto& editor = *processor.controller;

    struct Case
    {
        const char* what;
        std::function<void()> edit;
        std::function<bool (const juce::MemoryBlock&)> holds;
    };
    const Case cases[] = {
        { "a lane added by the editor", [&] { editor.addLane (-1); pump (5); },
          [] (const auto& block) { return (int) treesOf (block).laneMixer["numLanes"] == 11 && treesOf (block).mappings.getNumChildren() == 44; } },
        { "an amount set by the editor", [&] { editor.setLaneAmplitude (3, 0.37); },
          [] (const auto& block) { return amountInSave (block, 3) == 37; } },
        { "an amount set by host automation", [&] { slot (processor, AutomationSlot::Amount, 4).setValue (0.61f); },
          [] (const auto& block) { return amountInSave (block, 4) == 61; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.edit();
        const auto saved = onHostThreadWhileTheMessageThreadWaits ([&] { return save (processor); });
        EXPECT_TRUE (isCompleteState (saved));
        EXPECT_TRUE (c.holds (saved));
    }
}

TEST (ProcessorState, AHostThreadRestoreShowsEverySlotAndSavesTheRestoredLanesBeforeTheMessageThreadRuns)
{
    PluginAudioProcessor source;
    source.controller->addLane (-1);
    pump (5);
    for (int lane = 0; lane < 11; ++lane)
        slot (source, AutomationSlot::Amount, lane).setValue (0.05f * (float) (lane + 1));
    slot (source, AutomationSlot::Mod2Depth, 10).setValue (0.9f);
    const auto block = save (source);

    PluginAudioProcessor target;
    const auto saved = onHostThreadWhileTheMessageThreadWaits ([&] {
        restore (target, block);
        return save (target);
    });

    // Nothing of the restore has run on the message thread yet; the host sees it all the same.
    EXPECT_EQ (target.transferFunction->laneMixer.numLanes, 10);
    for (int lane = 0; lane < 11; ++lane)
        EXPECT_NEAR (slot (target, AutomationSlot::Amount, lane).getValue(), 0.05f * (float) (lane + 1), 1e-6) << lane;
    EXPECT_NEAR (slot (target, AutomationSlot::Mod2Depth, 10).getValue(), 0.9f, 1e-6);
    EXPECT_EQ (slot (target, AutomationSlot::Amount, 10).getName (100), "Lane 10 Amount");
    EXPECT_EQ (treesOf (saved).laneMixer.toXmlString(), treesOf (block).laneMixer.toXmlString());
    EXPECT_EQ (treesOf (saved).mappings.toXmlString(), treesOf (block).mappings.toXmlString());

    // A host write before the message thread's share ran is kept by it.
    slot (target, AutomationSlot::Amount, 2).setValue (0.99f);
    pump (20);
    EXPECT_EQ (target.transferFunction->laneMixer.numLanes, 11);
    EXPECT_DOUBLE_EQ (target.transferFunction->laneMixer.lanes[2].amplitude.load(), (double) 0.99f);
    EXPECT_NEAR (slot (target, AutomationSlot::Mod2Depth, 10).getValue(), 0.9f, 1e-6);
    EXPECT_EQ (slot (target, AutomationSlot::Mod2Depth, 10).getLane(), &target.transferFunction->laneMixer.lanes[10]);
}

// A host-thread restore publishes the trees its lanes lead to; once its message-thread share has
// taken the lanes over, those trees stay published unless something in between made them stale.
// Whatever happened in between, a save from a host thread (the published copy) holds what a save
// on the message thread (built from the live state) holds.
TEST (ProcessorState, AfterAHostThreadRestoreSavesFromEveryThreadHoldTheLiveState)
{
    PluginAudioProcessor source;
    source.controller->addLane (-1);
    pump (5);
    slot (source, AutomationSlot::Amount, 3).setValue (0.3f);
    const auto block = save (source);

    struct Case
    {
        const char* what;
        std::function<void (PluginAudioProcessor&)> beforeTheShare; // after the host's call returned
        std::function<void (PluginAudioProcessor&)> afterTheShare;
        std::function<bool (const juce::MemoryBlock&)> holds;
    };
    const Case cases[] = {
        { "nothing in between", {}, {}, [] (const auto& saved) { return amountInSave (saved, 3) == 30; } },
        { "a host write before the share", [] (auto& p) { slot (p, AutomationSlot::Amount, 2).setValue (0.99f); }, {},
          [] (const auto& saved) { return amountInSave (saved, 2) == 99; } },
        { "morph moved before the share", [] (auto& p) { setRaw (p, "morph", 0.6f); }, {},
          [] (const auto& saved) { return std::abs ((double) treesOf (saved).laneMixer["blendAmount"] - 0.6) < 1e-6; } },
        { "a lane added after the share", {}, [] (auto& p) { p.controller->addLane (-1); pump (5); },
          [] (const auto& saved) { return (int) treesOf (saved).laneMixer["numLanes"] == 12; } },
        { "an amount set by the editor after the share", {}, [] (auto& p) { p.controller->setLaneAmplitude (5, 0.42); },
          [] (const auto& saved) { return amountInSave (saved, 5) == 42; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PluginAudioProcessor target;
        onHostThreadWhileTheMessageThreadWaits ([&] { restore (target, block); });
        if (c.beforeTheShare)
            c.beforeTheShare (target);
        pump (20);
        ASSERT_EQ (target.transferFunction->laneMixer.numLanes, 11);
        if (c.afterTheShare)
            c.afterTheShare (target);

        const auto onHostThread = onHostThreadWhileTheMessageThreadWaits ([&] { return save (target); });
        const auto onMessageThread = save (target);
        EXPECT_TRUE (isCompleteState (onHostThread));
        EXPECT_TRUE (c.holds (onHostThread));
        EXPECT_EQ (treesOf (onHostThread).laneMixer.toXmlString(), treesOf (onMessageThread).laneMixer.toXmlString());
        EXPECT_EQ (treesOf (onHostThread).mappings.toXmlString(), treesOf (onMessageThread).mappings.toXmlString());
        EXPECT_EQ (onHostThread, onMessageThread);
    }
}

// A host that restores on a worker again and again while the user loads presets, initialises and
// steps back and forth through the history on the message thread: every replacement of the whole
// state waits for the one under way. Longer runs by hand (under the thread sanitizer, say) change
// only the duration.
TEST (ProcessorState, HostRestoresOnAWorkerTakeTurnsWithPresetLoadsInitializeUndoAndRedo)
{
    constexpr auto duration = std::chrono::seconds (3);

    PluginAudioProcessor changed;
    changeEverything (changed);
    juce::MemoryBlock changedPreset;
    changed.savePluginPreset (changedPreset);
    PluginAudioProcessor plain;
    plain.setOversamplingIndex (1);
    juce::MemoryBlock plainPreset;
    plain.savePluginPreset (plainPreset);
    const juce::MemoryBlock hostStates[] = { save (changed), save (plain) };

    PluginAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& history = processor.undoCoordinator->getUndoManager();

    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };
    std::thread host ([&]
    {
        for (int i = 0; ! stop; ++i)
        {
            restore (processor, hostStates[i % 2]);
            if (i % 4 == 0)
                save (processor);
            ++restores;
        }
    });

    const auto end = std::chrono::steady_clock::now() + duration;
    for (int step = 0; std::chrono::steady_clock::now() < end; ++step)
    {
        const auto& preset = step % 2 == 0 ? changedPreset : plainPreset;
        switch (step % 5)
        {
            case 0: case 1: processor.loadPluginPreset (preset.getData(), (int) preset.getSize(), {}, "Turn"); break;
            case 2: processor.initializePreset(); break;
            case 3: history.undo(); break;
            default: history.redo(); break;
        }
        if (step % 8 == 7)
            pump (1); // what the worker's restores left for the message thread
    }
    stop = true;
    host.join();
    pump (50);

    EXPECT_GT (restores.load(), 0);
    // Whole afterwards: a restore on the message thread comes back byte for byte.
    restore (processor, hostStates[0]);
    pump (20);
    EXPECT_TRUE (isCompleteState (save (processor)));
    EXPECT_FLOAT_EQ (raw (processor, "inputGain"), 7.25f);
    EXPECT_EQ (processor.settings.oversampling.get(), 2);
    processor.releaseResources();
}

} // namespace processor_state_test_cases
