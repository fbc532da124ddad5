#include "service/PresetManager.h"

#include "service/AppDataPaths.h"
#include "service/FactoryOverrideStore.h"
#include "service/FileCreationTime.h"
#include "service/FilePaths.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace presets_test;
using Service::PresetManager;

namespace
{
/** The owner's side of the four callbacks, recording what the manager asks of it. */
struct FakeOwner
{
    juce::String currentPath;
    juce::MemoryBlock state { "serialised state", 16 };
    bool acceptLoads = true;
    juce::Array<juce::File> loadedFiles;
    juce::MemoryBlock lastLoadedBytes;

    std::unique_ptr<PresetManager> makeManager (const juce::File& factory, const juce::File& user,
                                                const juce::String& extension = "tfunc")
    {
        return std::make_unique<PresetManager> (
            [this] (juce::MemoryBlock& out) { out.replaceAll (state.getData(), state.getSize()); },
            [this] (const void* data, int size, const juce::File& file)
            {
                loadedFiles.add (file);
                lastLoadedBytes = juce::MemoryBlock (data, (size_t) size);

                if (acceptLoads)
                    currentPath = file.getFullPathName();

                return acceptLoads;
            },
            [this] { return currentPath; },
            [this] (const juce::String& path) { currentPath = path; },
            extension, factory, user);
    }
};

class PresetManagerTest : public ::testing::Test
{
protected:
    TempFolders temp;
    juce::File factory = Service::AppDataPaths::factoryTransferFunctionPresets();
    juce::File user = Service::AppDataPaths::userTransferFunctionPresets();
    FakeOwner owner;
    std::unique_ptr<PresetManager> manager = owner.makeManager (factory, user);

    juce::StringArray listedNames()
    {
        juce::StringArray names;

        for (const auto& entry : manager->getPresetList())
            names.add (entry.file.getRelativePathFrom (temp.root) + (entry.isFactory ? " [factory]" : ""));

        return names;
    }

    juce::File fileAt (int index) { return manager->getPresetList()[index].file; }
};
} // namespace

TEST_F (PresetManagerTest, CreatesTheUserFolderButNeverTheFactoryFolder)
{
    EXPECT_TRUE (user.isDirectory());
    EXPECT_FALSE (factory.exists());
    EXPECT_EQ (manager->extension, "tfunc");
    EXPECT_TRUE (manager->extraFolders.isEmpty());
}

TEST_F (PresetManagerTest, ScansFactoryUserAndExtraFoldersSortedByNameIgnoringCase)
{
    temp.write ("common/Halvo Instruments/Transfer Functions/b.tfunc");
    temp.write ("common/Halvo Instruments/Transfer Functions/Bass/Hidden.tfunc");
    temp.write ("common/Halvo Instruments/Transfer Functions/Bass/.dotfile.tfunc");
    temp.write ("user/Halvo Instruments/Transfer Functions/A.tfunc");
    temp.write ("user/Halvo Instruments/Transfer Functions/LOUD.TFUNC");
    temp.write ("user/Halvo Instruments/Transfer Functions/mytfunc");
    temp.write ("user/Halvo Instruments/Transfer Functions/notes.txt");
    temp.write ("user/Halvo Instruments/Transfer Functions/Saved.tfunc.4242.0123456789abcdef0123456789abcdef.tmp");
    temp.write ("user/Halvo Instruments/Transfer Functions/Deep/er/c.tfunc");
    temp.write ("extra/x.tfunc");

    Service::FactoryOverrideStore::write (
        Service::FactoryOverrideStore::makeKey (factory.getChildFile ("Bass/Hidden.tfunc"), factory, "Transfer Functions"),
        { true, {}, {}, {} });

    manager->extraFolders.add (temp.file ("extra"));
    manager->extraFolders.add (user);                     // covers the user files again: listed once
    manager->extraFolders.add (temp.file ("no-such-folder"));
    manager->extraFolders.add (temp.file ("extra/x.tfunc")); // a file, not a folder

    // As the browser lists them: by name, whatever folder each lies in.
    const juce::StringArray expected {
        "common/Halvo Instruments/Transfer Functions/Bass/.dotfile.tfunc [factory]",
        "user/Halvo Instruments/Transfer Functions/A.tfunc",
        "common/Halvo Instruments/Transfer Functions/b.tfunc [factory]",
        "user/Halvo Instruments/Transfer Functions/Deep/er/c.tfunc",
        "user/Halvo Instruments/Transfer Functions/LOUD.TFUNC",
        "user/Halvo Instruments/Transfer Functions/mytfunc",
        "extra/x.tfunc",
    };
    EXPECT_EQ (listedNames(), expected);
}

