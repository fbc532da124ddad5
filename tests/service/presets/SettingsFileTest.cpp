#include "service/AppDataPaths.h"
#include "service/SettingsFile.h"

#include "PresetTestSupport.h"
#include "service/FailingDisk.h"
#include "support/LoggedLines.h"
#include "support/RescuedWork.h"
#include "support/StandInsForAFile.h"

#include <gtest/gtest.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace settings_file_test {

using presets_test::TempFolders;
using Service::SettingsFile;

namespace
{
juce::PropertiesFile::Options juceOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}
} // namespace

// The file keeps JUCE's properties-file layout both ways: a settings file of an earlier version
// reads, and what is written now reads in JUCE's own class.
TEST (SettingsFile, KeepsTheLayoutOfJucePropertiesFiles)
{
    TempFolders temp;
    const auto file = temp.file ("user/Halvo Instruments/artist-settings.xml");
    file.getParentDirectory().createDirectory();

    {
        juce::PropertiesFile old (file, juceOptions());
        old.setValue ("artistName", "Ana & \"Bo\" <3");
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        old.setValue ("audioSetup", &setup);
        ASSERT_TRUE (old.save());
    }

    SettingsFile settings (file);
    EXPECT_EQ (settings.getValue ("artistName"), "Ana & \"Bo\" <3");
    ASSERT_NE (settings.getXmlValue ("audioSetup"), nullptr);
    EXPECT_EQ (settings.getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "ALSA");
    EXPECT_FALSE (settings.needsToBeSaved());

    settings.setValue ("doNotAskAgain", true);
    ASSERT_TRUE (settings.saveIfNeeded());

    juce::PropertiesFile reread (file, juceOptions());
    EXPECT_EQ (reread.getValue ("artistName"), "Ana & \"Bo\" <3");
    EXPECT_TRUE (reread.getBoolValue ("doNotAskAgain"));
    ASSERT_NE (reread.getXmlValue ("audioSetup"), nullptr);
    EXPECT_EQ (reread.getXmlValue ("audioSetup")->getStringAttribute ("deviceType"), "ALSA");

    // A file that is no settings file reads as empty and is never taken for one.
    const auto foreign = temp.write ("foreign.xml", "<Other><VALUE name=\"a\" val=\"1\"/></Other>");
    EXPECT_EQ (SettingsFile (foreign).getAllProperties().size(), 0);
    EXPECT_EQ (SettingsFile (temp.write ("garbage.xml", "not xml at all")).getAllProperties().size(), 0);
}

// A full or read-only disk: the file on disk stays whole, the values stay in memory as unsaved,
// the answer names the cause, and the next save with room writes everything.
TEST (SettingsFile, ARefusedSaveKeepsTheOldFileAndTheNewValues)
{
    struct Case { const char* name; int error; juce::String reason; };

    for (const auto& c : { Case { "full", ENOSPC, "the disk is full" },
                           Case { "quota", EDQUOT, "the disk quota is used up" },
                           Case { "read-only disk", EROFS, "is on a read-only disk" } })
    {
        SCOPED_TRACE (c.name);
        TempFolders temp;
        const auto file = temp.file ("settings.xml");

        {
            SettingsFile first (file);
            first.setValue ("artistName", "Old");
            ASSERT_TRUE (first.save());
        }
        const auto before = file.loadFileAsString();

        SettingsFile settings (file);
        settings.setValue ("artistName", "New");

        {
            failing_disk::ScopedFullDisk disk (0, c.error);
            const auto outcome = settings.saveIfNeeded();
            EXPECT_FALSE (outcome.written);
            EXPECT_EQ (outcome.systemError, c.error);
            EXPECT_TRUE (settings.describeFailure ("Couldn't save the artist name", outcome)
                             .startsWith ("Couldn't save the artist name: "));
            EXPECT_TRUE (settings.describeFailure ("Couldn't save the artist name", outcome).endsWith (c.reason))
                << settings.describeFailure ("Couldn't save the artist name", outcome);
        }

        EXPECT_EQ (file.loadFileAsString(), before);
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*.tmp"), 0);
        EXPECT_EQ (settings.getValue ("artistName"), "New");
        EXPECT_TRUE (settings.needsToBeSaved());

        // With room the retry writes what was kept.
        ASSERT_TRUE (settings.saveIfNeeded());
        EXPECT_EQ (SettingsFile (file).getValue ("artistName"), "New");
    }
}

// Every properties file of the product opens as one of these.
TEST (SettingsFile, PropertiesFilesOfTheUserFolderGoThroughTheCheckedWrite)
{
    TempFolders temp;
    auto settings = Service::AppDataPaths::openPropertiesFile ("theme-settings");
    EXPECT_EQ (settings->getFile(), Service::AppDataPaths::propertiesFile ("theme-settings"));
    settings->setValue ("primaryHue", 0.5);

    failing_disk::ScopedFullDisk disk (0);
    EXPECT_FALSE (settings->saveIfNeeded());
    EXPECT_FALSE (settings->getFile().exists());
}

// A settings file is read as a preset file is: whatever else stands at its path (a pipe nobody
// writes, a link to an endless device, a folder, a file larger than any settings file) reads as
// no values without blocking, is said once on the log however often it is opened, and is replaced
// by the next save.
TEST (SettingsFile, WhatIsNoSettingsFileIsRefusedOnceAndReplacedByTheNextSave)
{
    for (const auto& c : halvo_test::standInsForAFile())
    {
        SCOPED_TRACE (c.what);
        TempFolders temp;
        const auto file = temp.file ("user/Halvo Instruments/artist-settings.xml");
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (c.make (file));
        halvo_test::LoggedLines log;

        EXPECT_TRUE (halvo_test::returnsUnrescued ([&]
        {
            for (int opened = 0; opened < 2; ++opened)
                EXPECT_EQ (SettingsFile (file).getAllProperties().size(), 0);
        }, [&] { return halvo_test::endReadWaitingAtPipe (file); }, std::chrono::seconds (10)));
        EXPECT_EQ (log.naming (file), 1) << log.all();

        SettingsFile settings (file);
        settings.setValue ("artistName", "New");
        EXPECT_TRUE (settings.save());
        EXPECT_TRUE (file.existsAsFile() && ! file.isSymbolicLink());
        EXPECT_EQ (SettingsFile (file).getValue ("artistName"), "New");
    }
}

} // namespace settings_file_test
