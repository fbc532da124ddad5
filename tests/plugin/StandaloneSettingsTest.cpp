#include "plugin/StandaloneSettings.h"

#include "service/FailingDisk.h"

#include <gtest/gtest.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace standalone_settings_test {

namespace
{
struct TempFolder
{
    juce::File root { juce::File::createTempFile ("halvo-standalone-settings") };
    bool created = root.createDirectory().wasOk();
    ~TempFolder() { root.deleteRecursively(); }
};
} // namespace

TEST (StandaloneSettings, LivesWhereJucesStandaloneKeepsItsSettings)
{
    const auto file = StandaloneSettings::defaultFile ("Pellucite Vivuzedude");
    EXPECT_EQ (file.getFileName(), "Pellucite Vivuzedude.settings");
    EXPECT_EQ (file.getParentDirectory().getFileName(), ".config");
}

// What the plug-in holder sets reaches the disk through the checked write: on a full disk the
// old file stays whole, the user is told once in words naming the cause, the values stay for a
// retry, and with room the retry writes them where JUCE's own reader finds them.
TEST (StandaloneSettings, AFullDiskIsToldOnceAndTheValuesWaitForARetry)
{
    TempFolder temp;
    const auto file = temp.root.getChildFile ("Pellucite Vivuzedude.settings");
    juce::StringArray told;

    StandaloneSettings settings (file);
    settings.onSaveFailed = [&] (const juce::String& problem) { told.add (problem); };
    settings.getProperties().setValue ("filterState", "old state");
    ASSERT_EQ (settings.saveNow(), "");
    const auto before = file.loadFileAsString();

    settings.getProperties().setValue ("filterState", "the session's sound");
    settings.getProperties().setValue ("shouldMuteInput", false);

    {
        failing_disk::ScopedFullDisk disk (0);
        EXPECT_EQ (settings.saveNow(), "Couldn't save the Standalone settings: the disk is full");
        EXPECT_EQ (settings.saveNow(), "Couldn't save the Standalone settings: the disk is full");
    }

    EXPECT_EQ (told, juce::StringArray ("Couldn't save the Standalone settings: the disk is full")) << "told once";
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (settings.getProperties().getValue ("filterState"), "the session's sound");

    EXPECT_EQ (settings.saveNow(), "");

    juce::PropertiesFile::Options options;
    juce::PropertiesFile reread (file, options);
    EXPECT_EQ (reread.getValue ("filterState"), "the session's sound");
    EXPECT_FALSE (reread.getBoolValue ("shouldMuteInput", true));
}

} // namespace standalone_settings_test
