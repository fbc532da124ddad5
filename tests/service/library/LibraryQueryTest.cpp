/*
 * Checks searching, filtering, sorting and counting in the library index against a fixed set of
 * eleven presets. The fixture scans its library before each test, and the tests then ask the index
 * for rows, tag counts or a folder tree. Trees and counts are flattened to one line of text, so
 * that a single comparison covers content and order. The sorting tests need no library and work on
 * rows made by hand.
 */
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

using namespace library_test;
using Service::BrowserItem;
using Service::BrowserQuery;
using Service::BrowserSortOrder;
using Service::BrowserTypeFilter;
using Service::PresetLibraryIndex;
using Service::PresetType;

namespace
{
// Each test gets a new fixture and a fresh scan, so files added by one test are not seen by the
// next.
class LibraryQueryTest : public ::testing::Test
{
protected:
    void SetUp() override { lib.index.rescan(); }

    LibraryFixture lib;
};

// One query and the names it must give, in order. Fields a query does not mention keep their
// defaults, so a case tests just the filters it names.
struct QueryCase
{
    const char* what;
    BrowserQuery query;
    juce::StringArray expected;
};

// Six plug-in presets and five curves, sorted by name regardless of kind. This is also what an
// empty query returns, so A to Z is the default order.
const juce::StringArray allAToZ { "Acid Line", "Classic Amp", "Crusher Deluxe", "Deep", "Fold", "Kit One",
                                  "Odd Fold", "Soft Knee", "Sub Growl", "Tape Sat", "Warm Drive" };
const juce::StringArray pluginAToZ { "Acid Line", "Classic Amp", "Crusher Deluxe", "Kit One", "Sub Growl", "Warm Drive" };
const juce::StringArray curvesAToZ { "Deep", "Fold", "Odd Fold", "Soft Knee", "Tape Sat" };

// Filters combine, so a row must pass all of them: "tube" and "growl" each match something, but no
// single row has both. Logical order puts plug-in presets before curves, then goes by folder and
// then by name, so Acid Line in User/Bassline ends the plug-in group. Newest and Oldest are not
// exact mirrors, because rows of the same time stay in name order in both, such as Fold before Odd
// Fold.
const std::vector<QueryCase> queryCases {
    { "no filter", {}, allAToZ },

    // Search: lower-case words over name, author, description, tags and type tags.
    { "upper-case word inside a longer tag", { .text = "AMP" }, { "Acid Line", "Classic Amp" } },
    { "every word, any white space between", { .text = " tube\tANA\r\n" }, { "Soft Knee", "Warm Drive" } },
    { "words found in different rows only", { .text = "tube growl" }, {} },
    { "override name is searched", { .text = "deluxe" }, { "Crusher Deluxe" } },
    { "file description kept under an override", { .text = "loud" }, { "Crusher Deluxe" } },

    // Tags: every selected tag among the tags or type tags, ignoring case.
    { "user tag in other case", { .tags = { "tube" } }, { "Soft Knee", "Warm Drive" } },
    { "type tag", { .tags = { "single" } }, { "Deep", "Fold", "Odd Fold", "Soft Knee", "Sub Growl", "Tape Sat" } },
    { "two tags", { .tags = { "Single", "wavefolding" } }, { "Fold", "Odd Fold" } },
    { "mixer mode type tag", { .tags = { "SCAN" } }, { "Kit One", "Warm Drive" } },

    // Kind and library.
    { "plug-in presets only", { .typeFilter = BrowserTypeFilter::PluginOnly }, pluginAToZ },
    { "transfer functions only", { .typeFilter = BrowserTypeFilter::TransferFunctionOnly }, curvesAToZ },
    { "unknown kind filter", { .typeFilter = static_cast<BrowserTypeFilter> (7) }, allAToZ },
    { "plug-in kind in the transfer-function library",
      { .typeFilter = BrowserTypeFilter::PluginOnly, .library = PresetType::TransferFunction }, {} },
    { "plug-in library", { .library = PresetType::Plugin }, pluginAToZ },

    // Folders: the folder itself and its sub-folders, never a sibling sharing its first letters.
    { "folder with a longer sibling", { .folder = "User/Bass" }, { "Deep", "Sub Growl" } },
    { "folder and its sub-folders", { .folder = "User" }, { "Acid Line", "Deep", "Soft Knee", "Sub Growl", "Warm Drive" } },
    { "folder in one library", { .folder = "User/Bass", .library = PresetType::Plugin }, { "Sub Growl" } },
    { "scan folder", { .folder = "Curves" }, { "Fold", "Odd Fold" } },
    { "scan sub-folder", { .folder = "Curves/Odd" }, { "Odd Fold" } },
    { "factory sub-folder", { .folder = "Heavy" }, { "Crusher Deluxe" } },
    { "folder in other case", { .folder = "user/bass" }, { "Deep", "Sub Growl" } },
    { "part of a folder name", { .folder = "Use" }, {} },

    // The five orders.
    { "Logical", { .sortOrder = BrowserSortOrder::Logical },
      { "Classic Amp", "Crusher Deluxe", "Kit One", "Warm Drive", "Sub Growl", "Acid Line",
        "Tape Sat", "Fold", "Odd Fold", "Soft Knee", "Deep" } },
    { "Newest (same time: by name)", { .sortOrder = BrowserSortOrder::Newest },
      { "Soft Knee", "Sub Growl", "Acid Line", "Kit One", "Warm Drive", "Classic Amp",
        "Fold", "Odd Fold", "Crusher Deluxe", "Deep", "Tape Sat" } },
    { "Oldest (same time: by name)", { .sortOrder = BrowserSortOrder::Oldest },
      { "Tape Sat", "Deep", "Crusher Deluxe", "Fold", "Odd Fold", "Classic Amp",
        "Kit One", "Warm Drive", "Acid Line", "Sub Growl", "Soft Knee" } },
    { "Most Downloaded (local rows: by name)", { .sortOrder = BrowserSortOrder::MostDownloaded }, allAToZ },

    { "search, tag and order together",
      { .text = "a", .tags = { "plv" }, .sortOrder = BrowserSortOrder::Newest },
      { "Acid Line", "Kit One", "Warm Drive", "Classic Amp" } },
};
} // namespace

