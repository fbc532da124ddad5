/*
 * Checks how preset files become the rows of the library index, through full rescans, reindexing
 * of single files and the cache kept between scans. Most tests change files or factory overrides
 * in a LibraryFixture, call rescan() or reindexFile() and look at the rows again. The cache tests
 * put a counting provider in front of PresetMetadataReader to see which files are read, and
 * compare the kept index with one built afresh. Other tests cover the tag lists, tag parsing and
 * the metadata reader by themselves. The last one lets the folder work run in the background and
 * pumps the message loop until the rows are complete.
 */
#include "LibraryTestSupport.h"

#include "service/UserFolderWork.h"
#include "service/library/PresetFileUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

using namespace library_test;
using Service::BrowserItem;
using Service::PresetLibraryIndex;
using Service::PresetType;

namespace
{
// The scan in SetUp fills the rows, so each test starts from the complete list of the fixture's
// library.
class PresetLibraryIndexTest : public ::testing::Test
{
protected:
    void SetUp() override { lib.index.rescan(); }

    // Gives the first row with exactly this name, or -1 if there is none, so it serves for checks
    // of order and of absence alike.
    int positionOf (const juce::String& name) const
    {
        return LibraryFixture::namesOf (lib.index.items()).indexOf (name);
    }

    LibraryFixture lib;
};

// One expected row. The cases are matched by position, so they stand in the order in which the
// index lists them: by name, across types and folders.
struct RowCase
{
    const char* name;
    PresetType type;
    const char* folder;
    juce::StringArray typeTags;
    juce::StringArray tags;
    const char* author;
    bool isFactory;
    juce::int64 createdAtMs;
};
} // namespace

TEST_F (PresetLibraryIndexTest, RowsCarryFolderLabelsTypeTagsTagsAndCreationTimes)
{
    // Folder labels depend on where a file lies: user presets start with "User", factory presets
    // show just their subfolder and are blank at the top, and files from other folders carry
    // labels such as "Curves/Odd". The 10 * 3600 * 1000 adds 36000000 ms, so those presets date
    // from 10:00 UTC on that day.
    const std::vector<RowCase> cases {
        { "Acid Line", PresetType::Plugin, "User/Bassline", { "PLV", "Blend" }, { "Preamp" }, "", false, utcMs (2023, 2, 1) },
        { "Classic Amp", PresetType::Plugin, "", { "PLV", "Series" }, { "Amp" }, "", true, utcMs (2022, 6, 1) },
        // No lane count: only "PLV"; no creation text: the file's creation time.
        { "Crusher Deluxe", PresetType::Plugin, "Heavy/Metal", { "PLV" }, { "Crush", "Grit" }, "", true, utcMs (2021, 1, 1) },
        { "Deep", PresetType::TransferFunction, "User/Bass", { "Single" }, { "Even Harmonics" }, "", false, utcMs (2020, 1, 1) },
        { "Fold", PresetType::TransferFunction, "Curves", { "Single" }, { "Wavefolding" }, "", false, utcMs (2022, 1, 1) },
        { "Kit One", PresetType::Plugin, "Shared Kits", { "PLV", "Scan" }, { "Experimental" }, "", false,
          utcMs (2023, 1, 10) + 10 * 3600 * 1000 },
        { "Odd Fold", PresetType::TransferFunction, "Curves/Odd", { "Single" }, { "Odd Harmonics", "Wavefolding" }, "",
          false, utcMs (2022, 1, 1) },
        { "Soft Knee", PresetType::TransferFunction, "User", { "Single" }, { "Soft Clip", "Tube" }, "ana", false,
          utcMs (2023, 5, 1) },
        // Blanks trimmed, empty piece dropped, exact repeat dropped, other case kept.
        { "Sub Growl", PresetType::Plugin, "User/Bass", { "PLV", "Single" }, { "Fuzz", "fuzz" }, "Bo", false,
          utcMs (2023, 3, 1) },
        { "Tape Sat", PresetType::TransferFunction, "", { "Single" }, { "Tape" }, "", true, utcMs (2019, 1, 1) },
        // No stored name: the file name without its extension.
        { "Warm Drive", PresetType::Plugin, "User", { "PLV", "Scan" }, { "Tube", "Saturation" }, "Ana", false,
          utcMs (2023, 1, 10) + 10 * 3600 * 1000 },
    };

    // Must hold before the loop, which indexes both lists with the same position.
    ASSERT_EQ (lib.index.items().size(), cases.size());

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto& expected = cases[i];
        const auto& row = lib.index.items()[i];
        SCOPED_TRACE (expected.name);

        EXPECT_EQ (row.name, expected.name);
        EXPECT_EQ (row.type, expected.type);
        EXPECT_EQ (row.folder, expected.folder);
        EXPECT_EQ (row.typeTags, expected.typeTags);
        EXPECT_EQ (row.tags, expected.tags);
        EXPECT_EQ (row.author, expected.author);
        EXPECT_EQ (row.isFactory, expected.isFactory);
        // A key is present exactly on factory rows; overrides are stored under it.
        EXPECT_EQ (row.factoryKey.isNotEmpty(), expected.isFactory);
        EXPECT_EQ (row.createdAtMs, expected.createdAtMs);
        EXPECT_EQ (row.searchText, PresetLibraryIndex::buildSearchText (row));
        EXPECT_FALSE (row.isRemote);
        EXPECT_TRUE (row.file.existsAsFile());
    }

    EXPECT_EQ (lib.rowNamed ("Classic Amp")->factoryKey, "Pellucite Vivuzedude/Classic Amp.plvpreset");
    // The key is built from the folder and file name, not from the name shown, so renaming a
    // preset by an override does not change the key that finds the override.
    EXPECT_EQ (lib.rowNamed ("Crusher Deluxe")->factoryKey, "Pellucite Vivuzedude/Heavy/Metal/crusher.v2.plvpreset");
    EXPECT_EQ (lib.rowNamed ("Tape Sat")->factoryKey, "Transfer Functions/Tape Sat.tfunc");
}

