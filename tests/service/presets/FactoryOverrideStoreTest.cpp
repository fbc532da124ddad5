/*
 * Exercises the store that keeps a user's changes to factory files (hidden, name, description,
 * tags) as keyed entries in one XML file. Each test first makes a TempFolders, which moves the
 * file that getFile() names into a temporary folder, so it has to exist before the first call to
 * the store. Most tests then change the file through write or restoreLibrary and check it through
 * load, findEntry, read and isHidden. Others put their own text in the file, to show how unusual
 * content is read or whether a call rewrote it.
 */
#include "service/FactoryOverrideStore.h"

#include "service/AppDataPaths.h"
#include "PresetTestSupport.h"

#include <gtest/gtest.h>

using namespace presets_test;
namespace Overrides = Service::FactoryOverrideStore;

namespace
{
// Lists the names in stored order, so comparing the result with a StringArray checks which
// attributes exist and also their order.
juce::StringArray attributeNames (const juce::ValueTree& entry)
{
    juce::StringArray names;

    for (int i = 0; i < entry.getNumProperties(); ++i)
        names.add (entry.getPropertyName (i).toString());

    return names;
}

// Gives the raw text without the store's parsing, so tests can see the XML declaration and tell
// whether the file was rewritten.
juce::String fileText() { return Overrides::getFile().loadFileAsString(); }
} // namespace

TEST (FactoryOverrideStore, LivesInTheUserFolder)
{
    TempFolders temp;
    EXPECT_EQ (Overrides::getFile(), temp.file ("user/Halvo Instruments/factory-overrides.xml"));
}