TEST (PresetManagerSort, SortsAsTheListOrderComparisonDoes)
{
    // Case variants, prefixes, non-ASCII letters whose upper case differs in length, separators,
    // one name in several folders, and names whose folders sort otherwise than they do.
    juce::StringArray names;

    for (const auto* name : { "/a/b.tfunc", "/A/b.tfunc", "/a/B.tfunc", "/a/b", "/a/b.tfuncx", "/a b/c.tfunc",
                                    "/a/Über.tfunc", "/a/über.tfunc", "/a/uber.tfunc", "/a/ı.tfunc", "/a/I.tfunc",
                                    "/a/i.tfunc", "/a/ɐ.tfunc", "/a/Ɐ.tfunc", "/a/ß.tfunc", "/a/SS.tfunc", "/a/_.tfunc",
                                    "/a/[.tfunc", "/a/`.tfunc", "/a/{.tfunc", "/a/~.tfunc", "/a/Z.tfunc", "/a/z.tfunc",
                                    "/a/ab/c.tfunc", "/a/a.b/c.tfunc", "/a/a-b/c.tfunc", "/a.tfunc",
                                    "/u/Downloads/Bright Fuzz.tfunc", "/u/D2 Bad.tfunc", "/u/E Good.tfunc", "/u/Bright.tfunc" })
        names.add (juce::String (juce::CharPointer_UTF8 (name)));

    juce::Array<PresetManager::PresetEntry> entries;

    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < names.size(); ++i)
            entries.add ({ juce::File (names[(i * 7 + round * 5) % names.size()]), round == 1 });

    auto expected = entries;
    std::sort (expected.begin(), expected.end(), [] (const PresetManager::PresetEntry& a, const PresetManager::PresetEntry& b)
    {
        return PresetManager::listOrderLess (a.file, b.file);
    });

    PresetManager::sortInListOrder (entries);
    ASSERT_EQ (entries.size(), expected.size());

    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ (entries[i].file, expected[i].file) << i;
}

TEST_F (PresetManagerTest, ListedFilesCarryTheirOwnStamps)
{
    temp.write ("common/Halvo Instruments/Transfer Functions/b.tfunc", "factory");
    temp.write ("user/Halvo Instruments/Transfer Functions/Deep/a.tfunc", "longer user text");
    temp.write ("extra/x.tfunc", "");
    manager->extraFolders.add (temp.file ("extra"));
    manager->scanPresets();

    ASSERT_EQ (manager->getScannedList().size(), 3);

    for (const auto& entry : manager->getScannedList())
    {
        EXPECT_EQ (entry.stamp, Service::FileStamp::of (entry.file)) << entry.file.getFullPathName();
        EXPECT_EQ (entry.stamp.size, entry.file.getSize());
    }
}

TEST_F (PresetManagerTest, GetPresetListScansOnlyWhenTheListIsEmpty)
{
    EXPECT_TRUE (manager->getPresetList().isEmpty());
    temp.write ("user/Halvo Instruments/Transfer Functions/A.tfunc");
    EXPECT_EQ (manager->getPresetList().size(), 1); // empty list: scanned again

    temp.write ("user/Halvo Instruments/Transfer Functions/B.tfunc");
    EXPECT_EQ (manager->getPresetList().size(), 1); // not empty: kept until the next scan
    manager->scanPresets();
    EXPECT_EQ (manager->getPresetList().size(), 2);
}

