/*
 * Checks how the user's extra scan folders are kept: as paths joined by semicolons in a properties
 * file, with one entry for plug-in presets and one for transfer functions. The tests change the
 * lists through add and remove, then compare what get returns with the raw stored text. The raw
 * helpers open the settings afresh on each call, so they see what was really saved.
 */
#include "service/library/CustomScanPaths.h"

#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

namespace Paths = Service::CustomScanPaths;
using Service::PresetType;

namespace
{
class CustomScanPathsTest : public ::testing::Test
{
protected:
    presets_test::TempFolders temp;
    const juce::File settingsFile = Service::AppDataPaths::propertiesFile ("custom-scan-paths");

    // Goes round Paths::add, so a test can store text that add would not write, such as blank or
    // repeated entries.
    void storeRaw (const juce::String& key, const juce::String& value)
    {
        auto settings = Paths::openSettings();
        settings->setValue (key, value);
        settings->saveIfNeeded();
    }

    // The fallback text tells a key that is missing from one that is present with an empty value.
    juce::String storedRaw (const juce::String& key)
    {
        return Paths::openSettings()->getValue (key, "<absent>");
    }
};
} // namespace

TEST_F (CustomScanPathsTest, NothingStoredReadsAsEmptyLists)
{
    EXPECT_TRUE (Paths::get (PresetType::Plugin).isEmpty());
    EXPECT_TRUE (Paths::get (PresetType::TransferFunction).isEmpty());
    EXPECT_FALSE (settingsFile.exists()) << "reading creates no file";
}

TEST_F (CustomScanPathsTest, LivesInTheUserFolderAsAPropertiesFile)
{
    ASSERT_TRUE (Paths::add (PresetType::Plugin, "/a/Kits"));
    ASSERT_TRUE (settingsFile.existsAsFile());
    EXPECT_EQ (settingsFile.getFullPathName(),
               Service::AppDataPaths::userFolder().getChildFile ("custom-scan-paths.xml").getFullPathName());

    // Parsed as plain XML and not through the settings class, which pins the format on disk,
    // including the key's name.
    const auto xml = juce::XmlDocument::parse (settingsFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    const auto* value = xml->getChildByName ("VALUE");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("name"), "plvPaths");
    EXPECT_EQ (value->getStringAttribute ("val"), "/a/Kits");
}

TEST_F (CustomScanPathsTest, ReadingDropsBlankEntriesAndKeepsTheRestAsStored)
{
    // The empty pieces and the one of two spaces are dropped. The entry " /b/Odd Name " keeps its
    // outer spaces, since they may belong to the folder's name.
    storeRaw ("plvPaths", ";;/a/Kits;  ; /b/Odd Name ;/c;");
    EXPECT_EQ (Paths::get (PresetType::Plugin), juce::StringArray ({ "/a/Kits", " /b/Odd Name ", "/c" }));
}

TEST_F (CustomScanPathsTest, AddAppendsExactPathsOnce)
{
    EXPECT_TRUE (Paths::add (PresetType::Plugin, "/a/Kits"));
    EXPECT_TRUE (Paths::add (PresetType::Plugin, "/b/Kits"));
    // Adding a stored path again counts as success but appends nothing. The next path differs in
    // case, so it is a different one.
    EXPECT_TRUE (Paths::add (PresetType::Plugin, "/a/Kits"));
    EXPECT_TRUE (Paths::add (PresetType::Plugin, "/A/KITS"));

    EXPECT_EQ (storedRaw ("plvPaths"), "/a/Kits;/b/Kits;/A/KITS");
    EXPECT_EQ (Paths::get (PresetType::Plugin), juce::StringArray ({ "/a/Kits", "/b/Kits", "/A/KITS" }));
}

TEST_F (CustomScanPathsTest, PathsThatCouldNotBeReadBackAreRefused)
{
    // A ";" would split the folder into two on the next read, and it could never be removed.
    EXPECT_FALSE (Paths::add (PresetType::Plugin, "/a/Drums;Bass"));
    // A blank entry would be dropped by the next read, so add refuses it.
    EXPECT_FALSE (Paths::add (PresetType::Plugin, "  "));
    EXPECT_TRUE (Paths::get (PresetType::Plugin).isEmpty());
}

TEST_F (CustomScanPathsTest, RemoveDropsEveryEqualEntryAndNothingElse)
{
    storeRaw ("plvPaths", "/a/Kits;/b/Kits;/a/Kits;/A/KITS");

    // Both copies of the path go, the first and the third entry, while the one in capitals stays.
    Paths::remove (PresetType::Plugin, "/a/Kits");
    EXPECT_EQ (storedRaw ("plvPaths"), "/b/Kits;/A/KITS");

    Paths::remove (PresetType::Plugin, "/not/stored");
    EXPECT_EQ (storedRaw ("plvPaths"), "/b/Kits;/A/KITS");

    Paths::remove (PresetType::Plugin, "/b/Kits");
    Paths::remove (PresetType::Plugin, "/A/KITS");
    EXPECT_EQ (storedRaw ("plvPaths"), "") << "the key stays, with an empty value";
    EXPECT_TRUE (Paths::get (PresetType::Plugin).isEmpty());
}

TEST_F (CustomScanPathsTest, EachKindKeepsItsOwnList)
{
    Paths::add (PresetType::Plugin, "/presets");
    Paths::add (PresetType::TransferFunction, "/curves");
    // Other has no list of its own: it shares the one for transfer functions.
    Paths::add (PresetType::Other, "/more-curves");

    EXPECT_EQ (Paths::get (PresetType::Plugin), juce::StringArray ({ "/presets" }));
    EXPECT_EQ (Paths::get (PresetType::TransferFunction), juce::StringArray ({ "/curves", "/more-curves" }));
    EXPECT_EQ (storedRaw ("tfuncPaths"), "/curves;/more-curves");

    // The path is stored in the other list only, so nothing may change there.
    Paths::remove (PresetType::TransferFunction, "/presets");
    EXPECT_EQ (Paths::get (PresetType::Plugin), juce::StringArray ({ "/presets" }));
}

TEST_F (CustomScanPathsTest, AddReportsASettingsFileThatCannotBeWritten)
{
    // A folder that holds a file where the file belongs: no process can write the file, not even
    // one run as root (an empty one would give way).
    ASSERT_TRUE (settingsFile.getChildFile ("kept").create());

    EXPECT_FALSE (Paths::add (PresetType::Plugin, "/presets/a"));
    EXPECT_TRUE (settingsFile.isDirectory());

    // The folder holds a file, so it needs the recursive delete. Afterwards the same add works,
    // and the refused attempt has left no second entry.
    ASSERT_TRUE (settingsFile.deleteRecursively());
    EXPECT_TRUE (Paths::add (PresetType::Plugin, "/presets/a"));
    EXPECT_EQ (Paths::get (PresetType::Plugin), juce::StringArray ({ "/presets/a" }));
}
