#include "service/FolderWalk.h"

#include "PresetTestSupport.h"
#include "service/FolderListings.h"
#include "service/UserFolderWork.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

using namespace presets_test;

namespace
{
using Listing = std::map<juce::String, Service::FileStamp>; // full path -> stamp

Listing walk (const juce::File& folder, const Service::FolderWalk::NameFilter& wanted)
{
    Listing found;
    Service::FolderWalk::forEachFile (folder, wanted, [&found] (const juce::File& file, const Service::FileStamp& stamp)
    {
        EXPECT_TRUE (found.emplace (file.getFullPathName(), stamp).second) << "listed twice: " << file.getFullPathName();
    });
    return found;
}

/** The straightforward form: JUCE's recursive listing, then one stat per file. */
Listing listAndStat (const juce::File& folder, const Service::FolderWalk::NameFilter& wanted)
{
    Listing found;

    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles))
        if (wanted (file.getFileName()))
            found.emplace (file.getFullPathName(), Service::FileStamp::of (file));

    return found;
}

/** Folders, hidden names, names of dots, names the filter turns down, and links: to a file, to
    nothing, to a folder outside, and back up to the walked folder and its parent (cycles). */
void writeVariedTree (const TempFolders& temp)
{
    namespace fs = std::filesystem;

    for (const auto* path : { "tree/a.tfunc", "tree/B.TFUNC", "tree/notes.txt", "tree/mytfunc", "tree/.hidden.tfunc",
                              "tree/...", "tree/..x.tfunc", "tree/~tilde.tfunc", "tree/Deep/er/c.tfunc",
                              "tree/.dotdir/d.tfunc", "tree/Über/ü.tfunc", "tree/empty-file.tfunc",
                              "outside/o.tfunc", "outside/inner/p.tfunc" })
        temp.write (juce::String (juce::CharPointer_UTF8 (path)));

    temp.file ("tree/Empty").createDirectory();
    ASSERT_TRUE (temp.file ("tree/empty-file.tfunc").deleteFile() && temp.file ("tree/empty-file.tfunc").create());

    const auto tree = fs::path (temp.file ("tree").getFullPathName().toStdString());
    const auto outside = fs::path (temp.file ("outside").getFullPathName().toStdString());
    fs::create_symlink (tree / "a.tfunc", tree / "link-to-a.tfunc");
    fs::create_symlink (tree / "missing.tfunc", tree / "dangling.tfunc");
    fs::create_directory_symlink (outside, tree / "Linked");
    fs::create_directory_symlink (outside, tree / "Deep" / "Linked again");
    fs::create_directory_symlink (tree, tree / "Deep" / "er" / "up");
    fs::create_directory_symlink ("..", tree / "Deep" / "parent");
}
} // namespace

TEST (FolderWalk, ListsWhatJucesRecursiveListingListsWithEachFilesOwnStamp)
{
    TempFolders temp;
    writeVariedTree (temp);
    const auto tree = temp.file ("tree");
    ASSERT_EQ (tree.getChildFile ("empty-file.tfunc").getSize(), 0); // size 0 is a size like any other

    const Service::FolderWalk::NameFilter everything = [] (const juce::String&) { return true; };
    const Service::FolderWalk::NameFilter presets = [] (const juce::String& name) { return name.endsWithIgnoreCase ("tfunc"); };

    for (const auto& filter : { everything, presets })
    {
        const auto walked = walk (tree, filter);
        EXPECT_EQ (walked, listAndStat (tree, filter));
        EXPECT_TRUE (walked.count (tree.getChildFile ("dangling.tfunc").getFullPathName()) == 1)
            << "a dangling link is listed as a file";
        EXPECT_EQ (walked.at (tree.getChildFile ("dangling.tfunc").getFullPathName()).size, -1);
        EXPECT_EQ (walked.at (tree.getChildFile ("empty-file.tfunc").getFullPathName()).size, 0);
    }

    EXPECT_TRUE (walk (tree, everything).count (tree.getChildFile ("notes.txt").getFullPathName()) == 1);
    EXPECT_TRUE (walk (tree, presets).count (tree.getChildFile ("notes.txt").getFullPathName()) == 0);
}

