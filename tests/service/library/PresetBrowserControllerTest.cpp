/*
 * Drives a plug-in preset browser and a transfer function browser over one shared library of real
 * files in temporary folders, and checks what each operation does to the rows, the query, the
 * selection and the files on disk. Observer calls from both browsers land in one list of strings,
 * so a test drains that list between steps and compares the exact order of calls. Results are
 * empty until a browser is opened, so nearly every test opens one before it selects, edits or
 * deletes a row. The tests about slow folders hold or stall one and then pump the message loop,
 * because the outcome arrives later through a callback.
 */
#include "LibraryTestSupport.h"

#include "service/library/CustomScanPaths.h"
#include "service/FolderListings.h"
#include "service/UserFolderWork.h"
#include "service/library/PresetBrowserController.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"

#include <gtest/gtest.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace preset_browser_controller_test_cases {

using namespace library_test;
using Service::BrowserItem;
using Service::BrowserSortOrder;
using Service::BrowserTypeFilter;
using Service::PresetBrowserController;
using Service::PresetType;
using Kind = PresetBrowserController::Kind;

namespace
{
// Each test gets a fresh instance, and with it a newly written library, two unopened browsers and
// an empty event list.
class PresetBrowserControllerTest : public ::testing::Test
{
protected:
    // Declared before the browsers because they keep pointers into it: members are built in this
    // order and destroyed in reverse, so the index and managers outlive both browsers.
    LibraryFixture lib;
    PresetBrowserController plugins { &lib.index, lib.plugins.get(), lib.curves.get(), Kind::PluginPresets };
    // Shares the index and both managers with the other browser; the kind passed last is the sole
    // difference between the two.
    PresetBrowserController curves { &lib.index, lib.plugins.get(), lib.curves.get(), Kind::TransferFunctions };

    /** Every observer call, in order. */
    juce::StringArray events;

    // Stands in for the system trash, inside the temporary folder. It is not created until the
    // first file is moved there.
    const juce::File trash = lib.temp.file ("trash");
    // Set to true by a test to make moveToTrash fail, which leads the browser to its fallback of
    // deleting the file.
    bool trashRefuses = false;

    void SetUp() override
    {
        // Both browsers report into the same list, and the strings do not say which one spoke. A
        // test that uses both has to drain the list between them.
        for (auto* controller : { &plugins, &curves })
        {
            controller->onOpenRequested = [this] { events.add ("open"); };
            controller->onCloseRequested = [this] { events.add ("close"); };
            controller->onResultsChanged = [this] { events.add ("results"); };
            controller->onSelectionChanged = [this] { events.add ("selection"); };
            // Returning true tells the browser that the load succeeded; the plug-in test expects
            // "itemLoaded" to follow this entry.
            controller->onLoadPresetFile = [this] (const juce::File& f) { events.add ("loadPreset " + f.getFileName()); return true; };
            controller->onLoadTransferFunctionFile = [this] (const juce::File& f) { events.add ("loadCurve " + f.getFileName()); return true; };
            controller->onItemLoaded = [this] (const BrowserItem& row) { events.add ("itemLoaded " + row.name); };
            // Keeps deletions away from the real system trash. The checks run left to right, so a
            // refusal returns false before the trash folder is created or the file is touched.
            controller->moveToTrash = [this] (const juce::File& file)
            {
                return ! trashRefuses && trash.createDirectory() && file.moveFileTo (trash.getChildFile (file.getFileName()));
            };
        }
    }

    /** Opens a browser and forgets what that reported. */
    void openQuietly (PresetBrowserController& controller)
    {
        controller.open();
        events.clear();
    }

    /** Selects a row by name and forgets what that reported. */
    void selectQuietly (PresetBrowserController& controller, const juce::String& name)
    {
        // The lookup uses the name shown in the row, which can differ from the file name: "Crusher
        // Deluxe" is the row of crusher.v2.plvpreset.
        const int index = LibraryFixture::namesOf (controller.getResults()).indexOf (name);
        // A failed ASSERT leaves this helper but not the calling test, which then goes on with its
        // earlier selection and uncleared events.
        ASSERT_GE (index, 0) << name;
        controller.setSelectedIndex (index);
        events.clear();
    }

    /** The events since the last call, then forgets them. */
    juce::StringArray takeEvents()
    {
        // Copied before the clear, so each comparison covers just the calls made since the
        // previous one.
        auto taken = events;
        events.clear();
        return taken;
    }

