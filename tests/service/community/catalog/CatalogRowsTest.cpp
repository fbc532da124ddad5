/*
 * Tests how catalogue rows are made, stored and read back. Listed presets and stored attributes
 * both become BrowserItem rows under the same length limits, and a row must survive being turned
 * into a tree and back. Service times must compare as moments rather than as text. The file tests
 * then work on a real target in a temporary folder: writes go through uniquely named temporaries,
 * a failed write must leave the old file whole with no temporary behind, and concurrent readers
 * must see complete documents.
 */
#include "CatalogTestSupport.h"
#include "service/FailingDisk.h"
#include "service/community/CommunityFieldLimits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace Service;
using namespace catalog_test;

namespace
{

// Fills in every field the row tests compare. The file size is above 2147483647, so passing it
// through a 32-bit int would show, and the creation time carries both an offset and milliseconds.
CommunityPreset listed (const juce::String& type, const juce::String& slug = "s")
{
    CommunityPreset preset;
    preset.slug = slug;
    preset.title = "Warm Tape";
    preset.author = "Ana";
    preset.description = "Soft Knee";
    preset.tags = { "warm", "tape" };
    preset.type = type;
    preset.fileSize = 3000000000LL;
    preset.downloadCount = 42;
    preset.createdAt = "2024-05-01T14:03:07.250+02:00";
    preset.updatedAt = "2024-06-01T10:00:00Z";
    return preset;
}

TEST (CatalogRowsTest, ListedPresetBecomesRemoteRow)
{
    const auto row = CatalogRows::communityPresetToItem (listed ("preset"));
    ASSERT_TRUE (row.has_value());

    EXPECT_EQ (row->type, PresetType::Plugin);
    EXPECT_EQ (row->remoteSlug, "s");
    EXPECT_EQ (row->name, "Warm Tape");
    EXPECT_EQ (row->author, "Ana");
    EXPECT_EQ (row->description, "Soft Knee");
    EXPECT_EQ (row->tags, juce::StringArray ({ "warm", "tape" }));
    EXPECT_EQ (row->typeTags, juce::StringArray ({ "PLV" }));
    // 14:03:07.250 at +02:00 is 12:03:07.250 UTC, so dropping either the offset or the fraction
    // would fail here.
    EXPECT_EQ (row->createdAtMs, juce::Time::fromISO8601 ("2024-05-01T12:03:07.250Z").toMilliseconds());
    EXPECT_EQ (row->fileSize, 3000000000LL);
    EXPECT_EQ (row->downloadCount, 42);
    EXPECT_EQ (row->updatedAt, "2024-06-01T10:00:00Z");
    EXPECT_TRUE (row->isRemote);
    EXPECT_FALSE (row->isFactory);
    EXPECT_EQ (row->file, juce::File());
    EXPECT_TRUE (row->folder.isEmpty());
    // Lower-cased name, author, description, tags and type tag, joined with single spaces in that
    // order.
    EXPECT_EQ (row->searchText, "warm tape ana soft knee warm tape plv");

    const auto curve = CatalogRows::communityPresetToItem (listed ("curve"));
    ASSERT_TRUE (curve.has_value());
    EXPECT_EQ (curve->type, PresetType::TransferFunction);
    EXPECT_EQ (curve->typeTags, juce::StringArray ({ "Transfer Function" }));

    // Types match exactly, case included. An empty type is refused in a listing, whereas a stored
    // row with an empty type is read as a curve.
    for (const auto* type : { "", "Preset", "other" })
        EXPECT_FALSE (CatalogRows::communityPresetToItem (listed (type)).has_value()) << type;

    // A valid type is not enough: without a slug there is nothing to find the row by.
    EXPECT_FALSE (CatalogRows::communityPresetToItem (listed ("preset", "")).has_value());
}

TEST (CatalogRowsTest, OverlongTextsAreCutAndOverlongSlugsRefusedWhereverTheRowComesFrom)
{
    using namespace CommunityFieldLimits;
    const auto longText = [] (int length) { return juce::String::repeatedString ("w", length); };

    auto preset = listed ("preset");
    preset.title = longText (1000000);
    preset.author = longText (maxAuthorLength + 1);
    preset.description = longText (maxDescriptionLength + 1);
    // One tag too many, each one character too long, so the limit on the count and the limit on
    // the length are both exercised.
    preset.tags.clear();

    for (int i = 0; i < maxTags + 1; ++i)
        preset.tags.add (longText (maxTagLength + 1));

    CatalogRows::RowAttributes attributes;
    attributes.slug = preset.slug;
    attributes.type = preset.type;
    attributes.title = preset.title;
    attributes.author = preset.author;
    attributes.description = preset.description;
    // Stored attributes hold the tags as one newline-separated text, while a listing holds them as
    // an array.
    attributes.tags = preset.tags.joinIntoString ("\n");

    const auto fromListing = CatalogRows::communityPresetToItem (preset);
    const auto fromFile = CatalogRows::catalogAttributesToItem (attributes);

    for (const auto* row : { &fromListing, &fromFile })
    {
        ASSERT_TRUE (row->has_value());
        const auto& item = **row;
        // Lengths, not texts: a failure should not print a megabyte.
        EXPECT_EQ (item.name.length(), maxTitleLength);
        EXPECT_EQ (item.author.length(), maxAuthorLength);
        EXPECT_EQ (item.description.length(), maxDescriptionLength);
        ASSERT_EQ (item.tags.size(), maxTags);
        EXPECT_EQ (item.tags[0].length(), maxTagLength);
        // The search text is built from what the row keeps.
        EXPECT_LT (item.searchText.length(), maxTitleLength + maxAuthorLength + maxDescriptionLength
                                                 + maxTags * (maxTagLength + 1) + 10);
    }

    // A slug just at the cap is kept; one beyond it refused.
    preset.slug = attributes.slug = longText (maxSlugLength);
    EXPECT_TRUE (CatalogRows::communityPresetToItem (preset).has_value());
    EXPECT_TRUE (CatalogRows::catalogAttributesToItem (attributes).has_value());

    // Unlike the other texts, a slug is not cut: the shortened one would be a different key and
    // could match another preset's row.
    preset.slug = attributes.slug = longText (maxSlugLength + 1);
    EXPECT_FALSE (CatalogRows::communityPresetToItem (preset).has_value());
    EXPECT_FALSE (CatalogRows::catalogAttributesToItem (attributes).has_value());
}

TEST (CatalogRowsTest, RowSurvivesTheTreeRoundTrip)
{
    auto preset = listed ("curve");
    // The empty tag in the middle checks that splitting the stored text on newlines does not drop
    // it or close the gap.
    preset.tags = { "warm", "", "tape" };
    const auto row = *CatalogRows::communityPresetToItem (preset);

    const auto tree = CatalogRows::catalogItemToTree (row);
    EXPECT_EQ (tree.getType().toString(), "preset");
    EXPECT_EQ (tree["tags"].toString(), "warm\n\ntape");
    EXPECT_EQ (tree["type"].toString(), "curve");

    // Properties keep the order they were first set in, which is also the order of the attributes
    // in the written XML. The loop checks these ten positions and would not notice extra
    // properties after them.
    const juce::StringArray expectedOrder { "slug", "title", "author", "description", "tags", "type",
                                            "fileSize", "downloadCount", "createdAt", "updatedAt" };

    for (int i = 0; i < expectedOrder.size(); ++i)
        EXPECT_EQ (tree.getPropertyName (i).toString(), expectedOrder[i]);

    // The tree carries no search text or type tags, so equality below shows they are rebuilt from
    // the stored fields with the same result.
    const auto back = CatalogRows::catalogTreeToItem (tree);
    ASSERT_TRUE (back.has_value());
    EXPECT_EQ (back->remoteSlug, row.remoteSlug);
    EXPECT_EQ (back->type, row.type);
    EXPECT_EQ (back->name, row.name);
    EXPECT_EQ (back->author, row.author);
    EXPECT_EQ (back->description, row.description);
    EXPECT_EQ (back->tags, row.tags);
    EXPECT_EQ (back->typeTags, row.typeTags);
    EXPECT_EQ (back->fileSize, row.fileSize);
    EXPECT_EQ (back->downloadCount, row.downloadCount);
    EXPECT_EQ (back->createdAtMs, row.createdAtMs);
    EXPECT_EQ (back->updatedAt, row.updatedAt);
    EXPECT_EQ (back->searchText, row.searchText);
    EXPECT_TRUE (back->isRemote);
}

TEST (CatalogRowsTest, TypeAttributeRules)
{
    // When present is false the property is not set at all, which keeps a missing type apart from
    // an empty one; both are read as a curve. The null text belongs to that case alone and must
    // not reach setProperty.
    struct Case { const char* typeText; bool present; std::optional<PresetType> expected; };

    const Case cases[] = {
        { "curve",  true,  PresetType::TransferFunction },
        { "preset", true,  PresetType::Plugin },
        { "",       true,  PresetType::TransferFunction },
        { nullptr,  false, PresetType::TransferFunction },
        { "tfunc",  true,  std::nullopt },
        { "Curve",  true,  std::nullopt },
    };

    for (const auto& c : cases)
    {
        // The node's own name plays no part: a tree called "anything" is read like one called
        // "preset".
        juce::ValueTree tree ("anything");
        tree.setProperty ("slug", "x", nullptr);

        if (c.present)
            tree.setProperty ("type", c.typeText, nullptr);

        const auto row = CatalogRows::catalogTreeToItem (tree);
        // Stops the test on a mismatch, so that a row being present below guarantees that expected
        // holds a value to dereference.
        ASSERT_EQ (row.has_value(), c.expected.has_value()) << (c.typeText != nullptr ? c.typeText : "(missing)");

        if (row)
            EXPECT_EQ (row->type, *c.expected);
    }

    juce::ValueTree noSlug ("preset");
    noSlug.setProperty ("type", "curve", nullptr);
    EXPECT_FALSE (CatalogRows::catalogTreeToItem (noSlug).has_value());
}

TEST (CatalogRowsTest, GarbageAttributesGiveSafeDefaults)
{
    // No type is set either, so the row exists through the rule for missing types. Unreadable
    // numbers and times must become 0 instead of costing the whole row.
    juce::ValueTree tree ("preset");
    tree.setProperty ("slug", "x", nullptr);
    tree.setProperty ("fileSize", "lots", nullptr);
    tree.setProperty ("downloadCount", "-", nullptr);
    tree.setProperty ("createdAt", "yesterday", nullptr);

    const auto row = CatalogRows::catalogTreeToItem (tree);
    ASSERT_TRUE (row.has_value());
    EXPECT_EQ (row->fileSize, 0);
    EXPECT_EQ (row->downloadCount, 0);
    EXPECT_EQ (row->createdAtMs, 0);
    EXPECT_TRUE (row->tags.isEmpty());
}

TEST (CatalogRowsTest, ServiceTimesAreReadAndComparedAsTimes)
{
    const auto tenThirtyUtc = juce::Time::fromISO8601 ("2024-05-01T10:30:00Z").toMilliseconds();

    struct ParseCase { const char* text; std::optional<juce::int64> expected; };

    // A time without a zone counts as UTC, and a space may stand in for the T. Fractions are cut
    // to milliseconds, so .5 gives 500 and .123456789 gives 123, but a dot with no digits after it
    // makes the whole text unreadable.
    const ParseCase parses[] = {
        { "2024-05-01T10:30:00Z",             tenThirtyUtc },
        { "2024-05-01 10:30:00",              tenThirtyUtc },
        { "2024-05-01T12:30:00+02:00",        tenThirtyUtc },
        { "2024-05-01T10:30:00.000000z",      tenThirtyUtc },
        { "2024-05-01T10:30:00.5Z",           tenThirtyUtc + 500 },
        { "2024-05-01T10:30:00.123456789Z",   tenThirtyUtc + 123 },
        { "2024-05-01T10:30:00.Z",            std::nullopt },
        { "",                                 std::nullopt },
        { "soon",                             std::nullopt },
        { "2024-05-01T25:xx",                 std::nullopt },
    };

    for (const auto& c : parses)
        EXPECT_EQ (CatalogRows::parseServiceTime (c.text), c.expected) << c.text;

    struct CompareCase { const char* candidate; const char* current; bool later; };

    // Only a readable candidate can be later. It beats an empty or unreadable current time, while
    // an unreadable candidate loses even to an empty one. Equal moments are not later, however
    // they are written.
    const CompareCase compares[] = {
        // As texts the first is the greater; as times it is half an hour earlier.
        { "2024-05-01T12:00:00+02:00",   "2024-05-01T10:30:00Z",        false },
        { "2024-05-01T10:30:00Z",        "2024-05-01T12:00:00+02:00",   true },
        { "2024-05-01T10:30:00.5Z",      "2024-05-01T10:30:00Z",        true },
        { "2024-05-01T10:30:00Z",        "2024-05-01T10:30:00.000Z",    false },
        { "2024-05-01T10:30:00Z",        "",                            true },
        { "2024-05-01T10:30:00Z",        "garbage",                     true },
        { "garbage",                     "",                            false },
        { "zzz",                         "2024-05-01T10:30:00Z",        false },
    };

    for (const auto& c : compares)
        EXPECT_EQ (CatalogRows::isLaterUpdate (c.candidate, c.current), c.later) << c.candidate << " vs " << c.current;
}

//==============================================================================
class CatalogFilesTest : public ::testing::Test
{
protected:
    // Must stay declared before target, whose initialiser reads temp.root; members are initialised
    // in declaration order.
    TempRoots temp;
    // The nested folders are not created by the fixture, so tests that put text there directly
    // call createDirectory first.
    juce::File target = temp.root.getChildFile ("deep/folder/community-catalog.xml");