TEST_F (PresetLibraryIndexTest, SearchTextIsEveryShownFieldInLowerCase)
{
    // The order is name, author, description, tags, type tags, with blanks between the parts and
    // between the tags.
    EXPECT_EQ (lib.rowNamed ("Warm Drive")->searchText, "warm drive ana smooth tube warmth tube saturation plv scan");

    BrowserItem bare;
    // Five empty parts are still joined by four blanks; empty fields are not skipped.
    EXPECT_EQ (PresetLibraryIndex::buildSearchText (bare), "    ");
}

TEST_F (PresetLibraryIndexTest, FactoryOverridesHideRowsAndReplaceNonEmptyFields)
{
    // "Gone" is hidden by its override; the crusher shows the override's name over its own
    // description, which the override leaves empty.
    EXPECT_EQ (lib.rowNamed ("Gone"), nullptr);
    EXPECT_EQ (lib.rowNamed ("Crusher Deluxe")->description, "Loud");

    // The empty name keeps the file's own "Classic Amp", while the given tags replace the stored
    // "Amp" instead of being added to it. The preset file is not touched, so the reindex is what
    // brings the override into the row.
    Service::FactoryOverrideStore::write (LibraryFixture::keyOf (lib.classicAmp(), lib.factoryPlugins),
                                          { false, {}, "Reworked", "Clean Boost, Amp" });
    lib.index.reindexFile (lib.classicAmp());

    const auto* amp = lib.rowNamed ("Classic Amp");
    ASSERT_NE (amp, nullptr);
    EXPECT_EQ (amp->description, "Reworked");
    EXPECT_EQ (amp->tags, juce::StringArray ({ "Clean Boost", "Amp" }));
    // Search text has to be built after the override is applied, or a search would still match the
    // old description.
    EXPECT_TRUE (amp->searchText.contains ("reworked"));

    // Hiding it afterwards: reindexing drops the row, and so does every later rescan.
    Service::FactoryOverrideStore::write (LibraryFixture::keyOf (lib.classicAmp(), lib.factoryPlugins),
                                          { true, {}, {}, {} });
    lib.index.reindexFile (lib.classicAmp());
    EXPECT_EQ (lib.rowNamed ("Classic Amp"), nullptr);

    lib.index.rescan();
    EXPECT_EQ (lib.rowNamed ("Classic Amp"), nullptr);
    // Hiding removes the row and leaves the file on disk.
    EXPECT_TRUE (lib.classicAmp().existsAsFile());
}