    static juce::StringArray names (const PresetBrowserController& c) { return LibraryFixture::namesOf (c.getResults()); }

    static juce::String selectedName (const PresetBrowserController& c)
    {
        const auto* row = c.getSelectedItem();
        // A placeholder text instead of a null dereference, so a lost selection shows up as a
        // readable mismatch.
        return row != nullptr ? row->name : juce::String ("<none>");
    }
};

// The visible plug-in rows in default order. "Gone" is on disk too but hidden by its override, and
// the crusher file sorts under its override name, after "Classic Amp".
const juce::StringArray pluginAToZ { "Acid Line", "Classic Amp", "Crusher Deluxe", "Kit One", "Sub Growl", "Warm Drive" };
} // namespace

TEST_F (PresetBrowserControllerTest, OpenRescansResetsTheQueryButTheSortOrderAndTagsAndAsksToBeShown)
{
    EXPECT_TRUE (plugins.getResults().empty()) << "nothing is listed before the first open";
    EXPECT_EQ (plugins.getQuery().typeFilter, BrowserTypeFilter::PluginOnly);
    EXPECT_EQ (curves.getQuery().typeFilter, BrowserTypeFilter::TransferFunctionOnly);

    // The query is changed before the first open, so the test can tell which parts open() resets
    // and which it keeps.
    plugins.setSearchText ("growl");
    plugins.toggleTag ("Tube");
    plugins.setSortOrder (BrowserSortOrder::Newest);
    plugins.setFolderFilter (PresetType::Plugin, "User");
    events.clear();

    // The rows are refreshed before the request to be shown, so the view has current results by
    // the time it appears.
    plugins.open();
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "results", "open" }));
    EXPECT_TRUE (plugins.isOpen);

    const auto& q = plugins.getQuery();
    EXPECT_TRUE (q.text.isEmpty() && q.folder.isEmpty());
    // An empty folder together with the type Other is the state with no folder filter.
    EXPECT_EQ (q.library, PresetType::Other);
    EXPECT_EQ (q.sortOrder, BrowserSortOrder::Newest) << "the last sort order stays while the browser's owner lives";
    EXPECT_EQ (q.tags, juce::StringArray ({ "Tube" })) << "so do the ticked tags";
    EXPECT_EQ (q.typeFilter, BrowserTypeFilter::PluginOnly);

    plugins.setSortOrder (BrowserSortOrder::AToZ);
    // The second toggle removes the tag that survived the first open; left ticked, it would narrow
    // the full list expected below.
    plugins.toggleTag ("Tube");
    plugins.open();
    EXPECT_EQ (plugins.getQuery().sortOrder, BrowserSortOrder::AToZ);
    EXPECT_EQ (names (plugins), pluginAToZ);

    curves.open();
    // "Deep" is stored with an empty name, so its row takes the name from the file. The list mixes
    // user, factory and extra folders.
    EXPECT_EQ (names (curves), juce::StringArray ({ "Deep", "Fold", "Odd Fold", "Soft Knee", "Tape Sat" }));
}