    // The marker and index make up each slug, so trees of equal size from different writers can be
    // told apart. The newline inside tags makes every written tree exercise attribute escaping.
    static juce::ValueTree treeWith (int children, const juce::String& marker)
    {
        juce::ValueTree tree ("CommunityCatalog");

        for (int i = 0; i < children; ++i)
        {
            juce::ValueTree child ("preset");
            child.setProperty ("slug", marker + juce::String (i), nullptr);
            child.setProperty ("tags", "a\nb", nullptr);
            tree.appendChild (child, nullptr);
        }

        return tree;
    }

    // Looks only in the target's own folder, not below it, since temporaries are made beside the
    // target.
    juce::Array<juce::File> temporaries() const
    {
        return target.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.tmp");
    }
};

TEST_F (CatalogFilesTest, WritesJuceXmlThroughUniqueTemporary)
{
    // Two names for the same target must differ, or two instances saving at once would write into
    // one temporary. Staying in the target's folder keeps a rename onto it within one file system.
    const auto first = CatalogFiles::uniqueTemporaryFileFor (target);
    const auto second = CatalogFiles::uniqueTemporaryFileFor (target);
    EXPECT_NE (first, second);
    EXPECT_EQ (first.getParentDirectory(), target.getParentDirectory());
    EXPECT_TRUE (first.getFileName().startsWith ("community-catalog.xml."));
    EXPECT_TRUE (first.getFileName().endsWith (".tmp"));

    // Nothing has created deep/folder yet, so the write also has to make the missing parents.
    ASSERT_TRUE (CatalogFiles::writeTreeAsXmlFile (target, treeWith (3, "a")));

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // The newline must be written as a character reference: XML parsers turn a raw newline in an
    // attribute value into a space, which would merge the two tags into one.
    EXPECT_TRUE (text.contains ("tags=\"a&#10;b\""));
    EXPECT_TRUE (temporaries().isEmpty());

    const auto read = CatalogFiles::readXmlFile (target);
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*read).isEquivalentTo (treeWith (3, "a")));
}

