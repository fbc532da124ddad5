/*
 * Exercises the helpers that build preset display names, tell a preset's kind from its extension
 * and rewrite the metadata inside preset files. The rewrite tests share a fixture that puts one
 * curve file and one plug-in preset into a temporary folder; each calls a helper, checks its true
 * or false result and then reads the file back from disk. A successful rewrite is checked for what
 * it keeps as well as for what it changes. A failed one must leave the target's bytes identical
 * and no temporary file beside it.
 */
#include "LibraryTestSupport.h"

#include "service/FailingDisk.h"
#include "service/library/PresetFileUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace library_test;
namespace Utils = Service::PresetFileUtils;
using Service::PresetType;

TEST (PresetFileUtils, FormatsDisplayNames)
{
    // Each separator belongs to the part that follows it, so an empty artist or description drops
    // its separator too, while an empty name still leaves the leading blank of " by Ana".
    const std::vector<std::array<const char*, 4>> cases {
        // name, artist, description, expected
        { "Warm", "Ana", "", "Warm by Ana" },
        { "Warm", "", "soft", "Warm : soft" },
        { "Warm", "", "", "Warm" },
        { "Warm", "Ana", "soft", "Warm by Ana : soft" },
        { "", "Ana", "", " by Ana" },
        { "", "", "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Utils::formatDisplayName (c[0], c[1], c[2]), c[3]) << c[3];
}

TEST (PresetFileUtils, KindFollowsTheExtensionIgnoringCase)
{
    // The last extension decides, dot included: "mytfunc" merely ends in the right letters, and
    // "Warm.tfunc.tmp" counts as .tmp, so a half-written rewrite is not taken for a preset.
    const std::vector<std::pair<const char*, PresetType>> cases {
        { "/p/Warm.plvpreset", PresetType::Plugin },
        { "/p/Warm.PLVPreset", PresetType::Plugin },
        { "/p/Warm.tfunc", PresetType::TransferFunction },
        { "/p/Warm.TFUNC", PresetType::TransferFunction },
        { "/p/Warm", PresetType::Other },
        { "/p/mytfunc", PresetType::Other },
        { "/p/Warm.tfunc.tmp", PresetType::Other },
        { "/p/Warm.xml", PresetType::Other },
    };

    for (const auto& [path, type] : cases)
        EXPECT_EQ (Utils::presetTypeForFile (juce::File (path)), type) << path;
}

//==============================================================================
namespace
{
// GoogleTest builds a new fixture object for each test, so every test starts from freshly written
// files and may damage them freely.
class PresetRewriteTest : public ::testing::Test
{
protected:
    // Must stay declared before the two files, whose initialisers call it.
    presets_test::TempFolders temp;
    juce::File curve = temp.file ("Warm.tfunc");
    juce::File plugin = temp.file ("Warm.plvpreset");

    void SetUp() override
    {
        // The curve's date ends up as the creation time of the file itself, whereas the plug-in
        // preset gets its date as text.
        writeTransferFunction (curve, { "Warm", "Soft", "Tube", "Ana" }, utcMs (2022, 1, 1));
        writePluginPreset (plugin, { "Warm", "Soft", "Tube", "Ana" }, 2, 1, "2022-01-01T00:00:00.000Z");
    }

    // Version 0 stands for a file without the property, which is a different case from a stored 0.
    static void setVersion (const juce::File& file, int version)
    {
        auto tree = readTree (file);

        if (version == 0)
            tree.removeProperty (Tf::Ids::formatVersion, nullptr);
        else
            tree.setProperty (Tf::Ids::formatVersion, version, nullptr);

        writeTree (file, tree);
    }

    // Without a metadata node this gives an invalid tree, whose properties read as empty, so a
    // comparison fails instead of crashing.
    static juce::ValueTree metadataOf (const juce::File& file)
    {
        return readTree (file).getChildWithName (Tf::Ids::metadata);
    }

    // Returns the whole content as text that can be compared. A file that cannot be loaded gives
    // the text of an empty block, which differs from that of any file with content.
    static juce::String bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block.toBase64Encoding();
    }

    // Counts each .tmp entry in the file's folder, whichever preset it was made for, without
    // descending into subfolders.
    static int temporariesBeside (const juce::File& file)
    {
        return file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*.tmp");
    }
};
} // namespace

TEST_F (PresetRewriteTest, UpdateMetadataStoresEveryFieldAndKeepsTheRest)
{
    const auto before = readTree (curve);
    ASSERT_TRUE (Utils::updateMetadata (curve, { .name = "Cold", .description = "", .tags = "Glass, Fuzz", .author = "Bo" }));

    const auto after = readTree (curve);
    const auto meta = after.getChildWithName (Tf::Ids::metadata);
    EXPECT_EQ (meta[Tf::Ids::name].toString(), "Cold");
    EXPECT_EQ (meta[Tf::Ids::description].toString(), "") << "an empty description clears the stored one";
    // A missing property also reads as "", so this check is what tells a stored empty description
    // from a removed one.
    EXPECT_TRUE (meta.hasProperty (Tf::Ids::description));
    EXPECT_EQ (meta[Tf::Ids::tags].toString(), "Glass, Fuzz");
    EXPECT_EQ (meta[Tf::Ids::artist].toString(), "Bo");

    // Everything but the metadata is untouched: the curve still loads with the same samples.
    EXPECT_TRUE (after.getChildWithName (Tf::Ids::transferFunction)
                     .isEquivalentTo (before.getChildWithName (Tf::Ids::transferFunction)));
    juce::MemoryBlock bytes;
    curve.loadFileAsData (bytes);
    const auto loaded = Tf::deserialize (bytes.getData(), (int) bytes.getSize(), Tf::tableSamples);
    ASSERT_TRUE (loaded.ok);
    EXPECT_EQ (loaded.table[100], 0.25);

    // A rewrite does not make the preset look new.
    EXPECT_EQ (Service::FileCreationTime::millisecondsSinceEpoch (curve), utcMs (2022, 1, 1));
    EXPECT_EQ (temporariesBeside (curve), 0);
}

TEST_F (PresetRewriteTest, UpdateMetadataRaisesOldFormatVersionsOnly)
{
    // Holds the same tree as the curve under an extension that is no preset kind, which shows that
    // the minimum version is chosen by extension and not by content.
    const auto other = temp.file ("Warm.bin");
    ASSERT_TRUE (curve.copyFileTo (other));

    const std::vector<std::tuple<juce::File, int, int>> cases {
        { curve, 3, 4 }, { curve, 5, 5 }, { curve, 0, 4 },
        { plugin, 1, 2 }, { plugin, 3, 3 }, { plugin, 0, 2 },
        { other, 1, 1 },
    };

    for (const auto& [file, version, expected] : cases)
    {
        // The cases reuse the same files, so the version is set anew each time: the curve goes
        // from 3 to 4, stays at 5 when set to 5, and gets 4 again once the property is removed.
        setVersion (file, version);
        ASSERT_TRUE (Utils::updateMetadata (file, { .name = "New" })) << file.getFileName() << " " << version;
        EXPECT_EQ ((int) readTree (file)[Tf::Ids::formatVersion], expected) << file.getFileName() << " " << version;
    }
}

TEST_F (PresetRewriteTest, UpdateRemoteSlugStoresOnlyNonEmptyValues)
{
    // Version 3 lies below the 4 that updateMetadata would raise it to, so an unwanted raise would
    // show.
    setVersion (curve, 3);
    ASSERT_TRUE (Utils::updateRemoteSlug (curve, "warm-42", "", "", {}, ""));

    auto meta = metadataOf (curve);
    EXPECT_EQ (meta[Tf::Ids::remoteSlug].toString(), "warm-42");
    EXPECT_EQ (meta[Tf::Ids::name].toString(), "Warm");
    EXPECT_EQ (meta[Tf::Ids::description].toString(), "Soft");
    EXPECT_EQ (meta[Tf::Ids::tags].toString(), "Tube");
    EXPECT_EQ (meta[Tf::Ids::artist].toString(), "Ana");
    EXPECT_EQ ((int) readTree (curve)[Tf::Ids::formatVersion], 3) << "the version is left alone";

    ASSERT_TRUE (Utils::updateRemoteSlug (plugin, "warm-43", "Hot", "Loud", { "Warm", "Bass" }, "Cy"));
    meta = metadataOf (plugin);
    EXPECT_EQ (meta[Tf::Ids::remoteSlug].toString(), "warm-43");
    EXPECT_EQ (meta[Tf::Ids::name].toString(), "Hot");
    EXPECT_EQ (meta[Tf::Ids::description].toString(), "Loud");
    EXPECT_EQ (meta[Tf::Ids::tags].toString(), "Warm, Bass");
    EXPECT_EQ (meta[Tf::Ids::artist].toString(), "Cy");

    // The plug-in preset still validates.
    juce::MemoryBlock bytes;
    plugin.loadFileAsData (bytes);
    EXPECT_TRUE (Plv::deserialize (bytes.getData(), (int) bytes.getSize()).ok);
}

TEST_F (PresetRewriteTest, MissingMetadataNodeIsCreatedAsTheFirstChild)
{
    auto tree = readTree (curve);
    tree.removeChild (tree.getChildWithName (Tf::Ids::metadata), nullptr);
    writeTree (curve, tree);

    ASSERT_TRUE (Utils::updateMetadata (curve, { .name = "Fresh" }));
    const auto after = readTree (curve);
    EXPECT_EQ (after.getChild (0).getType(), Tf::Ids::metadata);
    EXPECT_EQ (after.getChild (0)[Tf::Ids::name].toString(), "Fresh");
    EXPECT_EQ (after.getChild (1).getType(), Tf::Ids::transferFunction);

    tree.removeChild (tree.getChildWithName (Tf::Ids::metadata), nullptr);
    // Puts the curve's tree into the plug-in file; the slug update accepts it and creates the
    // missing node first in the same way.
    writeTree (plugin, tree);
    ASSERT_TRUE (Utils::updateRemoteSlug (plugin, "s", {}, {}, {}, {}));
    EXPECT_EQ (readTree (plugin).getChild (0)[Tf::Ids::remoteSlug].toString(), "s");
}

// What a crashed rewrite left (cleared at the next start) never gets into a later one.
TEST_F (PresetRewriteTest, StaleTemporaryFileIsNeverWrittenThrough)
{
    const auto stale = curve.getSiblingFile (curve.getFileName() + ".999999999.0123456789abcdef0123456789abcdef.tmp");
    // Six bytes repeated 50000 times make 300000, so a curve that had taken over this file or its
    // tail would fail the size check of 100000 below.
    ASSERT_TRUE (stale.replaceWithText (juce::String::repeatedString ("stale ", 50000)));
    ASSERT_TRUE (Utils::updateMetadata (curve, { .name = "Fresh" }));

    EXPECT_EQ (metadataOf (curve)[Tf::Ids::name].toString(), "Fresh");
    EXPECT_LT (curve.getSize(), 100000);
    EXPECT_EQ (temporariesBeside (curve), 1) << "only the stale one";
}

TEST_F (PresetRewriteTest, RefusesWhatIsNotAPresetFileAndWritesNothing)
{
    const auto garbage = temp.write ("Broken.tfunc", "not a value tree");
    // A folder, a missing file, a file whose bytes are no tree, and an empty path.
    const std::vector<juce::File> cases { temp.root, temp.file ("Missing.tfunc"), garbage, juce::File() };

    for (const auto& file : cases)
    {
        EXPECT_FALSE (Utils::updateMetadata (file, { .name = "x" })) << file.getFullPathName();
        EXPECT_FALSE (Utils::updateRemoteSlug (file, "slug", "x", {}, {}, {})) << file.getFullPathName();
    }

    EXPECT_EQ (garbage.loadFileAsString(), "not a value tree");
    EXPECT_FALSE (temp.file ("Missing.tfunc").exists());
    EXPECT_EQ (temporariesBeside (garbage), 0);
}

namespace
{
/** Caps the size of files this process may write, as a full disk would, while it lives. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        // The old limits are read first because the new one reuses the hard limit. Only the soft
        // limit drops: an unprivileged process can raise that again, but not a lowered hard limit.
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN); // a failed write, not a killed process
        rlimit limit { bytes, previous.rlim_max };
        applied = setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        // Undone in reverse order, so the cap is never in force while the signal could still end
        // the process.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    bool applied = false;

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST_F (PresetRewriteTest, TargetIsIntactWhenTheTemporaryWriteFails)
{
    for (const auto& file : { curve, plugin })
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto original = bytesOf (file);

        // The disk refuses the temporary file's first byte.
        {
            failing_disk::ScopedFullDisk disk (0, EIO);
            EXPECT_FALSE (Utils::updateMetadata (file, { .name = "Lost" }));
            EXPECT_FALSE (Utils::updateRemoteSlug (file, "lost", {}, {}, {}, {}));
        }
        EXPECT_EQ (bytesOf (file), original);
        EXPECT_EQ (temporariesBeside (file), 0);

        // The disk fills up part-way through the temporary file.
        bool written = true;
        // Both results start at the failing value and are checked after the cap is gone, because
        // it covers every regular file the process writes, including redirected test output.
        bool limited = false;
        {
            ScopedFileSizeLimit limit (64);
            limited = limit.applied;
            // The name alone is 400 bytes, so the write passes the 64-byte cap after some bytes
            // have already reached the temporary file.
            written = Utils::updateMetadata (file, { .name = juce::String::repeatedString ("Lost", 100) });
        }
        ASSERT_TRUE (limited);
        EXPECT_FALSE (written);
        EXPECT_EQ (bytesOf (file), original);
        EXPECT_EQ (temporariesBeside (file), 0);
    }
}