TEST_F (PresetLibraryIndexTest, ReindexAppendsNewFilesSortedAndKeepsExistingRowsInPlace)
{
    // A new file with two dots in its name and no stored name.
    const auto lead = lib.userCurves.getChildFile ("Lead.v2.tfunc");
    writeTransferFunction (lead, {}, utcMs (2024, 1, 1));
    lib.index.reindexFile (lead);

    // Sorted in between "Kit One" at 5 and "Odd Fold", which moves from 6 to 7.
    EXPECT_EQ (positionOf ("Lead.v2"), 6);
    EXPECT_EQ (lib.rowNamed ("Lead.v2")->folder, "User");

    // An edited file keeps its position even when its new name sorts elsewhere.
    const int before = positionOf ("Warm Drive");
    // The row is the last one, at 11 after the insertion, and "Aardvark" would sort to 0, so a new
    // sort of the list would show at once.
    ASSERT_TRUE (Service::PresetFileUtils::updateMetadata (lib.warmDrive(), { .name = "Aardvark" }));
    lib.index.reindexFile (lib.warmDrive());
    EXPECT_EQ (positionOf ("Aardvark"), before);
    EXPECT_EQ (positionOf ("Warm Drive"), -1);

    // A deleted file loses its row. Another letter case names it only where the file system
    // ignores case.
    ASSERT_TRUE (lead.deleteFile());
    lib.index.reindexFile (juce::File (lead.getFullPathName().toUpperCase()));
    EXPECT_EQ (positionOf ("Lead.v2") == -1, ! juce::File::areFileNamesCaseSensitive());
    // The exact path drops the row on either kind of file system. Where the upper-case path has
    // already done so, this second call must do no harm.
    lib.index.reindexFile (lead);
    EXPECT_EQ (positionOf ("Lead.v2"), -1);

    // A folder or an empty path adds nothing.
    const auto count = lib.index.items().size();
    lib.index.reindexFile (lib.userCurves);
    lib.index.reindexFile (juce::File());
    EXPECT_EQ (lib.index.items().size(), count);
}

TEST_F (PresetLibraryIndexTest, ReindexedFactoryFileIsRecognisedAsFactory)
{
    // reindexFile gets nothing but a path, so the factory flag, the key and the label "Warm" all
    // have to come from where the file lies under the factory folder.
    const auto added = lib.factoryCurves.getChildFile ("Warm/Glow.tfunc");
    writeTransferFunction (added, { "Glow", "", "", "" }, utcMs (2024, 1, 1));
    lib.index.reindexFile (added);

    const auto* row = lib.rowNamed ("Glow");
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->isFactory);
    EXPECT_EQ (row->factoryKey, "Transfer Functions/Warm/Glow.tfunc");
    EXPECT_EQ (row->folder, "Warm");
}

TEST (PresetLibraryIndexWithoutManagers, NullManagerAddsNothingAndNoProviderGivesFileNames)
{
    presets_test::TempFolders temp;
    const auto user = Service::AppDataPaths::userTransferFunctionPresets();
    // The stored name, tags and author are there to be ignored: with an empty provider nothing
    // reads them, and the row falls back on the file name.
    Service::PresetManager curves (nullptr, nullptr, nullptr, nullptr, "tfunc",
                                   Service::AppDataPaths::factoryTransferFunctionPresets(), user);
    writeTransferFunction (user.getChildFile ("Glass.tfunc"), { "Named", "", "Tube", "Ana" }, utcMs (2022, 2, 2));

    PresetLibraryIndex index (nullptr, &curves, {}, "PLV Presets", "Transfer Functions");
    index.rescan();

    // Has to stop the test on a wrong count, since front() on an empty list is undefined.
    ASSERT_EQ (index.items().size(), 1u);
    const auto& row = index.items().front();
    EXPECT_EQ (row.name, "Glass");
    EXPECT_TRUE (row.tags.isEmpty());
    EXPECT_TRUE (row.author.isEmpty());
    // The type tag and the creation time need no provider: one follows from the preset type, the
    // other is the file's own time.
    EXPECT_EQ (row.typeTags, juce::StringArray ({ "Single" }));
    EXPECT_EQ (row.createdAtMs, utcMs (2022, 2, 2));
    EXPECT_EQ (row.folder, "User");
}