// Entries added, renamed or removed in any folder the scan looked at (sub-folders, extra folders,
// a top folder that appears) are seen by a stat of each folder; nothing changed, nothing is
// scanned. Folder times are set an hour back first: a change within the file system's time
// granularity of the scan is always rescanned.
TEST_F (PresetManagerTest, RescansWhenAFolderItListedChanged)
{
    const auto userRoot = juce::String ("user/Halvo Instruments/Transfer Functions/");
    temp.write (userRoot + "A.tfunc");
    temp.write (userRoot + "Deep/B.tfunc");
    temp.write ("extra/C.tfunc");
    manager->extraFolders.add (temp.file ("extra"));

    const auto ageFolders = [this]
    {
        const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
        for (const auto& folder : { user, user.getChildFile ("Deep"), temp.file ("extra"), temp.file ("extra/New"), factory })
            if (folder.isDirectory())
                folder.setLastModificationTime (anHourAgo);
    };

    struct Change
    {
        const char* what;
        std::function<void()> make;
        juce::StringArray listed;
    };
    const std::vector<Change> changes {
        { "added at the top", [&] { temp.write (userRoot + "A2.tfunc"); }, { "A.tfunc", "A2.tfunc", "B.tfunc", "C.tfunc" } },
        { "renamed in a sub-folder", [&] { temp.file (userRoot + "Deep/B.tfunc").moveFileTo (temp.file (userRoot + "Deep/Bb.tfunc")); },
          { "A.tfunc", "A2.tfunc", "Bb.tfunc", "C.tfunc" } },
        { "removed from an extra folder", [&] { temp.file ("extra/C.tfunc").deleteFile(); }, { "A.tfunc", "A2.tfunc", "Bb.tfunc" } },
        { "in a new sub-folder", [&] { temp.write ("extra/New/D.tfunc"); }, { "A.tfunc", "A2.tfunc", "Bb.tfunc", "D.tfunc" } },
        { "the factory folder appears", [&] { temp.write ("common/Halvo Instruments/Transfer Functions/F.tfunc"); },
          { "A.tfunc", "A2.tfunc", "Bb.tfunc", "D.tfunc", "F.tfunc" } },
    };

    ageFolders();
    manager->scanPresets();
    EXPECT_FALSE (manager->rescanIfFoldersChanged()) << "nothing changed";

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        change.make();
        EXPECT_TRUE (manager->rescanIfFoldersChanged());
        juce::StringArray names;
        for (const auto& entry : manager->getScannedList())
            names.add (entry.file.getFileName());
        names.sort (true);
        EXPECT_EQ (names, change.listed);

        ageFolders();
        manager->scanPresets();
        EXPECT_FALSE (manager->rescanIfFoldersChanged());
    }
}

TEST_F (PresetManagerTest, StepsWithWrapAround)
{
    for (auto name : { "A", "B", "C" })
        temp.write ("user/Halvo Instruments/Transfer Functions/" + juce::String (name) + ".tfunc");
    temp.write ("outside/Elsewhere.tfunc");

    struct Case
    {
        const char* current; // relative to the user preset folder, "" for none
        int direction;
        int expected;
    };

    const std::vector<Case> cases {
        { "", +1, 0 },  { "", -1, 2 },                 // no current preset
        // An existing file outside the list: forwards the first entry, backwards the last.
        { "../../../outside/Elsewhere.tfunc", +1, 0 }, { "../../../outside/Elsewhere.tfunc", -1, 2 },
        // A current file that is gone (deleted while current) steps on from where it stood.
        { "Bee.tfunc", +1, 2 }, { "Bee.tfunc", -1, 1 },
        { "gone.tfunc", +1, 0 }, { "gone.tfunc", -1, 2 }, // it stood last: next wraps to the first
        { "0.tfunc", +1, 0 }, { "0.tfunc", -1, 2 },       // it stood first: previous wraps to the last
        { "A.tfunc", +1, 1 }, { "A.tfunc", -1, 2 },     // first: previous wraps to last
        { "C.tfunc", +1, 0 }, { "C.tfunc", -1, 1 },     // last: next wraps to first
        // Letter case counts where the file system keeps it: then "b.TFUNC" is not B but a gone
        // file standing after it.
        { "b.TFUNC", -1, juce::File::areFileNamesCaseSensitive() ? 1 : 0 },
    };

    for (const auto& c : cases)
    {
        owner.currentPath = *c.current == 0 ? juce::String() : user.getChildFile (c.current).getFullPathName();
        owner.loadedFiles.clear();
        const int index = c.direction > 0 ? manager->loadNextPreset() : manager->loadPreviousPreset();
        EXPECT_EQ (index, c.expected) << c.current << " " << c.direction;
        ASSERT_EQ (owner.loadedFiles.size(), 1) << c.current;
        EXPECT_EQ (owner.loadedFiles[0], fileAt (c.expected));
    }
}