// Left to the caller, the stamps of the files the folders list as regular ones are not looked up
// (a share may hold one whose lookup never answers): the same files are listed, a regular file
// with its stamp left out, and an entry the walk must look up to know whether to enter it (a link)
// with its own.
TEST (FolderWalk, LeavesTheLookupsOfRegularFilesToTheCallerWhenAsked)
{
    TempFolders temp;
    writeVariedTree (temp);
    const auto tree = temp.file ("tree");
    const Service::FolderWalk::NameFilter presets = [] (const juce::String& name) { return name.endsWithIgnoreCase ("tfunc"); };

    Listing leftOut;
    Service::FolderWalk::forEachFile (
        tree, presets, [&leftOut] (const juce::File& file, const Service::FileStamp& stamp) { leftOut.emplace (file.getFullPathName(), stamp); },
        {}, Service::FolderWalk::Stamps::leftToCaller);

    const auto lookedUp = walk (tree, presets);
    ASSERT_EQ (leftOut.size(), lookedUp.size());
    for (const auto& [path, stamp] : lookedUp)
    {
        SCOPED_TRACE (path);
        ASSERT_EQ (leftOut.count (path), 1u);
        const bool isLink = juce::File (path).isSymbolicLink();
        EXPECT_EQ (leftOut.at (path), isLink ? stamp : Service::FileStamp::notLookedUp());
        EXPECT_EQ (leftOut.at (path).isLookedUp(), isLink);
    }
}

// A folder's listing is read without looking up any entry it gives no kind for (a link): such an
// entry is looked up afterwards on its own, as a file is, and what it leads to joins the listing,
// so that in the end it lists what the walk that looks links up lists, stamps and all, loops of
// links entered no more often.
TEST (FolderListings, EntriesOfUnknownKindLookedUpAfterTheWalkListWhatTheWalkLists)
{
    TempFolders temp;
    writeVariedTree (temp);
    const auto tree = temp.file ("tree");
    const Service::FolderWalk::NameFilter presets = [] (const juce::String& name) { return name.endsWithIgnoreCase ("tfunc"); };
    const Service::UserFolderWork::User user;
    const Service::UserFolderWork::ScopedPatience waitForLookups { 20000 };

    auto listing = Service::FolderListings::ScopedWalkReplacement::walk (tree, "tfunc");
    for (const auto& [file, stamp] : listing.files)
        EXPECT_FALSE (file.isAChildOf (tree.getChildFile ("Linked"))) << "the walk entered a link it had to look up";
    EXPECT_FALSE (listing.unknown.empty());

    std::set<juce::String> awaited;
    const auto noWord = [] (const juce::String&) { return std::function<void()>(); };
    for (int round = 0; round < 10; ++round)
        Service::FolderListings::lookUpStamps (tree, "tfunc", listing, Service::UserFolderWork::newRound(), awaited, noWord);

    EXPECT_TRUE (listing.unknown.empty());
    Listing found;
    for (const auto& [file, stamp] : listing.files)
        EXPECT_TRUE (found.emplace (file.getFullPathName(), stamp).second) << "listed twice: " << file.getFullPathName();
    EXPECT_EQ (found, walk (tree, presets));
}

TEST (FolderWalk, MissingOrUnnamedFoldersAndFilesListNothing)
{
    TempFolders temp;
    const auto file = temp.write ("lone.tfunc");
    const auto any = [] (const juce::String&) { return true; };

    EXPECT_TRUE (walk (temp.file ("no-such-folder"), any).empty());
    EXPECT_TRUE (walk (file, any).empty());
    EXPECT_TRUE (walk (juce::File(), any).empty());
}

TEST (FileStamp, ChangesWithSizeOrTimeAndIsUnreadableForFoldersAndMissingFiles)
{
    TempFolders temp;
    const auto file = temp.write ("f.tfunc", "abc");
    const auto before = Service::FileStamp::of (file);
    EXPECT_EQ (before.size, 3);
    EXPECT_EQ (before, Service::FileStamp::of (file));

    ASSERT_TRUE (file.setLastModificationTime (juce::Time (before.modifiedNs / 1000000 - 5000)));
    EXPECT_NE (Service::FileStamp::of (file), before);

    EXPECT_EQ (Service::FileStamp::of (temp.root).size, -1);
    EXPECT_EQ (Service::FileStamp::of (temp.file ("missing")).size, -1);
    EXPECT_EQ (Service::FileStamp::of (juce::File()).size, -1);
}