TEST (FactoryOverrideStore, MakesKeysFromThePathBelowTheFactoryFolder)
{
    TempFolders temp;
    const auto factory = temp.file ("common/Halvo Instruments/Transfer Functions");
    // A key joins the folder name with a fixed "/", but the path below it keeps the platform's
    // separator: Bass/Warm.tfunc gives "Transfer Functions/Bass\Warm.tfunc" on Windows.
    const auto sep = juce::File::getSeparatorString();

    struct Case { juce::File file; juce::String key; };
    // The last three have no path below the factory folder: a file elsewhere, the folder itself
    // and an unnamed file. They get an empty key, which the store ignores.
    const std::vector<Case> cases {
        { factory.getChildFile ("Warm.tfunc"), "Transfer Functions/Warm.tfunc" },
        { factory.getChildFile ("Bass/Warm.tfunc"), "Transfer Functions/Bass" + sep + "Warm.tfunc" },
        { temp.file ("elsewhere/Warm.tfunc"), "" },
        { factory, "" },
        { juce::File(), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Overrides::makeKey (c.file, factory, factory.getFileName()), c.key) << c.file.getFullPathName();

    // Without a factory folder there is nothing to measure the path from, so the key is empty even
    // for a usable file.
    EXPECT_EQ (Overrides::makeKey (factory.getChildFile ("a.tfunc"), juce::File(), "x"), "");
}

TEST (FactoryOverrideStore, KeysFromAPathBelowTheFolderEqualKeysFromTheFiles)
{
    TempFolders temp;
    const auto factory = temp.file ("common/Halvo Instruments/Transfer Functions");
    ASSERT_TRUE (factory.createDirectory());

    // Relative paths as a walk of the factory folder finds them, odd names included.
    for (const auto* relative : { "Warm.tfunc", "Bass/Warm.tfunc", "A/B/C/deep.tfunc", "..x.tfunc", "..x/y.tfunc",
                                  "~home.tfunc", "~dir/z.tfunc", ".hidden/h.tfunc", "Über/ü.tfunc", "a b/c d.tfunc" })
    {
        // The literals hold UTF-8, which has to be decoded explicitly for names such as
        // "Über/ü.tfunc".
        const juce::String relativePath (juce::CharPointer_UTF8 { relative });
        const auto file = factory.getChildFile (relativePath);
        // Both ways of making a key must agree to the letter, since an override written under one
        // key is not found under a key that differs at all. None of these files is created, so the
        // path alone decides.
        EXPECT_EQ (Overrides::makeKeyFromRelativePath (relativePath, factory.getFileName()),
                   Overrides::makeKey (file, factory, factory.getFileName()))
            << relative;
    }

    EXPECT_EQ (Overrides::makeKeyFromRelativePath ("", "x"), "");
    EXPECT_EQ (Overrides::makeKeyFromRelativePath (".", "x"), "");
    // A step up to the parent leaves the folder and gives no key, unlike "..x.tfunc" above, which
    // merely begins with two dots.
    EXPECT_EQ (Overrides::makeKeyFromRelativePath ("../a.tfunc", "x"), "");
    EXPECT_EQ (Overrides::makeKeyFromRelativePath ("/a.tfunc", "x"), "");
}

TEST (FactoryOverrideStore, WritesReadsAndPersistsOverridesThroughATemporaryFile)
{
    TempFolders temp;
    const juce::String key = "Transfer Functions/Warm.tfunc";

    // The braces hold hidden, name, description and tags, in that order.
    Overrides::write (key, { true, {}, {}, {} });
    ASSERT_TRUE (Overrides::getFile().existsAsFile());
    // The temporary file must be gone from the folder once write has returned.
    EXPECT_EQ (Overrides::getFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*.tmp"), 0);

    const auto text = fileText();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text;
    EXPECT_TRUE (text.contains ("<FactoryOverrides>"));

    auto entry = Overrides::findEntry (Overrides::load(), key);
    ASSERT_TRUE (entry.isValid());
    EXPECT_TRUE (entry.hasType ("Entry"));
    // Empty texts are not stored as attributes, so a file that is only hidden has just these two.
    EXPECT_EQ (attributeNames (entry), (juce::StringArray { "key", "hidden" }));
    EXPECT_EQ (entry["hidden"].toString(), "1");
    EXPECT_TRUE (Overrides::isHidden (key));

    // A write replaces the whole record and does not merge: hidden is false here, so the earlier
    // flag goes.
    Overrides::write (key, { false, "Warmer", "soft", "Bass, Soft" });
    const auto read = Overrides::read (key);
    EXPECT_FALSE (read.hidden);
    EXPECT_EQ (read.name, "Warmer");
    EXPECT_EQ (read.description, "soft");
    EXPECT_EQ (read.tags, "Bass, Soft");
    EXPECT_FALSE (Overrides::isHidden (key));

    // Hiding again with a name drops the description and tags, keeps first-set order.
    Overrides::write (key, { true, "Warm", {}, {} });
    entry = Overrides::findEntry (Overrides::load(), key);
    // The second write removed hidden and added name, so the third finds name in place and appends
    // hidden after it. Had hidden been kept as a stored false, it would come before name.
    EXPECT_EQ (attributeNames (entry), (juce::StringArray { "key", "name", "hidden" }));
    // Three writes under the same key still leave one entry.
    EXPECT_EQ (Overrides::load().getNumChildren(), 1);

    // A second key is appended after the first.
    Overrides::write ("Pellucite Vivuzedude/Lead.plvpreset", { false, "Lead", {}, {} });
    EXPECT_EQ (Overrides::load().getChild (1)["key"].toString(), "Pellucite Vivuzedude/Lead.plvpreset");
}

TEST (FactoryOverrideStore, AnAllDefaultOverrideRemovesTheEntryAndStillRewritesTheFile)
{
    TempFolders temp;
    Overrides::write ("Transfer Functions/A.tfunc", { true, {}, {}, {} });
    Overrides::write ("Transfer Functions/B.tfunc", { false, "B", {}, {} });

    // An empty record is not hidden and has no texts, which means there is nothing to override.
    Overrides::write ("Transfer Functions/A.tfunc", {});
    const auto tree = Overrides::load();
    EXPECT_EQ (tree.getNumChildren(), 1);
    EXPECT_FALSE (Overrides::findEntry (tree, "Transfer Functions/A.tfunc").isValid());

    // For a key without an entry the file is rewritten with the same content.
    Overrides::getFile().replaceWithText ("<FactoryOverrides><Entry key=\"Transfer Functions/B.tfunc\" name=\"B\"/></FactoryOverrides>");
    Overrides::write ("Transfer Functions/Unknown.tfunc", {});
    // The text put in above has no XML declaration, so finding one shows that write saved the file
    // although no entry changed.
    EXPECT_TRUE (fileText().startsWith ("<?xml"));
    EXPECT_EQ (Overrides::read ("Transfer Functions/B.tfunc").name, "B");
}

TEST (FactoryOverrideStore, EmptyKeysDoNothing)
{
    TempFolders temp;
    Overrides::write ({}, { true, "x", {}, {} });
    // An empty key must not even create the file.
    EXPECT_FALSE (Overrides::getFile().exists());
    EXPECT_FALSE (Overrides::isHidden ({}));
    EXPECT_FALSE (Overrides::read ({}).hidden);
}

TEST (FactoryOverrideStore, KeysAreComparedExactly)
{
    TempFolders temp;
    Overrides::write ("Transfer Functions/Warm.tfunc", { true, {}, {}, {} });
    // Case counts on every platform, even where the file system would treat both names as one
    // file.
    EXPECT_FALSE (Overrides::isHidden ("transfer functions/warm.tfunc"));
    EXPECT_FALSE (Overrides::findEntry (Overrides::load(), "Transfer Functions/WARM.tfunc").isValid());
}

TEST (FactoryOverrideStore, ReadsHiddenAsABoolean)
{
    TempFolders temp;
    // write stores "1", but other spellings of true are accepted as well, and a missing attribute
    // means not hidden.
    const std::vector<std::pair<juce::String, bool>> cases {
        { "hidden=\"1\"", true }, { "hidden=\"2\"", true }, { "hidden=\"true\"", true }, { "hidden=\"YES\"", true },
        { "hidden=\"0\"", false }, { "hidden=\"no\"", false }, { "", false },
    };

    for (const auto& [attribute, hidden] : cases)
    {
        // Nothing has gone through write yet, so the test makes the folder before placing the file
        // itself.
        Overrides::getFile().getParentDirectory().createDirectory();
        Overrides::getFile().replaceWithText ("<?xml version=\"1.0\"?><FactoryOverrides><Entry key=\"k/a\" " + attribute + "/></FactoryOverrides>");
        Overrides::readEarly(); // changed behind our back: read anew, as a rescan does
        EXPECT_EQ (Overrides::isHidden ("k/a"), hidden) << attribute;
        EXPECT_EQ (Overrides::read ("k/a").hidden, hidden) << attribute;
    }
}

TEST (FactoryOverrideStore, AForeignOrBrokenFileReadsAsEmptyAndIsReplacedOnTheNextWrite)
{
    TempFolders temp;

    // The first text is well-formed and hides the very key asked for below, so it is the wrong
    // root element that must make it read as empty.
    for (const juce::String content : { "<Other><Entry key=\"k/a\" hidden=\"1\"/></Other>", "not xml at all", "" })
    {
        Overrides::getFile().getParentDirectory().createDirectory();
        Overrides::getFile().replaceWithText (content);
        EXPECT_EQ (Overrides::load().getNumChildren(), 0) << content;
        // Even then the tree has the proper root type, so callers get an empty store and not an
        // invalid tree.
        EXPECT_TRUE (Overrides::load().hasType ("FactoryOverrides"));
        EXPECT_FALSE (Overrides::isHidden ("k/a"));

        Overrides::write ("k/b", { true, {}, {}, {} });
        const auto tree = Overrides::load();
        // One entry means that nothing of the old content, such as k/a, was carried over.
        ASSERT_EQ (tree.getNumChildren(), 1);
        EXPECT_EQ (tree.getChild (0)["key"].toString(), "k/b");
    }

    // A folder where the file should be is not read.
    Overrides::getFile().deleteFile();
    Overrides::getFile().createDirectory();
    EXPECT_EQ (Overrides::load().getNumChildren(), 0);
}

TEST (FactoryOverrideStore, RestoreLibraryRemovesOnlyThatLibrarysKeys)
{
    TempFolders temp;
    Overrides::write ("Transfer Functions/A.tfunc", { true, {}, {}, {} });
    Overrides::write ("Pellucite Vivuzedude/B.plvpreset", { true, {}, {}, {} });
    Overrides::write ("Transfer Functions/Sub/C.tfunc", { false, "C", {}, {} });
    // Begins with the same letters as the restored library but lacks the "/" after them, so it
    // must stay.
    Overrides::write ("Transfer FunctionsX/D.tfunc", { true, {}, {}, {} });

    Overrides::restoreLibrary ("Transfer Functions");
    const auto tree = Overrides::load();
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (0)["key"].toString(), "Pellucite Vivuzedude/B.plvpreset");
    EXPECT_EQ (tree.getChild (1)["key"].toString(), "Transfer FunctionsX/D.tfunc");

    // Nothing to remove: the file is left exactly as it is.
    Overrides::getFile().replaceWithText ("<FactoryOverrides><Entry key=\"Pellucite Vivuzedude/B.plvpreset\" hidden=\"1\"/></FactoryOverrides>");
    // This text has no XML declaration, so any save by the store would change it. Unlike write,
    // restoreLibrary must not save when it removes nothing.
    const auto before = fileText();
    Overrides::restoreLibrary ("Transfer Functions");
    // An empty library name must match no key, rather than every key.
    Overrides::restoreLibrary ({});
    EXPECT_EQ (fileText(), before);
}

// What a crashed writer left (cleared at the next start) never gets into a later write.
TEST (FactoryOverrideStore, AStaleTemporaryFileIsNeverWrittenThrough)
{
    TempFolders temp;
    const auto tmp = Overrides::getFile().getSiblingFile ("factory-overrides.xml.999999999.0123456789abcdef0123456789abcdef.tmp");
    tmp.getParentDirectory().createDirectory();
    // At 6000 characters this is far longer than the one-entry document written below, so writing
    // over it without truncating would leave a stale tail.
    tmp.replaceWithText (juce::String::repeatedString ("stale ", 1000));

    Overrides::write ("k/a", { true, {}, {}, {} });
    EXPECT_TRUE (Overrides::isHidden ("k/a"));
    // The leftover keeps its content, so write neither reuses nor deletes it.
    EXPECT_EQ (tmp.loadFileAsString(), juce::String::repeatedString ("stale ", 1000));
    EXPECT_FALSE (fileText().contains ("stale"));
}