TEST_F (PresetBrowserControllerTest, FilterOperationsRequeryOnlyWhenSomethingChanged)
{
    openQuietly (plugins);

    // One operation with the events it must cause and the rows it must leave. An empty event list
    // means the call changed nothing and has to stay silent.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        juce::StringArray expectedEvents;
        juce::StringArray expectedNames;
    };

    // The steps run in order on one browser, each starting from the query the previous one left,
    // so they can't be reordered freely. "scan" is in no preset's tag text; the two rows it leaves
    // are those written with mixer mode 1. The folder "User/Bass" must not take in
    // "User/Bassline", while its parent "User" covers both. In the last step one "results" comes
    // from the new order and one from clearing it.
    const std::vector<Step> steps {
        { "search", [&] { plugins.setSearchText ("GROWL"); }, { "results" }, { "Sub Growl" } },
        { "same search text", [&] { plugins.setSearchText ("GROWL"); }, {}, { "Sub Growl" } },
        { "search in other case is new text", [&] { plugins.setSearchText ("growl"); }, { "results" }, { "Sub Growl" } },
        { "search cleared", [&] { plugins.setSearchText (""); }, { "results" }, pluginAToZ },
        { "tag selected", [&] { plugins.toggleTag ("scan"); }, { "results" }, { "Kit One", "Warm Drive" } },
        { "same tag in other case unselects it", [&] { plugins.toggleTag ("SCAN"); }, { "results" }, pluginAToZ },
        { "folder", [&] { plugins.setFolderFilter (PresetType::Plugin, "User/Bass"); }, { "results" }, { "Sub Growl" } },
        { "same folder", [&] { plugins.setFolderFilter (PresetType::Plugin, "User/Bass"); }, {}, { "Sub Growl" } },
        { "parent folder", [&] { plugins.setFolderFilter (PresetType::Plugin, "User"); }, { "results" },
          { "Acid Line", "Sub Growl", "Warm Drive" } },
        { "order", [&] { plugins.setSortOrder (BrowserSortOrder::Newest); }, { "results" },
          { "Sub Growl", "Acid Line", "Warm Drive" } },
        { "same order", [&] { plugins.setSortOrder (BrowserSortOrder::Newest); }, {}, { "Sub Growl", "Acid Line", "Warm Drive" } },
        { "clear filters", [&] { plugins.clearFilters(); }, { "results" }, pluginAToZ },
        { "clear filters again", [&] { plugins.clearFilters(); }, {}, pluginAToZ },
        { "order alone is cleared too", [&] { plugins.setSortOrder (BrowserSortOrder::Oldest); plugins.clearFilters(); },
          { "results", "results" }, pluginAToZ },
    };

    for (const auto& step : steps)
    {
        step.act();
        EXPECT_EQ (takeEvents(), step.expectedEvents) << step.what;
        EXPECT_EQ (names (plugins), step.expectedNames) << step.what;
    }

    // Ticked, unticked through the other spelling, ticked again: the tag ends up in the query
    // once, in the spelling of the last toggle.
    plugins.toggleTag ("Tube");
    plugins.toggleTag ("tube");
    plugins.toggleTag ("Tube");
    EXPECT_EQ (plugins.getQuery().tags, juce::StringArray ({ "Tube" }));
    EXPECT_TRUE (plugins.isTagSelected ("TUBE"));

    plugins.clearFilters();
    EXPECT_EQ (plugins.getQuery().typeFilter, BrowserTypeFilter::PluginOnly) << "the kind filter stays";
}

TEST_F (PresetBrowserControllerTest, SelectionFollowsItsFileAndReportsOnlyRealChanges)
{
    openQuietly (plugins);

    // Index 5 is the last of the six rows in A to Z order.
    plugins.setSelectedIndex (5);
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "selection" }));
    EXPECT_EQ (selectedName (plugins), "Warm Drive");

    plugins.setSelectedIndex (5);
    EXPECT_TRUE (takeEvents().isEmpty());

    // Newest: Sub Growl, Acid Line, Kit One, Warm Drive, ... — the file moved to index 3.
    plugins.setSortOrder (BrowserSortOrder::Newest);
    // The rows are announced before the selection, so an observer that reads the selected index on
    // the second call finds it valid for the new list.
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "results", "selection" }));
    // Warm Drive and Kit One carry the same creation time, 2023-01-10 10:00, so the tie is settled
    // by name. Two presets are newer, which puts Kit One at 2 and Warm Drive at 3.
    EXPECT_EQ (plugins.getSelectedIndex(), 3);
    EXPECT_EQ (selectedName (plugins), "Warm Drive");

    // Oldest: Crusher Deluxe, Classic Amp, Kit One, Warm Drive, ... — same index, no selection event.
    plugins.setSortOrder (BrowserSortOrder::Oldest);
    // The tie between Kit One and Warm Drive keeps its name order when the dates are reversed. Two
    // presets are older, so Warm Drive is at 3 again and no selection change is reported.
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "results" }));
    EXPECT_EQ (selectedName (plugins), "Warm Drive");

    plugins.setSearchText ("growl");
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "results", "selection" }));
    // The search filtered the selected file out, so the selection is dropped instead of passing to
    // whichever row now has its index.
    EXPECT_EQ (plugins.getSelectedItem(), nullptr);

    // Outside the results: nothing selected, reported only when something was.
    plugins.setSelectedIndex (5);
    EXPECT_TRUE (takeEvents().isEmpty());
    plugins.setSelectedIndex (0);
    plugins.setSelectedIndex (5);
    // One row is left, so index 0 selects it and index 5 clears it again: two real changes, two
    // events.
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "selection", "selection" }));
    // An index past the end is stored as -1, not as given.
    EXPECT_EQ (plugins.getSelectedIndex(), -1);
    plugins.setSelectedIndex (-3);
    EXPECT_TRUE (takeEvents().isEmpty());

    // Paths are compared by the file system's own rule: the upper-case path is another file where
    // case counts and the same file elsewhere.
    EXPECT_EQ (plugins.indexOfFile (juce::File (lib.subGrowl().getFullPathName().toUpperCase())),
               juce::File::areFileNamesCaseSensitive() ? -1 : 0);
    EXPECT_EQ (plugins.indexOfFile (lib.subGrowl()), 0);
    // The file exists and is indexed, but the lookup covers the current results, and the search
    // for "growl" leaves it out.
    EXPECT_EQ (plugins.indexOfFile (lib.warmDrive()), -1);
    EXPECT_EQ (plugins.indexOfFile (juce::File()), -1);
}

