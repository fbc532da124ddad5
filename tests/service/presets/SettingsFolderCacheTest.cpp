// What the settings folder's files hold, kept for the process: a read that never answers holds one
// thread however often it is asked for, and a write of ours stands over a read begun before it.
#include "service/MessagePosts.h"
#include "service/SettingsFile.h"
#include "service/SettingsFolderCache.h"
#include "service/UserFolderWork.h"
#include "support/StalledFolder.h"
#include "support/ThreadCount.h"

#include <gtest/gtest.h>

#include <thread>

namespace settings_folder_cache_test
{

TEST (SettingsFolderCache, AFileThatNeverAnswersIsReadByOneThreadAndAWriteOfOursStandsOverIt)
{
    const juce::TemporaryFile place;
    ASSERT_TRUE (place.getFile().getChildFile ("share").createDirectory().wasOk());
    halvo_test::StalledFolder share (place.getFile().getChildFile ("share"));
    if (! share.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << share.getWhyNot();
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    const Service::MessagePosts::Holder posts;
    const auto file = share.getStuckFile();

    // A sanitizer starts a thread of its own with the process's second: counted before ours.
    std::thread ([] {}).join();
    const auto before = halvo_test::processThreadCount();
    int told = 0;
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_FALSE (Service::SettingsFolderCache::known (file, [&told] { ++told; }, &told).has_value());
        Service::SettingsFolderCache::refresh (file);
    }
    EXPECT_TRUE (Service::SettingsFolderCache::isReading (file));
    EXPECT_LE (halvo_test::processThreadCount(), before + 1) << "one read waits, however often it was asked for";

    Service::SettingsFolderCache::noteWritten (file, "ours");
    EXPECT_EQ (Service::SettingsFolderCache::known (file), juce::String ("ours")) << "what we wrote is known at once";

    // The share let go: the read fails, and what it found does not replace what we wrote.
    share.release();
    for (int i = 0; i < 500 && Service::SettingsFolderCache::isReading (file); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    EXPECT_FALSE (Service::SettingsFolderCache::isReading (file));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (told, 1) << "told once for all it asked";
    EXPECT_EQ (Service::SettingsFolderCache::known (file), juce::String ("ours"));
}

// A file of ours read on its thread: its text is known once the read ended, and a save through
// SettingsFile is known at once, with no read.
TEST (SettingsFolderCache, AReadFileAndASavedOneAreKnown)
{
    const juce::TemporaryFile place (".xml");
    const Service::UserFolderWork::ScopedPatience waitForIt { 5000 };
    ASSERT_TRUE (place.getFile().replaceWithText ("first"));
    EXPECT_EQ (Service::SettingsFolderCache::known (place.getFile()), juce::String ("first"));

    {
        Service::SettingsFile settings (place.getFile());
        settings.setValue ("key", "value");
        ASSERT_TRUE (settings.save());
    }
    const auto known = Service::SettingsFolderCache::known (place.getFile());
    ASSERT_TRUE (known.has_value());
    EXPECT_EQ (Service::SettingsFile::valuesIn (*known)["key"], "value");
}

} // namespace settings_folder_cache_test