TEST (PresetLibraryIndexTags, SoundCharacterVocabularies)
{
    // The plug-in list is the common list with 11 more at its end, so 30 becomes 41 and index 30
    // is the first plug-in tag. Any other type gets the common list.
    const auto common = PresetLibraryIndex::getSoundCharacterTags (PresetType::TransferFunction);
    const auto plugin = PresetLibraryIndex::getSoundCharacterTags (PresetType::Plugin);

    ASSERT_EQ (common.size(), 30);
    ASSERT_EQ (plugin.size(), 41);
    EXPECT_EQ (common[0], "Clean Boost");
    EXPECT_EQ (common[4], "Vivuzedude");
    EXPECT_EQ (common[29], "Odd Harmonics");
    EXPECT_EQ (plugin[30], "Compression");
    EXPECT_EQ (plugin[40], "Series");
    EXPECT_EQ (PresetLibraryIndex::getSoundCharacterTags (PresetType::Other), common);

    for (int i = 0; i < common.size(); ++i)
        EXPECT_EQ (plugin[i], common[i]);

    // Drops everything up to and including "Odd Harmonics|", which leaves the 11 plug-in tags in
    // their exact order.
    EXPECT_EQ (plugin.joinIntoString ("|").fromFirstOccurrenceOf ("Odd Harmonics|", false, false),
               "Compression|Envelope|LFO|Modulated|Multicapture|Normalized|Hysteresis|Single|Scan|Blend|Series");
}

TEST (PresetLibraryIndexTags, TagTextIsSplitTrimmedAndDeduplicatedExactly)
{
    // Every comma splits, even between quotes, so "Lo, Fi" falls into two pieces that keep their
    // quote marks. The second "Warm" goes as an exact repeat, while "warm" stays.
    EXPECT_EQ (PresetLibraryIndex::parseTags (" Warm ,, Bass,Warm, warm ,\"Lo, Fi\" "),
               juce::StringArray ({ "Warm", "Bass", "warm", "\"Lo", "Fi\"" }));
    EXPECT_TRUE (PresetLibraryIndex::parseTags (" , ").isEmpty());
}

//==============================================================================
TEST (PresetMetadataReader, ReadsPluginPresetsWithSlugAndTransferFunctions)
{
    presets_test::TempFolders temp;
    const auto plugin = temp.file ("a/Lead.plvpreset");
    writePluginPreset (plugin, { "Lead", "Bright", "Tube, Amp", "Ana" }, 3, 2, "2023-04-05T06:07:08.009+02:00");

    auto meta = Service::PresetMetadataReader::read (plugin);
    EXPECT_EQ (meta.name, "Lead");
    EXPECT_EQ (meta.description, "Bright");
    EXPECT_EQ (meta.tags, "Tube, Amp");
    EXPECT_EQ (meta.author, "Ana");
    EXPECT_EQ (meta.numLanes, 3);
    EXPECT_EQ (meta.mixerMode, 2);
    // juce::Time counts months from 0, so 3 is April. 06:07:08.009 at +02:00 is 04:07:08.009 in
    // UTC, which the final false selects.
    EXPECT_EQ (meta.createdAtMs, juce::Time (2023, 3, 5, 4, 7, 8, 9, false).toMilliseconds());
    EXPECT_TRUE (meta.remoteSlug.isEmpty());

    // A slug stored by an upload or download is read back, so the row can be matched online.
    ASSERT_TRUE (Service::PresetFileUtils::updateRemoteSlug (plugin, "lead-123", {}, {}, {}, {}));
    EXPECT_EQ (Service::PresetMetadataReader::read (plugin).remoteSlug, "lead-123");

    const auto curve = temp.file ("a/Curve.tfunc");
    writeTransferFunction (curve, { "Curve", "Soft", "Tape", "Bo" }, utcMs (2021, 7, 7));
    meta = Service::PresetMetadataReader::read (curve);
    EXPECT_EQ (meta.name, "Curve");
    EXPECT_EQ (meta.author, "Bo");
    // A curve gets its time from the file's creation time, and its lane count stays at -1, the
    // value for "none".
    EXPECT_EQ (meta.createdAtMs, utcMs (2021, 7, 7));
    EXPECT_EQ (meta.numLanes, -1);
}