TEST_F (LibraryQueryTest, QueriesGiveTheExpectedRowsInOrder)
{
    // The names are compared as a list, so a wrong order fails as well as a wrong row.
    for (const auto& c : queryCases)
        EXPECT_EQ (LibraryFixture::namesOf (lib.index.query (c.query)), c.expected) << c.what;
}

TEST_F (LibraryQueryTest, QueryingNeverReordersTheIndex)
{
    // The result is dropped on purpose: only a side effect on the index's own rows would matter
    // here.
    lib.index.query ({ .sortOrder = BrowserSortOrder::Newest });
    EXPECT_EQ (LibraryFixture::namesOf (lib.index.items()), allAToZ);
}

TEST (LibrarySort, OrdersRowsByEachKeyAndLeavesUnknownOrdersAlone)
{
    const auto row = [] (const char* name, juce::int64 created, int downloads)
    {
        BrowserItem item;
        item.name = name;
        item.createdAtMs = created;
        item.downloadCount = downloads;
        return item;
    };

    // The values are chosen to collide: "C" and "a" share a creation time, "b" and "a" a download
    // count. The mixed case also shows that names are compared without regard to it.
    const std::vector<BrowserItem> rows { row ("b", 0, 3), row ("C", 20, 0), row ("a", 20, 3), row ("d", 10, 9) };

    // Ties fall back to the name. Under Newest "a" comes before "C", both made at 20, and under
    // MostDownloaded "a" comes before "b", both with 3. An order outside the enum leaves the rows
    // as they were given.
    const std::vector<std::pair<BrowserSortOrder, juce::StringArray>> cases {
        { BrowserSortOrder::AToZ, { "a", "b", "C", "d" } },
        { BrowserSortOrder::Newest, { "a", "C", "d", "b" } },          // creation time 0 last
        { BrowserSortOrder::Oldest, { "b", "d", "a", "C" } },
        { BrowserSortOrder::MostDownloaded, { "d", "a", "b", "C" } },
        { static_cast<BrowserSortOrder> (9), { "b", "C", "a", "d" } }, // as collected
    };

    for (const auto& [order, expected] : cases)
    {
        // sortItems() works in place, so each order starts from a fresh copy; otherwise the last
        // case could not show the rows as collected.
        auto sorted = rows;
        PresetLibraryIndex::sortItems (sorted, order);
        EXPECT_EQ (LibraryFixture::namesOf (sorted), expected) << static_cast<int> (order);
    }
}

