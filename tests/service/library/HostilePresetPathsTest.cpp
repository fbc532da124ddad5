#include "LibraryTestSupport.h"

#include "service/PresetFileLimits.h"
#include "service/PresetLoadFailure.h"
#include "support/HostilePaths.h"

#include <gtest/gtest.h>

using namespace library_test;

// Pipes, devices, links to them, a link loop and folders named like presets, in the folders the
// library scans: the scan returns and lists the real presets; every one of them is refused unread
// and at once, and the reason says what it is.
TEST (HostilePresetPaths, AreScannedPastAndRefusedWithWhatTheyAre)
{
    LibraryFixture lib;
    const halvo_test::HostilePaths plugins (lib.userPlugins.getChildFile ("Odd"), ".plvpreset");
    const halvo_test::HostilePaths curves (lib.userCurves, ".tfunc");

    EXPECT_TRUE (halvo_test::HostilePaths::returnsUnaided ({ &plugins, &curves }, [&] { lib.index.rescan(); }))
        << "the scan waited on a pipe";
    EXPECT_NE (lib.rowNamed ("Classic Amp"), nullptr);
    EXPECT_NE (lib.rowNamed ("Soft Knee"), nullptr);

    auto paths = plugins.all();
    for (const auto& path : curves.inFolder())
        paths.push_back (path);

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.file.getFullPathName());
        juce::MemoryBlock bytes ("left over", 9);
        bool read = true;
        juce::String message;
        Service::BrowserMetadata metadata;
        EXPECT_TRUE (halvo_test::HostilePaths::returnsUnaided ({ &plugins, &curves }, [&]
        {
            read = (bool) Service::readPresetFile (path.file, bytes);
            message = Service::presetLoadFailureMessage (path.file, Service::whyPresetFileFailed (path.file));
            metadata = Service::PresetMetadataReader::read (path.file);
        })) << "a read waited on the pipe";
        EXPECT_FALSE (read);
        EXPECT_TRUE (bytes.isEmpty());
        EXPECT_EQ (message, "Couldn't load " + path.file.getFileNameWithoutExtension() + ": " + path.reason);
        EXPECT_TRUE (metadata.name.isEmpty());
    }
}

// The limit holds for a regular file: its last allowed byte is read, one more refuses the file.
TEST (HostilePresetPaths, ARegularFileIsReadUpToTheLimitAndNoFurther)
{
    presets_test::TempFolders temp;
    const auto file = temp.write ("Ten.plvpreset", "0123456789");
    juce::MemoryBlock bytes;

    EXPECT_EQ (Service::readRegularFile (file, 10, bytes).outcome, Service::FileReadOutcome::read);
    EXPECT_EQ (bytes, juce::MemoryBlock ("0123456789", 10));
    EXPECT_EQ (Service::readRegularFile (file, 9, bytes).outcome, Service::FileReadOutcome::tooLarge);
    EXPECT_TRUE (bytes.isEmpty());
    EXPECT_EQ (Service::readRegularFile (temp.file ("Gone.plvpreset"), 10, bytes).outcome, Service::FileReadOutcome::missing);
}