TEST_F (CatalogFilesTest, FailedWriteLeavesTargetAndNoTemporary)
{
    ASSERT_TRUE (CatalogFiles::writeTreeAsXmlFile (target, treeWith (1, "old")));

    // An invalid tree has nothing to write, and a target that is a folder cannot be replaced by a
    // file. Both must fail without touching the document saved above.
    EXPECT_FALSE (CatalogFiles::writeTreeAsXmlFile (target, juce::ValueTree()));
    EXPECT_FALSE (CatalogFiles::writeTreeAsXmlFile (target.getParentDirectory(), treeWith (1, "x")));

    // The folder the target should go in is a file.
    const auto blocked = temp.root.getChildFile ("blocker");
    // With a plain file where the parent folder should be, the folder cannot be created and the
    // write fails before any content is written.
    blocked.replaceWithText ("x");
    EXPECT_FALSE (CatalogFiles::writeTreeAsXmlFile (blocked.getChildFile ("community-catalog.xml"), treeWith (1, "x")));

    const auto read = CatalogFiles::readXmlFile (target);
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (juce::ValueTree::fromXml (*read).isEquivalentTo (treeWith (1, "old")));
    EXPECT_TRUE (temporaries().isEmpty());
}

TEST_F (CatalogFilesTest, RefusedWritesAreNamedByWhatTheSystemSaid)
{
    // What the write(2) of the catalogue met, as a user reads it, whoever runs the process (the
    // superuser passes every permission check on the folder, so only the error tells).
    const auto folder = target.getParentDirectory().getFullPathName();

    struct Case
    {
        int error;
        juce::String reason;
    };

    // Full disk and quota have their own wording, and the two errors about the folder name its
    // path. EIO stands for the remaining errors, which fall back to the system's own text in
    // brackets.
    const Case cases[] = {
        { ENOSPC, "the disk is full" },
        { EDQUOT, "the disk quota is used up" },
        { EROFS,  "the folder " + folder + " is on a read-only disk" },
        { EACCES, "the folder " + folder + " is read-only" },
        { EIO,    "the disk refused the write (" + juce::String (std::strerror (EIO)) + ")" },
    };

    // Written before any failure is set up, so each case below has a good file that must come
    // through unchanged.
    ASSERT_TRUE (CatalogFiles::writeTreeAsXmlFile (target, treeWith (1, "old")));
    const auto before = target.loadFileAsString();
    std::vector<BrowserItem> rows (3);

    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].remoteSlug = "s" + juce::String ((int) i);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reason);
        // Lives for one pass of the loop, so its error covers both writes below and is gone before
        // the next case sets its own.
        failing_disk::ScopedFullDisk disk (10, c.error);

        // Rows and trees are written through separate functions, so each must fail, keep the
        // system error in its result and lead to the same wording.
        const auto rowsWritten = CatalogFiles::writeCatalogRows (target, rows);
        EXPECT_FALSE (rowsWritten.written);
        EXPECT_EQ (CatalogFiles::describeWriteProblem (target, rowsWritten.systemError), c.reason);

        const auto treeWritten = CatalogFiles::writeTreeAsXmlFile (target, treeWith (2, "new"));
        EXPECT_FALSE (treeWritten.written);
        EXPECT_EQ (CatalogFiles::describeWriteProblem (target, treeWritten.systemError), c.reason);

        // Compared as raw text, so even a rewrite with equivalent content would be noticed.
        EXPECT_EQ (target.loadFileAsString(), before);
        EXPECT_TRUE (temporaries().isEmpty());
    }
}