// No fixed result is listed. The test compares neighbours with JUCE's own comparison, so whatever
// way the sort takes, it must agree with that one for accents, Greek letters and empty names too.
TEST (LibrarySort, NameOrderFollowsJuceIgnoreCaseComparisonForAnyText)
{
    std::vector<BrowserItem> rows;

    for (const auto* name : { "émile", "Zebra", "ÄPFEL", "zeb", "Émile", "apfel", "ωmega", "B", "", "äpfel", "Ωmega",
                              "a", "straße", "STRASSE", "Ǆ", "ǆ" })
    {
        BrowserItem item;
        // The literals hold characters beyond ASCII, which a juce::String must be told to read as
        // UTF-8.
        item.name = juce::String::fromUTF8 (name);
        // The folder is the name without its first character, so "Zebra" lies in "ebra". This
        // gives Logical order a key that differs from the name, while one-letter names and the
        // empty one all share the empty folder and must be ordered by name.
        item.folder = item.name.substring (1);
        rows.push_back (item);
    }

    for (const auto order : { BrowserSortOrder::AToZ, BrowserSortOrder::Logical })
    {
        auto sorted = rows;
        PresetLibraryIndex::sortItems (sorted, order);
        ASSERT_EQ (sorted.size(), rows.size());

        // Comparing each row with the one before it is enough to show that the whole list is in
        // order.
        for (size_t i = 1; i < sorted.size(); ++i)
        {
            const auto& a = sorted[i - 1];
            const auto& b = sorted[i];
            // A to Z has no key before the name, so 0 sends every pair on to the comparison of
            // names.
            const int byKey = order == BrowserSortOrder::Logical ? a.folder.compareIgnoreCase (b.folder) : 0;
            // Equal names may stand in either order, as "Émile" and "émile" can.
            EXPECT_TRUE (byKey < 0 || (byKey == 0 && a.name.compareIgnoreCase (b.name) <= 0))
                << a.name << " before " << b.name;
        }
    }
}

TEST (LibrarySort, SearchTokensAreLowerCaseWordsWithoutBlanks)
{
    // Tabs and line breaks part words just as spaces do, and a run of them yields no empty word. A
    // text of nothing but white space gives no words at all.
    const BrowserQuery query { .text = "  Warm\t\tBASS\r\nlead  " };
    EXPECT_EQ (query.searchTokens(), juce::StringArray ({ "warm", "bass", "lead" }));
    EXPECT_TRUE (BrowserQuery { .text = " \t\n" }.searchTokens().isEmpty());
}

//==============================================================================
namespace
{
// Keeps the order in which the index returned the tags, so the tests also check that: highest
// count first, then by name ignoring case.
juce::String describe (const std::vector<PresetLibraryIndex::TagCount>& counts)
{
    juce::StringArray parts;

    for (const auto& c : counts)
        parts.add (c.tag + "=" + juce::String (c.count));

    return parts.joinIntoString (" ");
}
} // namespace

// Tags are counted over the rows that pass the other filters, so a list of tags can show what
// choosing one more would find. Single keeps its 6 although only two rows carry Tube.
TEST_F (LibraryQueryTest, CountsTagsOfRowsMatchingEverythingButTheTagFilter)
{
    // The selected tag does not narrow its own counts; tags differing in case count apart.
    EXPECT_EQ (describe (lib.index.countTags ({ .tags = { "Tube" } })),
               "PLV=6 Single=6 Scan=2 Tube=2 Wavefolding=2 Amp=1 Blend=1 Crush=1 Even Harmonics=1 Experimental=1 "
               "Fuzz=1 fuzz=1 Grit=1 Odd Harmonics=1 Preamp=1 Saturation=1 Series=1 Soft Clip=1 Tape=1");

    // Selected tags always appear, with 0 when no matching row carries them.
    EXPECT_EQ (describe (lib.index.countTags ({ .text = "loud", .tags = { "Tube", "Nowhere" } })),
               "Crush=1 Grit=1 PLV=1 Nowhere=0 Tube=0");

    // Kind and folder do narrow the counts: Curves holds just Fold and Odd Fold, so Single drops
    // from 6 to 2.
    EXPECT_EQ (describe (lib.index.countTags ({ .typeFilter = BrowserTypeFilter::TransferFunctionOnly,
                                                .folder = "Curves" })),
               "Single=2 Wavefolding=2 Odd Harmonics=1");
}

//==============================================================================
namespace
{
/** Roots by name, folders by label, each with its count: "Root(3)[A(2)[A/B(1)] C(1)]". */
juce::String describe (const PresetLibraryIndex::FolderNode& node, bool isRoot)
{
    // A root has an empty path and is shown by its name; other folders are shown by their full
    // path.
    auto text = (isRoot ? node.name : node.path) + "(" + juce::String (node.count) + ")";

    if (! node.children.empty())
    {
        juce::StringArray children;

        for (const auto& child : node.children)
        {
            // Checked on the way down, as the text does not show these fields: a folder has the
            // kind of its parent, and its name is the last part of its path.
            EXPECT_EQ (child.presetType, node.presetType) << child.path;
            EXPECT_EQ (child.name, child.path.fromLastOccurrenceOf ("/", false, false)) << child.path;
            children.add (describe (child, false));
        }

        text << "[" << children.joinIntoString (" ") << "]";
    }

    return text;
}

// The total is printed apart from the roots, so a mismatch between the two would show in the text.
juce::String describe (const PresetLibraryIndex::FolderTree& tree)
{
    juce::StringArray roots;

    for (const auto& root : tree.roots)
    {
        EXPECT_TRUE (root.path.isEmpty());
        roots.add (describe (root, true));
    }

    return "total " + juce::String (tree.total) + ": " + roots.joinIntoString (" ");
}
} // namespace