TEST_F (PresetBrowserControllerTest, LoadSelectedHandsTheFileToThisKindsObservers)
{
    openQuietly (plugins);
    openQuietly (curves);

    EXPECT_FALSE (plugins.loadSelected()) << "nothing selected";

    selectQuietly (plugins, "Warm Drive");
    EXPECT_TRUE (plugins.loadSelected());
    // The load observer runs first, and the row is reported as loaded afterwards.
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "loadPreset Warm Drive.plvpreset", "itemLoaded Warm Drive" }));

    selectQuietly (curves, "Soft Knee");
    EXPECT_TRUE (curves.loadSelected());
    // A transfer function load ends with its load observer: no "itemLoaded" follows, although that
    // observer is set on this browser too.
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "loadCurve Soft Knee.tfunc" }));

    // Without its load observer a browser loads nothing and reports no loaded row.
    plugins.onLoadPresetFile = nullptr;
    curves.onLoadTransferFunctionFile = nullptr;
    // Both browsers still have a row selected, so the refusal comes from the missing observer and
    // not from an empty selection.
    EXPECT_FALSE (plugins.loadSelected());
    EXPECT_FALSE (curves.loadSelected());
    EXPECT_TRUE (takeEvents().isEmpty());
}

TEST_F (PresetBrowserControllerTest, EditingAUserPresetRewritesItsFileInPlace)
{
    openQuietly (plugins);
    selectQuietly (plugins, "Warm Drive");

    // For a user preset the empty description is stored as empty. For a factory preset the same
    // input brings the file's own text back.
    ASSERT_TRUE (plugins.saveSelectedMetadata ({ .name = "Aardvark", .description = "", .tags = "Tube, Fuzz", .author = "Cy" }));
    // The selection event is due to the index going from 5 to 0; the selected file is the same
    // one.
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "results", "selection" })) << "the renamed row moved to the top";
    EXPECT_EQ (plugins.getSelectedIndex(), 0);

    const auto* row = plugins.getSelectedItem();
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->name, "Aardvark");
    EXPECT_EQ (row->tags, juce::StringArray ({ "Tube", "Fuzz" }));
    EXPECT_EQ (row->author, "Cy");
    EXPECT_TRUE (row->description.isEmpty());

    // Read back from disk and not from the index, under the old file name: changing the preset's
    // name does not rename its file.
    const auto stored = Service::PresetMetadataReader::read (lib.warmDrive());
    EXPECT_EQ (stored.name, "Aardvark");
    EXPECT_EQ (stored.tags, "Tube, Fuzz");
    EXPECT_EQ (stored.author, "Cy");
    EXPECT_EQ (stored.numLanes, 3) << "the rest of the preset is kept";

    // A file that vanished cannot be edited; nothing changes.
    selectQuietly (plugins, "Sub Growl");
    // Deleted without telling the browser, so its row is still listed and selected when the save
    // is tried.
    ASSERT_TRUE (lib.subGrowl().deleteFile());
    const auto before = names (plugins);
    EXPECT_FALSE (plugins.saveSelectedMetadata ({ .name = "Ghost" }));
    EXPECT_TRUE (takeEvents().isEmpty());
    EXPECT_EQ (names (plugins), before);
    // The failed save leaves the stale row in place and selected; it does not trigger a rescan.
    EXPECT_EQ (selectedName (plugins), "Sub Growl");

    plugins.setSelectedIndex (-1);
    EXPECT_FALSE (plugins.saveSelectedMetadata ({ .name = "Nobody" }));
}

