#include "plugin/StandaloneSettings.h"

#include "service/FailingDisk.h"
#include "service/StalledDisk.h"
#include "service/TemporaryFiles.h"
#include "support/RescuedWork.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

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

// What the plug-in holder sets reaches the disk shortly after, without being asked, through the
// checked write: on a full disk the old file stays whole, the user is told once in words naming
// the cause, the values stay for a retry, and with room the next change writes them all where
// JUCE's own reader finds them. A save asked for (the close's) returns why and tells nobody.
TEST (StandaloneSettings, AFullDiskIsToldOnceAndTheValuesWaitForARetry)
{
    TempFolder temp;
    const auto file = temp.root.getChildFile ("Pellucite Vivuzedude.settings");
    juce::StringArray told;
    const auto pumpUntil = [] (auto done)
    {
        for (int i = 0; i < 1000 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return done();
    };
    const auto reread = [&file] (const char* key)
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile onDisk (file, options);
        return onDisk.getValue (key);
    };

    StandaloneSettings settings (file);
    settings.onSaveFailed = [&] (const juce::String& problem) { told.add (problem); };
    settings.getProperties().setValue ("filterState", "old state");
    EXPECT_TRUE (pumpUntil ([&] { return reread ("filterState") == "old state"; })) << "written without a save asked for";
    const auto before = file.loadFileAsString();

    {
        failing_disk::ScopedFullDisk disk (0);
        settings.getProperties().setValue ("filterState", "the session's sound");
        EXPECT_TRUE (pumpUntil ([&] { return told.size() > 0; }));
        settings.getProperties().setValue ("shouldMuteInput", false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (4 * StandaloneSettings::saveDelayMs);
        EXPECT_EQ (settings.saveNow(), "Couldn't save the Standalone settings: the disk is full");
    }

    EXPECT_EQ (told, juce::StringArray ("Couldn't save the Standalone settings: the disk is full")) << "told once";
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (settings.getProperties().getValue ("filterState"), "the session's sound");

    settings.getProperties().setValue ("windowX", 20);
    EXPECT_TRUE (pumpUntil ([&] { return reread ("windowX") == "20"; }));
    EXPECT_EQ (reread ("filterState"), "the session's sound");

    juce::PropertiesFile::Options options;
    juce::PropertiesFile rereadAll (file, options);
    EXPECT_FALSE (rereadAll.getBoolValue ("shouldMuteInput", true));
}

// A settings write cut short (a crash between the temporary file and the rename) leaves its
// temporary file beside the settings in ~/.config: the next start removes it, and leaves the files
// of other programs in that folder alone.
TEST (StandaloneSettings, AWriteCutShortIsSweptAtTheStart)
{
    TempFolder temp;
    const auto file = temp.root.getChildFile ("Pellucite Vivuzedude.settings");
    // As a process that has gone named it: this one's name with a pid no process has.
    const auto asGoneWriter = [] (const juce::File& made)
    {
        return made.getSiblingFile (made.getFileName().replace ("." + juce::String ((int) ::getpid()) + "-", ".999999999-"));
    };
    const auto leftBehind = asGoneWriter (Service::TemporaryFiles::forWriteOf (file));
    const auto anotherProgram = asGoneWriter (Service::TemporaryFiles::forWriteOf (temp.root.getChildFile ("another.conf")));
    ASSERT_EQ (Service::TemporaryFiles::writerOf (leftBehind), 999999999) << leftBehind.getFileName();
    ASSERT_TRUE (leftBehind.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"windowX\""));
    ASSERT_TRUE (anotherProgram.replaceWithText ("theirs"));
    ASSERT_TRUE (Service::TemporaryFiles::writerIsGone (leftBehind)) << leftBehind.getFileName();

    StandaloneSettings settings (file);
    for (int i = 0; i < 500 && leftBehind.exists(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_FALSE (leftBehind.exists());
    EXPECT_TRUE (anotherProgram.exists());
}

// A save queued while a save after a change is being written, on a disk that holds every write
// up, waits for no disk: it is written after the one under way, the newer values win, and it
// tells the failure of either write (once, when both fail alike).
TEST (StandaloneSettings, AQueuedSaveComesAfterTheWriteUnderWayAndTellsEitherFailure)
{
    constexpr const char* full = "Couldn't save the Standalone settings: the disk is full";
    struct Case
    {
        const char* what;
        unsigned failingWrites; // bit 0: the write under way, bit 1: the queued one
        bool onDisk;
        const char* problem;
        const char* fileHolds;
    };
    const Case cases[] {
        { "both land", 0b00, true, "", "newer" },
        { "the write under way fails", 0b01, true, full, "newer" },
        { "the queued one fails", 0b10, false, full, "older" },
        { "both fail", 0b11, false, full, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        const auto file = temp.root.getChildFile ("Pellucite Vivuzedude.settings");
        StandaloneSettings settings (file);
        stalled_disk::ScopedStalledDisk disk (c.failingWrites, temp.root);

        settings.getProperties().setValue ("filterState", "older");
        for (int i = 0; i < 1000 && stalled_disk::ScopedStalledDisk::writesStarted() == 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        ASSERT_EQ (stalled_disk::ScopedStalledDisk::writesStarted(), 1) << "the save after the change is under way";

        // Should the save wait for the disk after all, the disk answers after ten seconds rather
        // than the test hanging.
        std::atomic<bool> returned { false };
        std::thread answersLate ([&]
        {
            for (int i = 0; i < 1000 && ! returned.load(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            if (! returned.load())
                disk.letThrough();
        });

        settings.getProperties().setValue ("filterState", "newer");
        const auto asked = juce::Time::getMillisecondCounterHiRes();
        const auto save = settings.queueSave();
        returned = true;
        answersLate.join();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - asked, 2000.0) << "the caller waited for the disk";
        EXPECT_FALSE (save->waitFor (50)) << "the disk holds it";

        disk.letThrough();
        ASSERT_TRUE (save->waitFor (10000));
        EXPECT_EQ (save->isOnDisk(), c.onDisk);
        EXPECT_EQ (save->problem(), c.problem);
        EXPECT_EQ (settings.isSaved(), c.onDisk);

        juce::PropertiesFile::Options options;
        juce::PropertiesFile onDisk (file, options);
        EXPECT_EQ (onDisk.getValue ("filterState"), c.fileHolds);
    }
}

// The app's home on a disk that holds every write up: changes made while a write is held (a window
// move, then the oversampling switch, each after the save delay) never wait for it, and once the
// disk answers the newest values reach it in one more write, the older copy never written.
TEST (StandaloneSettings, AChangeNeverWaitsForTheWriteUnderWayAndTheNewestValuesFollowIt)
{
    TempFolder temp;
    const auto file = temp.root.getChildFile ("Pellucite Vivuzedude.settings");
    StandaloneSettings settings (file);
    stalled_disk::ScopedStalledDisk disk (0, temp.root);
    const auto pumpUntil = [] (auto done)
    {
        for (int i = 0; i < 1000 && ! done(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return done();
    };

    settings.getProperties().setValue ("windowX", 10);
    ASSERT_TRUE (pumpUntil ([] { return stalled_disk::ScopedStalledDisk::writesStarted() == 1; })) << "the first write is held";

    // Should a change wait for the disk after all, the disk answers after ten seconds rather than
    // the test hanging.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (halvo_test::returnsUnrescued ([&]
    {
        settings.getProperties().setValue ("windowX", 20);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * StandaloneSettings::saveDelayMs);
        settings.getProperties().setValue ("filterState", "8x");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3 * StandaloneSettings::saveDelayMs);
    }, [&] { disk.letThrough(); return true; }, std::chrono::seconds (10))) << "a change waited for the write under way";
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 8000.0);
    EXPECT_FALSE (settings.isSaved());

    disk.letThrough();
    EXPECT_TRUE (pumpUntil ([&] { return settings.isSaved(); }));
    juce::PropertiesFile::Options options;
    juce::PropertiesFile onDisk (file, options);
    EXPECT_EQ (onDisk.getValue ("windowX"), "20");
    EXPECT_EQ (onDisk.getValue ("filterState"), "8x");
    EXPECT_EQ (stalled_disk::ScopedStalledDisk::writesStarted(), 2) << "the copies made during the held write were not written as one";
}

} // namespace standalone_settings_test