TEST_F (CatalogFilesTest, ConcurrentWritersNeverLeaveAPartialFile)
{
    // Several plug-in instances saving at once, and one loading meanwhile: every read sees one
    // writer's complete document.
    constexpr int writers = 4, writesEach = 25, rows = 200;
    // Shared between the threads and therefore atomic. The threads only count problems, and the
    // main thread checks the totals after joining them.
    std::atomic<bool> writing { true };
    std::atomic<int> badReads { 0 }, reads { 0 }, failedWrites { 0 };

    // The file has to exist before the reader starts, because a null document counts as a bad
    // read.
    ASSERT_TRUE (CatalogFiles::writeTreeAsXmlFile (target, treeWith (rows, "w0-")));

    std::thread reader ([&]
    {
        while (writing)
        {
            const auto xml = CatalogFiles::readXmlFile (target);
            ++reads;

            // Every writer saves 200 children, so any other number means a partial document,
            // whichever writer it came from.
            if (xml == nullptr || xml->getNumChildElements() != rows)
                ++badReads;
        }
    });

    std::vector<std::thread> threads;

    for (int w = 0; w < writers; ++w)
        threads.emplace_back ([&, w]
        {
            const auto tree = treeWith (rows, "w" + juce::String (w) + "-");

            for (int i = 0; i < writesEach; ++i)
                if (! CatalogFiles::writeTreeAsXmlFile (target, tree))
                    ++failedWrites;
        });

    // Writers are joined before the flag is cleared, so the reader keeps reading through the last
    // save. The counters are final only once the reader has been joined too.
    for (auto& t : threads)
        t.join();

    writing = false;
    reader.join();

    EXPECT_EQ (failedWrites.load(), 0);
    EXPECT_EQ (badReads.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_TRUE (temporaries().isEmpty());

    // Which writer saved last is left open, so only the number of rows is checked.
    const auto final = CatalogFiles::readXmlFile (target);
    ASSERT_NE (final, nullptr);
    EXPECT_EQ (final->getNumChildElements(), rows);
}

TEST_F (CatalogFilesTest, ARowWithAHugeTitleIsReadCutAndTheOtherRowsKept)
{
    using CommunityFieldLimits::maxTitleLength;
    // One MiB of title, with a normal row on either side to show that the reader finds its place
    // again after the long value.
    const auto hugeTitle = juce::String::repeatedString ("t", 1024 * 1024);
    target.getParentDirectory().createDirectory();

    // The catalog's own layout (one-pass reader) and one only the full XML reader takes.
    for (const auto* doctype : { "", "<!DOCTYPE CommunityCatalog>" })
    {
        juce::String text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << doctype << "<CommunityCatalog>\n"
             << "<preset slug=\"before\" title=\"Before\" type=\"preset\"/>\n"
             << "<preset slug=\"huge\" title=\"" << hugeTitle << "\" type=\"preset\"/>\n"
             << "<preset slug=\"after\" title=\"After\" type=\"curve\"/>\n"
             << "</CommunityCatalog>\n";
        ASSERT_TRUE (target.replaceWithText (text));

        const auto rows = CatalogFiles::readCatalogRows (target);
        ASSERT_TRUE (rows.has_value()) << doctype;
        // Order matters here as well as presence, since the checks below address the rows by
        // index.
        EXPECT_EQ (slugsOf (*rows), juce::StringArray ({ "before", "huge", "after" })) << doctype;
        EXPECT_EQ ((*rows)[1].name.length(), maxTitleLength) << doctype;
        EXPECT_TRUE ((*rows)[1].name.containsOnly ("t"));
        EXPECT_EQ ((*rows)[0].name, "Before");
        EXPECT_EQ ((*rows)[2].name, "After");
    }
}

TEST_F (CatalogFilesTest, UnreadableFilesGiveNothing)
{
    // At this point neither the file nor its folder exists, which must give null just as
    // unreadable content does.
    EXPECT_EQ (CatalogFiles::readXmlFile (target), nullptr);

    target.getParentDirectory().createDirectory();

    // An empty file, a document broken off inside a tag, control bytes, and text without any
    // markup.
    for (const auto* content : { "", "<CommunityCatalog><preset slug=\"a\"", "\x01\x02garbage", "just text" })
    {
        target.replaceWithText (content);
        EXPECT_EQ (CatalogFiles::readXmlFile (target), nullptr) << content;
    }
}

TEST_F (CatalogFilesTest, OnlyOldTemporariesAreRemoved)
{
    target.getParentDirectory().createDirectory();
    // The first two names start with the target's full file name and end in .tmp, differing only
    // in age. The third is just as old as the first but belongs to another file, so both name and
    // age must match before anything is deleted.
    const auto old = target.getSiblingFile ("community-catalog.xml.dead.tmp");
    const auto fresh = target.getSiblingFile ("community-catalog.xml.live.tmp");
    const auto other = target.getSiblingFile ("theme-settings.xml.tmp");

    for (const auto& f : { old, fresh, other })
        f.replaceWithText ("x");

    const auto twoHoursAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2);
    // Has to come after the files are written, since writing sets the modification time to now.
    old.setLastModificationTime (twoHoursAgo);
    other.setLastModificationTime (twoHoursAgo);

    CatalogFiles::removeStaleTemporaries (target);

    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (fresh.exists());
    EXPECT_TRUE (other.exists());
}

} // namespace