// Saves of a row's details asked while one of the same file waits for its folder (a share that
// does not answer, held here): each returns at once, they write one at a time, and the last one
// asked is what the file holds and what is told.
TEST_F (PresetBrowserControllerTest, ASaveAskedWhileOneWaitsGoesAfterItAndTheLastOneLands)
{
    openQuietly (plugins);
    selectQuietly (plugins, "Warm Drive");
    // With no patience, a save that finds its folder busy returns at once instead of waiting for
    // it. The earlier value comes back when the test ends.
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    const auto before = lib.warmDrive().loadFileAsString();
    juce::StringArray told;
    // Builds a completion callback that records its own label and the outcome, so the list shows
    // which of the saves reported and in what order.
    const auto tell = [&told] (const char* what)
    {
        return [&told, what] (const PresetBrowserController::MetadataSaveOutcome& outcome)
        {
            told.add (juce::String (what) + (outcome.saved ? " saved" : " failed: " + outcome.problem));
        };
    };
    {
        // The folder stays held until the end of this block, so the three saves have to be asked,
        // and the checks on the untouched file made, inside it.
        const Service::UserFolderWork::ScopedHeldFolder held (plugins.folderOf (*plugins.getSelectedItem()));
        // False here means "not saved yet", not "failed": the real outcome comes through the
        // callback.
        EXPECT_FALSE (plugins.saveSelectedMetadataThen ({ .name = "First" }, {}, tell ("first")));
        EXPECT_FALSE (plugins.saveSelectedMetadataThen ({ .name = "Second" }, {}, tell ("second")));
        EXPECT_FALSE (plugins.saveSelectedMetadataThen ({ .name = "Third" }, {}, tell ("third")));
        EXPECT_TRUE (plugins.isSavingMetadata (lib.warmDrive()));
        // Pumps messages for 100 ms so that a write or callback that wrongly ignored the hold has
        // time to show itself.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        EXPECT_TRUE (told.isEmpty());
        EXPECT_EQ (lib.warmDrive().loadFileAsString(), before) << "written while the folder was held";
    }

    // Waits for up to 500 turns of 10 ms, about 5 seconds, and stops as soon as something is told.
    for (int i = 0; i < 500 && told.isEmpty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // The first two saves were overtaken while they waited, and neither reports an outcome of its
    // own.
    EXPECT_EQ (told, juce::StringArray { "third saved" });
    EXPECT_EQ (Service::PresetMetadataReader::read (lib.warmDrive()).name, "Third");
    EXPECT_FALSE (plugins.isSavingMetadata (lib.warmDrive()));
    EXPECT_GE (plugins.indexOfFile (lib.warmDrive()), 0);
    EXPECT_EQ (plugins.getResults()[(size_t) plugins.indexOfFile (lib.warmDrive())].name, "Third") << "the row shows what landed";
}

TEST_F (PresetBrowserControllerTest, EditingAFactoryPresetStoresDisplayOverridesOnly)
{
    openQuietly (plugins);
    selectQuietly (plugins, "Classic Amp");
    // Overrides are stored under a key made from the file and its factory folder, which lets the
    // test read the entry without going through the browser.
    const auto key = LibraryFixture::keyOf (lib.classicAmp(), lib.factoryPlugins);
    const auto fileBefore = lib.classicAmp().loadFileAsString();

    // All four fields are given, the author too, to show below that a factory row ignores it.
    ASSERT_TRUE (plugins.saveSelectedMetadata ({ .name = "Amp Classic", .description = "Warmer", .tags = "Amp, Tube", .author = "Cy" }));
    auto stored = Service::FactoryOverrideStore::read (key);
    EXPECT_FALSE (stored.hidden);
    EXPECT_EQ (stored.name, "Amp Classic");
    EXPECT_EQ (stored.description, "Warmer");
    EXPECT_EQ (stored.tags, "Amp, Tube");
    EXPECT_EQ (lib.classicAmp().loadFileAsString(), fileBefore) << "factory files are never written";
    EXPECT_EQ (selectedName (plugins), "Amp Classic");
    EXPECT_TRUE (plugins.getSelectedItem()->author.isEmpty()) << "no author for factory rows";

    // An empty description drops its override: the file's own shows again.
    ASSERT_TRUE (plugins.saveSelectedMetadata ({ .name = "Amp Classic", .description = "", .tags = "Amp, Tube" }));
    // "Vintage stack" is the text in the factory file, visible again because no override covers
    // it.
    EXPECT_EQ (plugins.getSelectedItem()->description, "Vintage stack");

    // Only default values left: the entry goes.
    ASSERT_TRUE (plugins.saveSelectedMetadata ({}));
    // The entry itself must be gone, not just emptied, so that a preset with default values leaves
    // nothing behind in the store.
    EXPECT_FALSE (Service::FactoryOverrideStore::findEntry (Service::FactoryOverrideStore::load(), key).isValid());
    EXPECT_EQ (selectedName (plugins), "Classic Amp");
}

TEST_F (PresetBrowserControllerTest, DeletingAUserPresetMovesItToTheTrashOrElseDeletesIt)
{
    openQuietly (plugins);
    EXPECT_FALSE (plugins.deleteSelected()) << "nothing selected";

    selectQuietly (plugins, "Sub Growl");
    ASSERT_TRUE (plugins.deleteSelected());
    // The row leaves the list first, then the selection is cleared; it does not move to a
    // neighbouring row.
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "results", "selection" }));
    EXPECT_EQ (plugins.getSelectedIndex(), -1);
    EXPECT_FALSE (lib.subGrowl().exists());
    EXPECT_TRUE (trash.getChildFile ("Sub Growl.plvpreset").existsAsFile());
    EXPECT_EQ (names (plugins).indexOf ("Sub Growl"), -1);
    // The shared index has dropped the row as well, so the other users of the index do not see it
    // either.
    EXPECT_EQ (lib.rowNamed ("Sub Growl"), nullptr);

    // A trash that refuses the file: it is deleted outright.
    trashRefuses = true;
    const auto acid = lib.userPlugins.getChildFile ("Bassline/Acid Line.plvpreset");
    selectQuietly (plugins, "Acid Line");
    ASSERT_TRUE (plugins.deleteSelected());
    EXPECT_FALSE (acid.exists());
    EXPECT_FALSE (trash.getChildFile (acid.getFileName()).exists());
    // Both deleted rows are gone, whichever way their files were removed.
    EXPECT_EQ (names (plugins), juce::StringArray ({ "Classic Amp", "Crusher Deluxe", "Kit One", "Warm Drive" }));

    // A file that is already gone is not reported as deleted.
    selectQuietly (plugins, "Kit One");
    // The file disappears behind the browser's back, so neither the trash nor the outright delete
    // has anything to remove.
    ASSERT_TRUE (lib.sharedKits.getChildFile ("Kit One.plvpreset").deleteFile());
    EXPECT_FALSE (plugins.deleteSelected());
    EXPECT_TRUE (takeEvents().isEmpty());
}

