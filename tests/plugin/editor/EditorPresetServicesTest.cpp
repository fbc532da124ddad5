/*
 * Builds an editor's preset services without the editor itself, on two preset managers whose
 * folders lie in a temporary directory, and checks what those services hand out and connect. A
 * test that needs the services creates them in its own body, after the fixture has redirected the
 * application data roots and made the managers. The services work on the fixture's managers rather
 * than on copies, so they have to be gone before the fixture is; leaving the test body sees to
 * that.
 */
#include "plugin/editor/EditorPresetServices.h"

#include "service/AppDataPaths.h"
#include "service/PluginPresetSerializer.h"
#include "service/PresetManager.h"
#include "service/auth/HalvoAuthStore.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/library/CustomScanPaths.h"
#include "service/library/PresetBrowserController.h"

#include <gtest/gtest.h>

namespace
{

struct ServicesFixture : ::testing::Test
{
    // Only an unused name is taken from here: SetUp makes a directory of it, and TearDown removes
    // that with its contents. It stands before `folder`, which is initialised from it.
    juce::TemporaryFile root { "editor-services" };
    juce::File folder = root.getFile();
    std::unique_ptr<Service::AppDataPaths::ScopedRoots> roots;
    std::unique_ptr<Service::PresetManager> plugins, curves;

    void SetUp() override
    {
        folder.createDirectory();
        roots = std::make_unique<Service::AppDataPaths::ScopedRoots> (folder.getChildFile ("user"), folder.getChildFile ("common"));
        plugins = std::make_unique<Service::PresetManager> (nullptr, nullptr, nullptr, nullptr, "plvpreset",
                                                            folder.getChildFile ("factory"), folder.getChildFile ("User"));
        curves = std::make_unique<Service::PresetManager> (nullptr, nullptr, nullptr, nullptr, "tfunc",
                                                           folder.getChildFile ("factoryCurves"), folder.getChildFile ("UserCurves"));
    }

    void TearDown() override
    {
        // The redirected roots lie inside the folder, so they are given up before it is deleted.
        roots.reset();
        folder.deleteRecursively();
    }

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes)
    {
        auto file = folder.getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }
};

// Serializes a preset with the plugin's own serializer, then reads it back as a tree so that the
// creation time can be taken out. Both variants are written from such a tree, so the undated one
// is still a readable preset.
juce::MemoryBlock pluginPresetBytes (bool withCreationTime)
{
    juce::ValueTree lanes (Service::PluginPresetSerializer::Ids::laneMixer);
    lanes.setProperty (Service::PluginPresetSerializer::Ids::numLanes, 1, nullptr);
    const auto written = Service::PluginPresetSerializer::serializeParts (lanes, {}, juce::ValueTree (Service::PluginPresetSerializer::Ids::parameters), {},
                                                                          "Ada", "warm", "bass,soft");
    auto tree = juce::ValueTree::readFromData (written.data.getData(), written.data.getSize());

    // A juce::ValueTree is a handle to shared data, so removing the property through the copy
    // `child` changes `tree` itself.
    if (! withCreationTime)
        for (auto child : tree)
            child.removeProperty ("createdAt", nullptr);

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    tree.writeToStream (out);
    // `out` still lives when `bytes` is returned, and the block may have grown beyond what was
    // written; the flush trims it to size.
    out.flush();
    return bytes;
}

TEST_F (ServicesFixture, LibraryMetadataFollowsTheFileKindAndFallsBackToTheEmptyRecord)
{
    const auto dated = write ("dated.plvpreset", pluginPresetBytes (true));
    const auto undated = write ("undated.plvpreset", pluginPresetBytes (false));
    const auto garbage = write ("garbage.plvpreset", juce::MemoryBlock ("not a preset", 12));
    // Valid preset bytes under another extension: the empty record expected for it shows that the
    // file name decides the kind, not the content.
    const auto other = write ("notes.txt", pluginPresetBytes (true));

    const auto read = [] (const juce::File& f) { return EditorPresetServices::readLibraryMetadata (f); };

    const auto d = read (dated);
    EXPECT_EQ (d.author, "Ada");
    EXPECT_EQ (d.description, "warm");
    EXPECT_EQ (d.tags, "bass,soft");
    EXPECT_GT (d.createdAtMs, 0);
    EXPECT_EQ (d.numLanes, 1);

    const auto u = read (undated);
    EXPECT_EQ (u.createdAtMs, 0);
    EXPECT_EQ (u.author, "Ada");

    struct Case { juce::File file; const char* what; };
    for (const auto& c : { Case { garbage, "unreadable" }, Case { other, "other kind" },
                           Case { folder.getChildFile ("missing.plvpreset"), "missing" } })
    {
        const auto m = read (c.file);
        EXPECT_TRUE (m.name.isEmpty() && m.author.isEmpty()) << c.what;
        EXPECT_EQ (m.createdAtMs, 0) << c.what;
        // -1 stands for an unknown count or mode, so it can't be mistaken for a real value such as
        // the single lane above.
        EXPECT_EQ (m.numLanes, -1) << c.what;
        EXPECT_EQ (m.mixerMode, -1) << c.what;
    }
}