TEST (PresetMetadataReader, UnreadableInputGivesDefaults)
{
    presets_test::TempFolders temp;
    const auto garbage = temp.write ("Broken.plvpreset", "not a tree");
    const auto unknownTime = temp.file ("Odd.plvpreset");
    // A date text that cannot be parsed gives 0; the reader does not put the file's creation time
    // in its place.
    writePluginPreset (unknownTime, { "Odd", "", "", "" }, 1, 0, "yesterday");

    // Bytes that are no tree, a missing file, a folder, and a file that is no preset.
    const std::vector<juce::File> files { garbage, temp.file ("Missing.plvpreset"), temp.root,
                                          temp.write ("notes.txt", "text") };

    for (const auto& file : files)
    {
        const auto meta = Service::PresetMetadataReader::read (file);
        EXPECT_TRUE (meta.name.isEmpty()) << file.getFileName();
        EXPECT_EQ (meta.createdAtMs, 0) << file.getFileName();
        EXPECT_EQ (meta.numLanes, -1) << file.getFileName();
    }

    EXPECT_EQ (Service::PresetMetadataReader::read (unknownTime).createdAtMs, 0);
}

TEST_F (PresetLibraryIndexTest, ReindexingOneFileNeverOverwritesAnotherDifferingOnlyInCase)
{
    if (! juce::File::areFileNamesCaseSensitive())
        GTEST_SKIP() << "one file under both names here";

    const auto [upper, lower] = lib.writeCurvesDifferingOnlyInCase();
    lib.index.rescan();
    // Both rows have to be there at the start, or the checks below would pass or fail for the
    // wrong reason.
    ASSERT_NE (positionOf ("Upper Glow"), -1);
    ASSERT_NE (positionOf ("Lower Glow"), -1);

    ASSERT_TRUE (Service::PresetFileUtils::updateMetadata (lower, { .name = "Lower Glow 2" }));
    // If paths were matched ignoring case, this would replace the row of the upper-case file, and
    // the deletion further down would remove it.
    lib.index.reindexFile (lower);
    EXPECT_NE (positionOf ("Upper Glow"), -1);
    EXPECT_NE (positionOf ("Lower Glow 2"), -1);
    EXPECT_EQ (lib.rowNamed ("Upper Glow")->file, upper);
    EXPECT_EQ (lib.rowNamed ("Lower Glow 2")->file, lower);

    ASSERT_TRUE (lower.deleteFile());
    lib.index.reindexFile (lower);
    EXPECT_NE (positionOf ("Upper Glow"), -1);
    EXPECT_EQ (positionOf ("Lower Glow 2"), -1);
}

//==============================================================================
// A rescan keeps what it read of each file while the file's size and times stay the same.
namespace
{
// A fixture library with a second index of its own, whose provider notes each file it is asked to
// read. The fixture's built-in index reads separately and does not show up in the count.
struct CountingLibrary
{
    LibraryFixture lib;
    juce::StringArray reads; // file names, one per provider call

    // Declared last because it uses the managers in lib and writes to reads, so it has to be built
    // after both and destroyed before them. The provider captures this, so the object must not be
    // copied or moved.
    Service::PresetLibraryIndex index { lib.plugins.get(), lib.curves.get(),
                                        [this] (const juce::File& file) {
                                            reads.add (file.getFileName());
                                            return Service::PresetMetadataReader::read (file);
                                        },
                                        "PLV Presets", "Transfer Functions" };

    juce::StringArray rescanAndTakeReads()
    {
        // Clearing first leaves just the reads of this one scan. The result is sorted, so tests do
        // not depend on the order in which the folders are walked.
        reads.clearQuick();
        index.rescan();
        // A copy is returned and reads stays filled; a test that next calls reindexFile() has to
        // clear it first.
        auto taken = reads;
        taken.sort (false);
        return taken;
    }

    // Turns each row into one line of text, so that comparing two lists covers their order as well
    // as these fields.
    static std::vector<juce::String> rowSummary (const std::vector<BrowserItem>& rows)
    {
        std::vector<juce::String> summary;
        for (const auto& row : rows)
            summary.push_back (row.file.getFullPathName() + "|" + row.name + "|" + row.folder + "|" + row.searchText + "|"
                               + juce::String (row.createdAtMs) + "|" + row.factoryKey);
        return summary;
    }
};
} // namespace