TEST_F (PresetBrowserControllerTest, DeletingAFactoryPresetHidesItUntilFactoryPresetsAreRestored)
{
    openQuietly (plugins);
    selectQuietly (plugins, "Classic Amp");

    ASSERT_TRUE (plugins.deleteSelected());
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "results", "selection" }));
    EXPECT_TRUE (lib.classicAmp().existsAsFile()) << "the factory file is left alone";
    // Deleting a factory preset sets the hidden flag in its override.
    EXPECT_TRUE (Service::FactoryOverrideStore::isHidden (LibraryFixture::keyOf (lib.classicAmp(), lib.factoryPlugins)));
    EXPECT_EQ (names (plugins).indexOf ("Classic Amp"), -1);

    // Opening scans the folders again. The file is still there, so this shows that the stored flag
    // keeps the row out, not just the earlier change to the list.
    openQuietly (plugins);
    EXPECT_EQ (names (plugins).indexOf ("Classic Amp"), -1);

    // Restores by the name of the factory folder, so the whole library comes back, including
    // "Gone", which the fixture had hidden before the test began.
    Service::FactoryOverrideStore::restoreLibrary (lib.factoryPlugins.getFileName());
    openQuietly (plugins);
    EXPECT_NE (names (plugins).indexOf ("Classic Amp"), -1);
    EXPECT_NE (names (plugins).indexOf ("Gone"), -1);
}