TEST_F (PresetManagerTest, StepsOverAnEmptyOrSingleEntryList)
{
    EXPECT_EQ (manager->loadNextPreset(), -1);
    EXPECT_EQ (manager->loadPreviousPreset(), -1);
    EXPECT_TRUE (owner.loadedFiles.isEmpty());

    const auto only = temp.write ("user/Halvo Instruments/Transfer Functions/Only.tfunc");
    manager->scanPresets();
    owner.currentPath = only.getFullPathName();
    EXPECT_EQ (manager->loadNextPreset(), 0);
    EXPECT_EQ (manager->loadPreviousPreset(), 0);
    EXPECT_TRUE (owner.loadedFiles.isEmpty()); // already current: nothing reloaded
}

TEST_F (PresetManagerTest, LoadsAFileAndReadsItsArtistAndDescription)
{
    const auto written = Service::TransferFunctionPresetSerializer::serialize (std::vector<double> (16384, 0.5), "Ana");
    const auto file = user.getChildFile ("Warm.tfunc");
    ASSERT_TRUE (file.replaceWithData (written.data.getData(), written.data.getSize()));

    EXPECT_TRUE (manager->loadPreset (file));
    EXPECT_EQ (manager->currentArtist, "Ana");
    EXPECT_EQ (manager->currentDescription, "");
    EXPECT_TRUE (owner.lastLoadedBytes == written.data);
    EXPECT_EQ (owner.loadedFiles.getLast(), file);

    // The same file again counts as loaded without reading it; in another letter case it is the
    // same file only where the file system ignores case (elsewhere, here, a missing file).
    owner.loadedFiles.clear();
    EXPECT_TRUE (manager->loadPreset (file));
    EXPECT_EQ (manager->loadPreset (juce::File (file.getFullPathName().toUpperCase())), ! juce::File::areFileNamesCaseSensitive());
    EXPECT_TRUE (owner.loadedFiles.isEmpty());

    // With a metadata loader set, it is asked instead.
    manager->metadataLoader = [] (const void*, int size) { return PresetManager::LoadMetadata { "Loader", juce::String (size) }; };
    owner.currentPath = {};
    EXPECT_TRUE (manager->loadPreset (file));
    EXPECT_EQ (manager->currentArtist, "Loader");
    EXPECT_EQ (manager->currentDescription, juce::String ((int) written.data.getSize()));
}

TEST_F (PresetManagerTest, ReportsFailedLoads)
{
    const auto file = temp.write ("user/Halvo Instruments/Transfer Functions/Junk.tfunc", "not a preset");

    // The owner rejects the bytes: the load failed, it must not be reported as a success.
    owner.acceptLoads = false;
    EXPECT_FALSE (manager->loadPreset (file));
    EXPECT_EQ (owner.loadedFiles.size(), 1);
    EXPECT_EQ (manager->currentArtist, ""); // not a valid preset: empty metadata stored

    owner.acceptLoads = true;
    EXPECT_FALSE (manager->loadPreset (temp.file ("missing.tfunc")));
    EXPECT_FALSE (manager->loadPreset (user));
    EXPECT_FALSE (manager->loadPreset (juce::File()));

    // Larger than any preset: refused before it is read (a sparse file costs no disk).
    const auto huge = temp.file ("huge.tfunc");
    huge.create();
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), 200u << 20);
    EXPECT_FALSE (manager->loadPreset (huge));
    EXPECT_EQ (owner.loadedFiles.size(), 1);

    // No load callback: false, but the metadata is still taken.
    PresetManager bare ({}, {}, {}, {}, "tfunc", factory, user);
    const auto written = Service::TransferFunctionPresetSerializer::serialize (std::vector<double> (16384, 0.0), "Bo");
    const auto good = user.getChildFile ("Good.tfunc");
    good.replaceWithData (written.data.getData(), written.data.getSize());
    EXPECT_FALSE (bare.loadPreset (good));
    EXPECT_EQ (bare.currentArtist, "Bo");
    EXPECT_EQ (bare.getCurrentPresetFile(), juce::File());
}