TEST (PresetLibraryIndexCache, RepeatRescanOfAnUnchangedLibraryReadsNoFileAndListsTheSameRows)
{
    CountingLibrary counting;
    // The 11 reads match the 11 rows, so the hidden factory preset costs no read.
    EXPECT_EQ (counting.rescanAndTakeReads().size(), 11); // every listed file once
    const auto first = CountingLibrary::rowSummary (counting.index.items());

    EXPECT_TRUE (counting.rescanAndTakeReads().isEmpty());
    EXPECT_EQ (CountingLibrary::rowSummary (counting.index.items()), first);

    // Rows also equal those of an index that read everything afresh.
    counting.lib.index.rescan();
    EXPECT_EQ (CountingLibrary::rowSummary (counting.lib.index.items()), first);
}

TEST (PresetLibraryIndexCache, ChangedAddedAndRemovedFilesAreReadAgainOrDropped)
{
    CountingLibrary counting;
    auto& lib = counting.lib;
    // Fills the cache; its reads are of no interest here.
    counting.rescanAndTakeReads();

    // Same size, new modification time: read again. A longer text: read again.
    writeTransferFunction (lib.softKnee(), { "Soft Knea", "", "Soft Clip, Tube", "ana" }, utcMs (2023, 5, 1));
    writePluginPreset (lib.subGrowl(), { "Sub Growl Longer", "", "Fuzz", "Bo" }, 1, 0, "2023-03-01T00:00:00.000Z");
    const auto added = lib.userCurves.getChildFile ("Added.tfunc");
    writeTransferFunction (added, { "Added", "", "", "" }, utcMs (2024, 1, 1));
    ASSERT_TRUE (lib.warmDrive().deleteFile());

    // Every other file is answered from the cache, and the deleted one is not asked for.
    EXPECT_EQ (counting.rescanAndTakeReads(), juce::StringArray ({ "Added.tfunc", "Soft Knee.tfunc", "Sub Growl.plvpreset" }));
    const auto namesNow = LibraryFixture::namesOf (counting.index.items());
    EXPECT_TRUE (namesNow.contains ("Added"));
    EXPECT_TRUE (namesNow.contains ("Soft Knea"));
    EXPECT_TRUE (namesNow.contains ("Sub Growl Longer"));
    EXPECT_FALSE (namesNow.contains ("Warm Drive"));

    // A removed file is forgotten: written back with identical bytes and times, it is read again.
    writePluginPreset (lib.warmDrive(), { "", "Smooth tube warmth", "Tube, Saturation", "Ana" }, 3, 1, "2023-01-10T10:00:00.000Z");
    // The three files read by the previous scan are missing here, which shows that their new
    // stamps were kept.
    EXPECT_EQ (counting.rescanAndTakeReads(), juce::StringArray ({ "Warm Drive.plvpreset" }));
}

TEST (PresetLibraryIndexCache, ReindexReadsTheFileEvenWhenItsStampLooksUnchanged)
{
    CountingLibrary counting;
    counting.rescanAndTakeReads();

    counting.reads.clearQuick();
    // Size and times cannot reveal a save of equal length within one tick of the file clock, so
    // reindexFile does not rely on them and reads the file each time.
    counting.index.reindexFile (counting.lib.softKnee());
    EXPECT_EQ (counting.reads, juce::StringArray ({ "Soft Knee.tfunc" }));

    // A reindexed deletion drops the file; the next rescan reads nothing else.
    ASSERT_TRUE (counting.lib.softKnee().deleteFile());
    counting.index.reindexFile (counting.lib.softKnee());
    // No read is needed, so the reindex removed one entry and left the rest of the cache usable.
    EXPECT_TRUE (counting.rescanAndTakeReads().isEmpty());
    EXPECT_FALSE (LibraryFixture::namesOf (counting.index.items()).contains ("Soft Knee"));
}

