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
    StandaloneStateWatch watch ([&] (juce::MemoryBlock& state) { processor.getStateInformation (state); return true; },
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
// watch starts with is already recorded.
TEST (StandaloneStateWatch, RecordsAStateOnceItHoldsStill)
{
    juce::String state ("restored");
    juce::StringArray recorded;
    StandaloneStateWatch watch ([&] (juce::MemoryBlock& block) { block.replaceAll (state.toRawUTF8(), state.getNumBytesAsUTF8()); return true; },
                                [&] (const juce::MemoryBlock& block) { recorded.add (block.toString()); });

    watch.poll();
    EXPECT_TRUE (recorded.isEmpty()) << "the state started with is not written again";

    for (int i = 0; i < 3; ++i)
    {
        state = "dragged " + juce::String (i);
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
        state = "never still " + juce::String (i);
        watch.poll();
    }
    juce::StringArray expected { "dragged 2" };
    expected.add ("never still " + juce::String (longest - 1));
    EXPECT_EQ (recorded, expected);
}

} // namespace standalone_state_watch_test