TEST_F (PresetManagerTest, SavesMakesTheFileCurrentAndRescans)
{
    const auto target = user.getChildFile ("New.tfunc");
    ASSERT_TRUE (manager->savePreset (target));
    EXPECT_TRUE (target.loadFileAsData (owner.lastLoadedBytes));
    EXPECT_TRUE (owner.lastLoadedBytes == owner.state);
    EXPECT_EQ (owner.currentPath, target.getFullPathName());
    EXPECT_EQ (manager->getPresetList().size(), 1);
    EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*.tmp"), 0);

    // The target is used as given: no extension is added.
    ASSERT_TRUE (manager->savePreset (user.getChildFile ("NoExtension")));
    EXPECT_TRUE (user.getChildFile ("NoExtension").existsAsFile());
}

TEST_F (PresetManagerTest, AnEmptyOrFailedSaveLeavesTheExistingFileAlone)
{
    const auto target = temp.write ("user/Halvo Instruments/Transfer Functions/Keep.tfunc", "the user's sound");
    owner.currentPath = "before";

    owner.state.reset();
    EXPECT_FALSE (manager->savePreset (target));
    EXPECT_EQ (target.loadFileAsString(), "the user's sound");
    EXPECT_EQ (owner.currentPath, "before");

    owner.state = juce::MemoryBlock ("x", 1);
    EXPECT_FALSE (manager->savePreset (temp.file ("no/such/folder/x.tfunc")));
    EXPECT_EQ (owner.currentPath, "before");

    PresetManager noState ({}, {}, {}, {}, "tfunc", factory, user);
    EXPECT_FALSE (noState.savePreset (target));
    EXPECT_EQ (target.loadFileAsString(), "the user's sound");
}

TEST_F (PresetManagerTest, RedirectsASaveAimedIntoTheFactoryFolder)
{
    const auto factoryFile = temp.write ("common/Halvo Instruments/Transfer Functions/Bass/Warm.tfunc", "factory sound");

    ASSERT_TRUE (manager->savePreset (factoryFile));
    const auto userCopy = user.getChildFile ("Bass/Warm.tfunc");
    EXPECT_TRUE (userCopy.existsAsFile());
    EXPECT_EQ (factoryFile.loadFileAsString(), "factory sound");
    EXPECT_EQ (owner.currentPath, userCopy.getFullPathName());

    // Matching follows the file system's letter case rule; only the path inside the factory
    // folder is kept.
    const auto shouted = juce::File (factory.getFullPathName().toUpperCase()).getChildFile ("New/Deep.tfunc");
    EXPECT_EQ (manager->saveDestinationFor (shouted),
               juce::File::areFileNamesCaseSensitive() ? shouted : user.getChildFile ("New/Deep.tfunc"));
    EXPECT_EQ (manager->saveDestinationFor (factory.getChildFile ("New/Deep.tfunc")), user.getChildFile ("New/Deep.tfunc"));
    EXPECT_EQ (manager->saveDestinationFor (temp.file ("elsewhere/a.tfunc")), temp.file ("elsewhere/a.tfunc"));
    EXPECT_EQ (manager->saveDestinationFor (factory), factory);
}

TEST_F (PresetManagerTest, ResavingKeepsTheCreationTime)
{
    const auto target = user.getChildFile ("Warm.tfunc");
    ASSERT_TRUE (manager->savePreset (target));
    const auto created = Service::FileCreationTime::millisecondsSinceEpoch (target);

    owner.state = juce::MemoryBlock ("changed", 7);
    ASSERT_TRUE (manager->savePreset (target));
    EXPECT_EQ (Service::FileCreationTime::millisecondsSinceEpoch (target), created);
    EXPECT_EQ (target.loadFileAsString(), "changed");
}

TEST_F (PresetManagerTest, NamesDifferingOnlyInCaseAreTwoPresetsWhereTheFileSystemKeepsThemApart)
{
    if (! juce::File::areFileNamesCaseSensitive())
        GTEST_SKIP() << "one file under both names here";

    const auto upper = temp.write ("user/Halvo Instruments/Transfer Functions/Warm.tfunc", "upper");
    const auto lower = temp.write ("user/Halvo Instruments/Transfer Functions/warm.tfunc", "lower");
    manager->extraFolders.add (user); // listed a second time: each file still once

    const auto list = manager->getPresetList();
    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0].file, upper);
    EXPECT_EQ (list[1].file, lower);

    // With one current, loading the other really loads it.
    owner.currentPath = upper.getFullPathName();
    EXPECT_TRUE (manager->loadPreset (lower));
    ASSERT_EQ (owner.loadedFiles.size(), 1);
    EXPECT_EQ (owner.loadedFiles[0], lower);
    EXPECT_EQ (owner.lastLoadedBytes.toString(), "lower");

    // Next from either moves to the other instead of sticking.
    EXPECT_EQ (manager->loadNextPreset(), 0);
    EXPECT_EQ (owner.currentPath, upper.getFullPathName());
    EXPECT_EQ (manager->loadNextPreset(), 1);
    EXPECT_EQ (owner.currentPath, lower.getFullPathName());
}