namespace
{
// Covers more fields than rowSummary, such as author, description, tags and remote slug. The flags
// isRemote and detailsPending are not compared.
std::vector<juce::String> fullRows (const std::vector<BrowserItem>& rows)
{
    std::vector<juce::String> summary;

    for (const auto& row : rows)
        summary.push_back (juce::StringArray { row.file.getFullPathName(), juce::String (static_cast<int> (row.type)),
                                               row.name, row.author, row.description, row.tags.joinIntoString (","),
                                               row.typeTags.joinIntoString (","), juce::String (row.createdAtMs),
                                               row.isFactory ? "factory" : "", row.factoryKey, row.searchText,
                                               row.folder, row.remoteSlug }
                               .joinIntoString ("|"));

    return summary;
}
} // namespace

TEST (PresetLibraryIndexCache, RescansThroughChangesListWhatAFreshIndexLists)
{
    CountingLibrary counting;
    auto& lib = counting.lib;
    // Each call builds a new index with an empty cache over the same managers and overrides, so it
    // shows the library as it is at that moment and serves as the reference for the kept index.
    const auto fresh = [&lib]
    {
        PresetLibraryIndex index { lib.plugins.get(), lib.curves.get(), &Service::PresetMetadataReader::read,
                                   "PLV Presets", "Transfer Functions" };
        index.rescan();
        return fullRows (index.items());
    };

    // Each step changes the library, or what rows are built from besides the files; the kept index
    // must then list exactly what an index that reads everything lists.
    const std::vector<std::pair<const char*, std::function<void()>>> steps {
        { "nothing", [] {} },
        { "nothing again", [] {} },
        { "a file rewritten", [&] { writeTransferFunction (lib.softKnee(), { "Soft Knee 2", "", "Tube", "" }, utcMs (2023, 5, 1)); } },
        { "a file added deep down", [&] { writeTransferFunction (lib.userCurves.getChildFile ("A/B/C/New.tfunc"), { "New", "", "", "" }, utcMs (2024, 2, 2)); } },
        { "a file removed", [&] { ASSERT_TRUE (lib.warmDrive().deleteFile()); } },
        { "a factory preset renamed by an override",
          [&] { Service::FactoryOverrideStore::write (LibraryFixture::keyOf (lib.tapeSat(), lib.factoryCurves), { false, "Tape Deluxe", {}, "Tape, Grit" }); } },
        { "a factory preset hidden", [&] { Service::FactoryOverrideStore::write (LibraryFixture::keyOf (lib.classicAmp(), lib.factoryPlugins), { true, {}, {}, {} }); } },
        { "the overrides restored", [&] { Service::FactoryOverrideStore::restoreLibrary ("PLV Presets"); } },
        { "a scan folder removed", [&] { lib.curves->extraFolders.clear(); } },
        { "the scan folder back under a parent", [&] { lib.curves->extraFolders.add (lib.curvesFolder.getParentDirectory()); } },
        { "a file reindexed after a save", [&] {
              // The reindex stores what it has just read, and the rescan that follows must list
              // this saved state and not the one it had kept before.
              writeTransferFunction (lib.tapeSat(), { "Tape Sat", "Saved", "Tape", "" }, utcMs (2019, 1, 1));
              counting.index.reindexFile (lib.tapeSat()); } },
        { "a file reindexed after its deletion", [&] {
              ASSERT_TRUE (lib.subGrowl().deleteFile());
              // The file is already gone from the cache when the rescan comes, which must cope
              // with that.
              counting.index.reindexFile (lib.subGrowl()); } },
        { "a file renamed", [&] { ASSERT_TRUE (lib.crusher().moveFileTo (lib.crusher().getSiblingFile ("renamed.plvpreset"))); } },
    };

    // The changes add up on one library, so their order matters: the scan folder can come back
    // under its parent only after it has been removed, for instance.
    for (const auto& [what, change] : steps)
    {
        // A failed ASSERT inside a change leaves just that lambda, so the comparison below still
        // runs and names the step.
        change();
        counting.index.rescan();
        EXPECT_EQ (fullRows (counting.index.items()), fresh()) << "after " << what;
    }
}