TEST_F (LibraryQueryTest, FolderTreeShowsEveryFolderWithMatchingRowsAndCountsSubFolders)
{
    // A folder's count includes its sub-folders: User(3) is one preset of its own, one in Bass and
    // one in Bassline. Rows outside any folder count only at the root, which is why Transfer
    // Functions has 5 where its folders add up to 4.
    const juce::String everything =
        "total 11: PLV Presets(6)[Heavy(1)[Heavy/Metal(1)] Shared Kits(1) User(3)[User/Bass(1) User/Bassline(1)]] "
        "Transfer Functions(5)[Curves(2)[Curves/Odd(1)] User(2)[User/Bass(1)]]";

    // Folders and roots without a matching row are left out, not shown with 0. When nothing
    // matches, the text therefore ends after the colon.
    const std::vector<std::pair<BrowserQuery, juce::String>> cases {
        { {}, everything },
        // The selected folder does not shape the tree.
        { { .folder = "User/Bass" }, everything },
        { { .text = "growl" }, "total 1: PLV Presets(1)[User(1)[User/Bass(1)]]" },
        { { .tags = { "Wavefolding" } }, "total 2: Transfer Functions(2)[Curves(2)[Curves/Odd(1)]]" },
        { { .typeFilter = BrowserTypeFilter::TransferFunctionOnly },
          "total 5: Transfer Functions(5)[Curves(2)[Curves/Odd(1)] User(2)[User/Bass(1)]]" },
        { { .typeFilter = BrowserTypeFilter::PluginOnly },
          "total 6: PLV Presets(6)[Heavy(1)[Heavy/Metal(1)] Shared Kits(1) User(3)[User/Bass(1) User/Bassline(1)]]" },
        { { .text = "nothing matches this" }, "total 0: " },
    };

    // Both fields go into the message because several cases leave one of them empty.
    for (const auto& [query, expected] : cases)
        EXPECT_EQ (describe (lib.index.buildFolderTree (query)), expected) << query.text << " " << query.folder;
}

TEST_F (LibraryQueryTest, FoldersDifferingOnlyInCaseAreOneFolderInTreeAndFilter)
{
    // A case-sensitive file system can hold "Bass" and "bass" side by side; the tree shows them
    // as one folder, so its filter admits both.
    writePluginPreset (lib.userPlugins.getChildFile ("bass/Low End.plvpreset"), { "Low End", "", "", "" }, 1, 0, "");
    // The fixture scanned before this file was written, so the index has to scan again to know it.
    lib.index.rescan();

    // Compared with the tree above, User has gone from 3 to 4, and one folder with 2 rows stands
    // where a second one might have appeared.
    EXPECT_EQ (describe (lib.index.buildFolderTree ({ .typeFilter = BrowserTypeFilter::PluginOnly })),
               "total 7: PLV Presets(7)[Heavy(1)[Heavy/Metal(1)] Shared Kits(1) User(4)[User/bass(2) User/Bassline(1)]]");

    // Neither spelling on disk is preferred: each of these, even one that no folder has, finds the
    // rows of both.
    for (const auto* folder : { "User/bass", "User/Bass", "USER/BASS" })
        EXPECT_EQ (LibraryFixture::namesOf (lib.index.query ({ .typeFilter = BrowserTypeFilter::PluginOnly, .folder = folder })),
                   juce::StringArray ({ "Low End", "Sub Growl" }))
            << folder;
}

TEST (LibraryFolderTree, EmptyIndexHasNoRoots)
{
    presets_test::TempFolders temp;
    // With both libraries null and no scan folders, the scan must still complete and each kind of
    // question must get an empty answer.
    PresetLibraryIndex index (nullptr, nullptr, {}, "PLV Presets", "Transfer Functions");
    index.rescan();

    const auto tree = index.buildFolderTree ({});
    EXPECT_TRUE (tree.roots.empty());
    EXPECT_EQ (tree.total, 0);
    EXPECT_TRUE (index.query ({}).empty());
    EXPECT_TRUE (index.countTags ({}).empty());
}