// Only a file the user deleted while it was current counts as deleted: a current file that is
// merely missing (a project from another machine) does not, nor does one deleted and written again
// or one no longer current.
TEST_F (PresetManagerTest, TheCurrentPresetIsDeletedOnlyWhenTheUserDeletedIt)
{
    const auto kept = temp.write ("user/Halvo Instruments/Transfer Functions/Kept.tfunc");
    const auto gone = temp.write ("user/Halvo Instruments/Transfer Functions/Gone.tfunc");
    const auto missing = user.getChildFile ("Elsewhere.tfunc");

    owner.currentPath = missing.getFullPathName();
    EXPECT_FALSE (manager->isCurrentDeleted()) << "missing, but nobody here deleted it";

    owner.currentPath = gone.getFullPathName();
    manager->noteDeleted (gone);
    EXPECT_FALSE (manager->isCurrentDeleted()) << "the file is still there";
    ASSERT_TRUE (gone.deleteFile());
    EXPECT_TRUE (manager->isCurrentDeleted());

    owner.currentPath = kept.getFullPathName();
    EXPECT_FALSE (manager->isCurrentDeleted()) << "another preset is current now";
}

// A current preset taken out of the list, deleted from it or hidden, steps to the neighbours it
// had, and a deleted one is dropped from the list at once, so that no step lands on it.
TEST_F (PresetManagerTest, ACurrentPresetTakenOutOfTheListStepsToItsNeighbours)
{
    const auto first = temp.write ("common/Halvo Instruments/Transfer Functions/A.tfunc");
    const auto middle = temp.write ("common/Halvo Instruments/Transfer Functions/B.tfunc");
    const auto last = temp.write ("common/Halvo Instruments/Transfer Functions/C.tfunc");
    const auto mine = temp.write ("user/Halvo Instruments/Transfer Functions/Mine.tfunc");
    const auto hideMiddle = [&]
    {
        Service::FactoryOverrideStore::write (Service::FactoryOverrideStore::makeKey (middle, factory, factory.getFileName()), { true, {}, {}, {} });
    };
    const auto deleteMine = [&]
    {
        manager->noteDeleted (mine);
        mine.deleteFile();
    };

    struct Case
    {
        const char* what;
        juce::File current;
        std::function<void()> takeOut;
        bool hidden;
        juce::File next, previous;
    };
    const std::vector<Case> cases {
        { "a hidden factory preset", middle, hideMiddle, true, last, first },
        { "a deleted user preset", mine, deleteMine, false, first, last },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Service::FactoryOverrideStore::restoreLibrary (factory.getFileName());
        manager->scanPresets();
        owner.currentPath = c.current.getFullPathName();
        c.takeOut();
        manager->scanPresets();
        if (! c.hidden)
            manager->noteDeleted (c.current); // as the browser tells it after a delete
        EXPECT_EQ (manager->isCurrentHidden(), c.hidden);
        EXPECT_EQ (manager->hasCurrentLeftTheList(), true);

        for (const auto& [step, expected] : { std::pair { +1, c.next }, std::pair { -1, c.previous } })
        {
            owner.currentPath = c.current.getFullPathName();
            owner.loadedFiles.clear();
            step > 0 ? manager->loadNextPreset() : manager->loadPreviousPreset();
            ASSERT_EQ (owner.loadedFiles.size(), 1);
            EXPECT_EQ (owner.loadedFiles[0], expected) << step;
        }
    }

    // Deleting a preset that is not current drops it from the list as well.
    const auto other = temp.write ("user/Halvo Instruments/Transfer Functions/Other.tfunc");
    manager->scanPresets();
    manager->noteDeleted (other);
    for (const auto& entry : manager->getScannedList())
        EXPECT_NE (entry.file, other);
}