TEST (PresetLibraryIndexCache, ARescanAfterAReindexListsTheScannedFilesAgain)
{
    CountingLibrary counting;
    counting.index.rescan();
    // Taken before the stray file exists, as the list that the last check has to get back.
    const auto scanned = fullRows (counting.index.items());

    // A reindexed file that no manager lists (outside every folder) is a row until the next rescan.
    const auto stray = counting.lib.temp.file ("stray/Stray.tfunc");
    writeTransferFunction (stray, { "Stray", "", "", "" }, utcMs (2024, 1, 1));
    // Reindexing adds a row for an existing preset file without asking whether a manager covers
    // its folder.
    counting.index.reindexFile (stray);
    EXPECT_TRUE (LibraryFixture::namesOf (counting.index.items()).contains ("Stray"));
    EXPECT_EQ (counting.index.items().size(), scanned.size() + 1);

    // The scan rebuilds the list from what the managers report: the stray row goes, and the others
    // come from the cache without a read.
    EXPECT_TRUE (counting.rescanAndTakeReads().isEmpty());
    EXPECT_EQ (fullRows (counting.index.items()), scanned);
}

// A library larger than the thousand answers the folder work keeps: a first scan that takes the
// reads only after many have landed (a busy message thread) still reads each file once, and
// every row fills in.
TEST (PresetLibraryIndexCache, AFirstScanOfALargeLibraryReadsEachFileOnce)
{
    LibraryFixture lib;
    // Has to stay above the thousand answers mentioned above, or none of them would be pushed out
    // before it is used.
    constexpr int kitSize = 1500;
    const auto kit = lib.temp.file ("Large Kit");
    for (int i = 0; i < kitSize; ++i)
        writePluginPreset (kit.getChildFile ("Large " + juce::String (i) + ".plvpreset"), { "", "Large", "", "" }, 1, 0, "");
    // Added after the files are written, so the folder is complete when the scan first meets it.
    lib.plugins->extraFolders.add (kit);

    // The lock and the map are declared before the index, whose provider uses both, so they
    // outlive it.
    std::mutex lock;
    std::map<juce::String, int> readsOf; // under the lock
    PresetLibraryIndex index { lib.plugins.get(), lib.curves.get(),
                               [&] (const juce::File& file) {
                                   {
                                       // Guards the map, as the provider can be called away from
                                       // the message thread. The block ends before the file is
                                       // read, so reads do not wait for one another.
                                       const std::lock_guard<std::mutex> guard (lock);
                                       ++readsOf[file.getFullPathName()];
                                   }
                                   return Service::PresetMetadataReader::read (file);
                               },
                               "PLV Presets", "Transfer Functions" };
    // Both managers get this callback, so each folder answer refreshes the rows. The test calls
    // rescan() just once and depends on it to see rows appear.
    const auto relist = [&index] { index.refreshRows(); };
    lib.plugins->onFolderAnswered = relist;
    lib.curves->onFolderAnswered = relist;

    // As the product runs: nothing waits for the folder work.
    const Service::UserFolderWork::ScopedPatience noWaiting { 0 };
    // A row can be listed before its file has been read, with detailsPending set, so counting the
    // rows alone would end the wait too early.
    const auto kitRowsFilledIn = [&index, &kit]
    {
        int filled = 0;
        for (const auto& row : index.items())
            filled += row.file.isAChildOf (kit) && ! row.detailsPending ? 1 : 0;
        return filled;
    };

    index.rescan();
    // One minute at most, so rows that never fill in give a failed check and not a test that
    // hangs.
    const auto until = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    while (kitRowsFilledIn() < kitSize && juce::Time::getMillisecondCounterHiRes() < until)
    {
        // The message thread busy until every read under way has landed.
        for (int wait = 0; wait < 2000 && Service::UserFolderWork::underWay() > 0; ++wait)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        // Runs the message loop for 20 ms, during which queued answers are delivered and rows
        // filled in.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    EXPECT_EQ (kitRowsFilledIn(), kitSize);
    // Held to the end of the test, because a read could still be under way while the map is
    // walked.
    const std::lock_guard<std::mutex> guard (lock);
    int readAgain = 0;
    // Counts the files that were read more than once, not the extra reads: a file read three times
    // adds 1.
    for (const auto& [path, reads] : readsOf)
        readAgain += reads > 1 ? 1 : 0;
    EXPECT_EQ (readAgain, 0) << "files read more than once in a first scan";
    // At least, not exactly, because the fixture's other presets go through the same provider.
    EXPECT_GE (readsOf.size(), (size_t) kitSize);
}