TEST_F (PresetBrowserControllerTest, SelectFileFollowsTheCurrentPresetThroughFilters)
{
    openQuietly (plugins);
    // "growl" leaves one row, which is not the file asked for below, and the sort order is changed
    // to show that it is reset along with the text.
    plugins.setSearchText ("growl");
    plugins.setSortOrder (BrowserSortOrder::Newest);
    events.clear();

    // Hidden by the filters: they are cleared, then the file is selected.
    ASSERT_TRUE (plugins.selectFile (lib.warmDrive()));
    // The list was emptied just before, so all three events come from selectFile alone, with the
    // selection reported last.
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "results", "results", "selection" }));
    EXPECT_TRUE (plugins.getQuery().text.isEmpty());
    EXPECT_EQ (plugins.getQuery().sortOrder, BrowserSortOrder::AToZ);
    EXPECT_EQ (selectedName (plugins), "Warm Drive");

    // A file saved since the last scan is indexed and selected.
    const auto fresh = lib.userPlugins.getChildFile ("Fresh.plvpreset");
    // Written after the open, so the index does not know the file until selectFile brings it in.
    writePluginPreset (fresh, { "Fresh", "", "", "" }, 1, 0, "2024-01-01T00:00:00.000Z");
    ASSERT_TRUE (plugins.selectFile (fresh));
    EXPECT_EQ (selectedName (plugins), "Fresh");

    // Not a file, or not of this browser's kind.
    EXPECT_FALSE (plugins.selectFile (lib.temp.file ("Missing.plvpreset")));
    EXPECT_FALSE (plugins.selectFile (lib.userPlugins));
    EXPECT_FALSE (plugins.selectFile (lib.softKnee()));
}

TEST_F (PresetBrowserControllerTest, RemovingAScanFolderDropsExactlyThatFolder)
{
    // Both folders end in "Kits" and so show the same folder name in the browser. A removal that
    // went by that name would drop the two of them.
    const auto kitsA = lib.temp.file ("extra/a/Kits");
    const auto kitsB = lib.temp.file ("extra/b/Kits");
    writePluginPreset (kitsA.getChildFile ("From A.plvpreset"), { "From A", "", "", "" }, 1, 0, "");
    writePluginPreset (kitsB.getChildFile ("From B.plvpreset"), { "From B", "", "", "" }, 1, 0, "");

    openQuietly (plugins);
    ASSERT_TRUE (plugins.addScanFolder (PresetType::Plugin, kitsA));
    ASSERT_TRUE (plugins.addScanFolder (PresetType::Plugin, kitsB));
    // A folder that does not exist is refused and must not appear in either list checked next.
    EXPECT_FALSE (plugins.addScanFolder (PresetType::Plugin, lib.temp.file ("extra/none")));
    // The fixture gave the shared folder straight to the manager, so it is listed here but missing
    // from the stored custom paths below.
    EXPECT_EQ (plugins.getScanFolders (PresetType::Plugin), juce::Array<juce::File> ({ lib.sharedKits, kitsA, kitsB }));
    EXPECT_EQ (Service::CustomScanPaths::get (PresetType::Plugin),
               juce::StringArray (kitsA.getFullPathName(), kitsB.getFullPathName()));
    EXPECT_EQ (lib.rowNamed ("From A")->folder, "Kits");
    EXPECT_EQ (lib.rowNamed ("From B")->folder, "Kits");

    // The selected row is in the folder that stays, to show what removing another folder does to
    // the selection.
    selectQuietly (plugins, "From B");
    plugins.removeScanFolder (PresetType::Plugin, kitsA);
    EXPECT_EQ (takeEvents(), juce::StringArray ({ "results", "selection" }));
    // The selection is cleared although "From B" is still listed: removing a folder does not carry
    // it over.
    EXPECT_EQ (plugins.getSelectedIndex(), -1);

    EXPECT_EQ (plugins.getScanFolders (PresetType::Plugin), juce::Array<juce::File> ({ lib.sharedKits, kitsB }));
    EXPECT_EQ (Service::CustomScanPaths::get (PresetType::Plugin), juce::StringArray (kitsB.getFullPathName()));
    EXPECT_EQ (names (plugins).indexOf ("From A"), -1);
    EXPECT_NE (names (plugins).indexOf ("From B"), -1);
    EXPECT_TRUE (kitsA.getChildFile ("From A.plvpreset").existsAsFile()) << "the folder's files are left alone";

    // The other kind's folders are not touched.
    plugins.removeScanFolder (PresetType::TransferFunction, kitsB);
    // The folder was passed with the wrong type, so nothing matches, and the shared folder and the
    // second "Kits" both remain.
    EXPECT_EQ (plugins.getScanFolders (PresetType::Plugin).size(), 2);
    EXPECT_EQ (plugins.getScanFolders (PresetType::TransferFunction), juce::Array<juce::File> ({ lib.curvesFolder }));
}