TEST_F (ServicesFixture, StoredRefreshTokenIsHandedOverWithoutASessionFlag)
{
    // Declared before the services, which keep its address, so it outlives them.
    Service::HalvoAuthStore store (nullptr);
    store.setRefreshToken ("stored-refresh");

    EditorPresetServices services (*plugins, *curves, &store);

    EXPECT_FALSE (services.getCommunityClient().hasSession());
    EXPECT_EQ (services.getAccountStore(), &store);
    EXPECT_EQ (services.getCommunityClient().installationId, store.getInstallationId());
    EXPECT_TRUE (services.getCommunityClient().installationId.isNotEmpty());
}

TEST_F (ServicesFixture, ControllersShareTheLibraryClientAndCatalogAndStartClosed)
{
    EditorPresetServices services (*plugins, *curves, nullptr);

    auto& top = services.getTopLevelController();
    auto& lane = services.getLaneController();

    EXPECT_EQ (top.kind, Service::PresetBrowserController::Kind::PluginPresets);
    EXPECT_EQ (lane.kind, Service::PresetBrowserController::Kind::TransferFunctions);

    for (auto* c : { &top, &lane })
    {
        EXPECT_EQ (c->libraryIndex, &services.getLibrary());
        EXPECT_EQ (c->client, &services.getCommunityClient());
        EXPECT_EQ (c->catalog, &services.getCatalogStore());
        EXPECT_NE (c->onlineSource, nullptr);
        EXPECT_FALSE (c->isOpen);
        EXPECT_FALSE (c->isOnlineMode());
        EXPECT_EQ (c->getSelectedIndex(), -1);
    }

    // Library, client and catalog are shared, but each controller has an online source of its own.
    EXPECT_NE (top.onlineSource, lane.onlineSource);
}

TEST_F (ServicesFixture, CustomScanFoldersAreAppendedOncePerManagerAcrossRebuilds)
{
    const auto extraPresets = folder.getChildFile ("extra/Presets");
    const auto extraCurves = folder.getChildFile ("other/Presets");
    extraPresets.createDirectory();
    extraCurves.createDirectory();
    ASSERT_TRUE (Service::CustomScanPaths::add (Service::PresetType::Plugin, extraPresets.getFullPathName()));
    ASSERT_TRUE (Service::CustomScanPaths::add (Service::PresetType::TransferFunction, extraCurves.getFullPathName()));

    {
        // The first services end with this block, but the managers live on with the folders
        // already appended; building the second ones must not append them again.
        EditorPresetServices first (*plugins, *curves, nullptr);
    }
    EditorPresetServices second (*plugins, *curves, nullptr);

    // Comparing with a whole one-element array catches a duplicate as well as a folder given to
    // the wrong manager.
    EXPECT_EQ (plugins->extraFolders, juce::Array<juce::File> { extraPresets });
    EXPECT_EQ (curves->extraFolders, juce::Array<juce::File> { extraCurves });
}

TEST_F (ServicesFixture, CatalogSyncStateReachesEveryBrowserThatListens)
{
    EditorPresetServices services (*plugins, *curves, nullptr);
    int topCalls = 0;
    services.getTopLevelController().onSyncStateChanged = [&] (auto) { ++topCalls; };

    // Calling an empty std::function would throw, so the test stops here if the callback was not
    // set.
    ASSERT_TRUE (services.getCatalogStore().onSyncStateChanged != nullptr);
    services.getCatalogStore().onSyncStateChanged (Service::CommunityCatalogStore::SyncState {});

    EXPECT_EQ (topCalls, 1); // the lane browser has no listener and is skipped
}

} // namespace
