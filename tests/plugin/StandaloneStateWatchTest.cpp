// The sound of a Standalone session reaches the settings file while the app runs: no close, no
// quit, no shutdown is needed for the next start to find it.

#include "plugin/PluginAudioProcessor.h"
#include "plugin/StandaloneSettings.h"
#include "plugin/StandaloneStateWatch.h"

#include <gtest/gtest.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace standalone_state_watch_test {

namespace
{
struct TempFolder
{
    juce::File root { juce::File::createTempFile ("halvo-standalone-state") };
    bool created = root.createDirectory().wasOk();
    ~TempFolder() { root.deleteRecursively(); }
};

template <typename Predicate>
bool pumpUntil (Predicate done, int limitMs = 15000)
{
    for (int waited = 0; waited < limitMs && ! done(); waited += 20)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return done();
}

// What the next start's plug-in holder reads back.
juce::MemoryBlock stateOnDisk (const juce::File& file)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile onDisk (file, options);
    juce::MemoryBlock state;
    state.fromBase64Encoding (onDisk.getValue ("filterState"));
    return state;
}
} // namespace

// Oversampling set to 4x is on disk shortly after, with only the message loop running: a start
// after a kill, a crash or a lost display plays 4x.
TEST (StandaloneStateWatch, AChangedSoundReachesTheDiskWithoutAClose)
{
    TempFolder temp;
    const auto file = temp.root.getChildFile ("Pellucite Vivuzedude.settings");
    StandaloneSettings settings (file);
    PluginAudioProcessor processor;

    // As the app wires it.
    PluginStateChanges changes;
    StandaloneStateWatch watch ([&] { return changes.count (&processor); },
                                [&] (juce::MemoryBlock& state) { processor.getStateInformation (state); return true; },
                                [&] (const juce::MemoryBlock& state) { settings.getProperties().setValue ("filterState", state.toBase64Encoding()); });

    processor.setOversamplingIndex (2);

    const auto playsAtTheNextStart = [&]
    {
        const auto state = stateOnDisk (file);
        if (state.isEmpty())
            return -1;
        PluginAudioProcessor next;
        next.setStateInformation (state.getData(), (int) state.getSize());
        return next.settings.oversampling.get();
    };
    EXPECT_TRUE (pumpUntil ([&] { return file.existsAsFile() && playsAtTheNextStart() == 2; }))
        << "the next start plays oversampling index " << playsAtTheNextStart();
    EXPECT_TRUE (settings.isSaved());
    EXPECT_EQ (temp.root.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0) << "nothing half-written left";
}

// A state is recorded once it has held still for a poll: a drag gives one record when it stops,
// not one per poll; one that never holds still is recorded after the longest wait; the state the
// watch starts with is already recorded. Every change is announced, as the processor does.
TEST (StandaloneStateWatch, RecordsAStateOnceItHoldsStill)
{
    juce::String state ("restored");
    std::uint64_t changes = 0;
    const auto change = [&] (const juce::String& to) { state = to; ++changes; };
    juce::StringArray recorded;
    StandaloneStateWatch watch ([&] { return changes; },
                                [&] (juce::MemoryBlock& block) { block.replaceAll (state.toRawUTF8(), state.getNumBytesAsUTF8()); return true; },
                                [&] (const juce::MemoryBlock& block) { recorded.add (block.toString()); });

    watch.poll();
    EXPECT_TRUE (recorded.isEmpty()) << "the state started with is not written again";

    for (int i = 0; i < 3; ++i)
    {
        change ("dragged " + juce::String (i));
        watch.poll();
    }
    EXPECT_TRUE (recorded.isEmpty()) << "nothing while it moves";
    watch.poll();
    EXPECT_EQ (recorded, juce::StringArray ("dragged 2"));
    watch.poll();
    EXPECT_EQ (recorded.size(), 1) << "recorded once";

    const int longest = StandaloneStateWatch::longestUnrecordedMs / StandaloneStateWatch::pollIntervalMs;
    for (int i = 0; i < longest; ++i)
    {
        change ("never still " + juce::String (i));
        watch.poll();
    }
    juce::StringArray expected { "dragged 2" };
    expected.add ("never still " + juce::String (longest - 1));
    EXPECT_EQ (recorded, expected);
}

// An idle app reads nothing: the state (up to 100 lanes of curves) is read only once a change the
// processor announced has held still, whichever way it was made, and once per change.
TEST (StandaloneStateWatch, ReadsTheStateOnlyAfterAnAnnouncedChange)
{
    PluginAudioProcessor processor;
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50); // what the construction posted

    PluginStateChanges changes;
    int reads = 0;
    juce::MemoryBlock recorded;
    int records = 0;
    StandaloneStateWatch watch ([&] { return changes.count (&processor); },
                                [&] (juce::MemoryBlock& state) { ++reads; processor.getStateInformation (state); return true; },
                                [&] (const juce::MemoryBlock& state) { recorded = state; ++records; });
    const auto pollAFewTimes = [&]
    {
        for (int i = 0; i < 4; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10); // change messages arrive
            watch.poll();
        }
    };

    pollAFewTimes();
    EXPECT_EQ (reads, 0) << "idle";

    auto& mix = *processor.parameters.getParameter ("dry_wet_mix");
    const std::pair<const char*, std::function<void()>> cases[] = {
        { "a host parameter as the editor sets it", [&] { mix.beginChangeGesture(); mix.setValueNotifyingHost (0.25f); mix.endChangeGesture(); } },
        { "a setting without undo", [&] { processor.setDCBlockingEnabled (! processor.settings.dcBlocking); } },
        { "a setting as an undo step", [&] { processor.setOversamplingIndexWithUndo (3); } },
        { "its undo", [&] { processor.undoCoordinator->getUndoManager().undo(); } },
        { "the editing tool", [&] { processor.editingMode = 3; } },
        { "a lane written directly, as a paint stroke writes", [&]
          {
              auto& mixer = processor.transferFunction->laneMixer;
              mixer.lanes[0].customName = "painted";
              mixer.notifyContentChanged();
          } },
    };
    for (const auto& [name, makeChange] : cases)
    {
        SCOPED_TRACE (name);
        const int readsBefore = reads, recordsBefore = records;
        makeChange();
        pollAFewTimes();

        EXPECT_EQ (records, recordsBefore + 1);
        EXPECT_EQ (reads, readsBefore + 1) << "read once it held still, not again while idle";
        juce::MemoryBlock now;
        processor.getStateInformation (now);
        EXPECT_TRUE (recorded == now) << "the state as it is now";
    }
}

} // namespace standalone_state_watch_test