TEST_F (PresetBrowserControllerTest, FilesDifferingOnlyInCaseAreFoundAsThemselves)
{
    if (! juce::File::areFileNamesCaseSensitive())
        GTEST_SKIP() << "one file under both names here";

    // Written before the open, whose scan then picks up both files.
    const auto [upper, lower] = lib.writeCurvesDifferingOnlyInCase();
    curves.open();

    const auto upperIndex = curves.indexOfFile (upper);
    const auto lowerIndex = curves.indexOfFile (lower);
    // Both indexes are checked for -1 first, because they are used as subscripts below.
    ASSERT_GE (upperIndex, 0);
    ASSERT_GE (lowerIndex, 0);
    EXPECT_NE (upperIndex, lowerIndex);
    EXPECT_EQ (curves.getResults()[(size_t) lowerIndex].name, "Lower Glow");
    EXPECT_EQ (curves.getResults()[(size_t) upperIndex].name, "Upper Glow");
}

// A scan folder on a mount whose one file never answers (a network share gone quiet): opening
// either browser never stands in that folder on the message thread. The list shows what the other
// folders hold and says which folder does not answer; a later open does not wait for it again;
// once the folder answers (here: fails), an open browser lists afresh and the notice goes.
TEST_F (PresetBrowserControllerTest, AScanFolderThatDoesNotAnswerIsLeftOutAndNamedWhileTheRestIsListed)
{
    halvo_test::StalledFolder stalled (lib.temp.file ("Network Share"));
    // The stall needs a mounted file system, so the test is skipped where none can be set up.
    if (! stalled.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();

    // Added to both managers, because each browser lists the folders of its own kind and both have
    // to cope with the stall.
    lib.plugins->extraFolders.add (stalled.getFolder());
    lib.curves->extraFolders.add (stalled.getFolder());
    const auto notice = juce::String ("The folder Network Share does not answer");
    int answered = 0;
    // Counts the plug-in manager's answers; the hook of the other manager is left alone.
    lib.plugins->onFolderAnswered = [&] { ++answered; };

    // Lets the folder go if an open does get stuck in it, so the test fails with a message instead
    // of hanging.
    const auto rescue = [&] { stalled.release(); return true; };
    for (auto* browser : { &plugins, &curves })
    {
        ASSERT_TRUE (halvo_test::returnsUnrescued ([&] { browser->open(); }, rescue, std::chrono::seconds (10)))
            << "the open stood in the folder";
        EXPECT_FALSE (browser->getResults().empty()) << "the folders that answer are listed";
        EXPECT_EQ (browser->getFolderNotice(), notice);
    }
    // Makes sure the scan really reached the silent file; otherwise the quick opens would prove
    // nothing.
    EXPECT_TRUE (stalled.stuckFileWasAsked());
    // The folder's listing answered; what waits is the lookups of its entries (the walk must know
    // whether one is a folder), a few of the reads of single files, not one per open.
    const auto underWay = Service::FolderListings::walksUnderWay();
    // The amount of pending work is bounded by the limit on simultaneous file reads plus two,
    // however many files and opens there are.
    EXPECT_LE (underWay, Service::UserFolderWork::mostFileReadsAtOnce + 2);

    // Asked again while it still does not answer: the work under way serves, nothing waits for it.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    plugins.open();
    // Finishing in less than one patience period shows that the second open did not wait for the
    // folder again.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, (double) Service::UserFolderWork::patienceMs());
    // The same count as before: the open joined the pending work and started none of its own.
    EXPECT_EQ (Service::FolderListings::walksUnderWay(), underWay);

    stalled.release();
    // Up to 1000 turns of 10 ms, about 10 seconds, for the first answer to arrive on the message
    // thread.
    for (int i = 0; i < 1000 && answered == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Another 20 turns, about 200 ms, so that late or repeated answers are counted before the
    // upper limit is checked.
    for (int i = 0; i < 20; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Told once per piece of work that was waiting, not once per open.
    EXPECT_GE (answered, 1);
    EXPECT_LE (answered, Service::UserFolderWork::mostFileReadsAtOnce + 1);
    plugins.open();
    EXPECT_EQ (plugins.getFolderNotice(), "");
    EXPECT_FALSE (plugins.getResults().empty());
}

} // namespace preset_browser_controller_test_cases
