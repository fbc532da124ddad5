#pragma once

#include "service/community/CommunityTestSupport.h"

#include "service/AppDataPaths.h"
#include "service/community/catalog/CatalogFiles.h"
#include "service/community/catalog/CatalogRows.h"
#include "service/TemporaryFiles.h"
#include "service/community/catalog/CommunityCatalogStore.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace catalog_test
{

using SyncState = Service::CommunityCatalogStore::SyncState;
using SyncReason = Service::CommunityCatalogStore::SyncReason;

/** A fresh temporary folder with the application-data roots pointed into it, so the store's
    files land there and never in the user's real settings folder. */
class TempRoots
{
public:
    TempRoots()
        : root (juce::File::createTempFile ("halvo-catalog-test")),
          created (root.createDirectory()),
          roots (root.getChildFile ("user"), root.getChildFile ("common"))
    {
    }

    ~TempRoots() { root.deleteRecursively(); }

    static juce::File settingsFolder() { return Service::AppDataPaths::userFolder(); }

    const juce::File root;

private:
    bool created;
    Service::AppDataPaths::ScopedRoots roots;
};

/** The wall clock the store runs on, set by the test. */
struct WallClock
{
    std::shared_ptr<juce::int64> now = std::make_shared<juce::int64> (1720000000000LL); // 2024-07-03

    Service::CommunityCatalogStore::WallClock function() const { return [n = now] { return *n; }; }
    void advance (juce::int64 ms) { *now += ms; }
    void set (juce::int64 ms) { *now = ms; }
};

/** One listed item as the loopback server hands it out. */
struct ListedPreset
{
    juce::String slug;
    juce::String type = "preset";
    juce::String updatedAt = "2024-05-01T10:00:00Z";
    int downloadCount = 0;
    juce::String status = "active";
    juce::String title;
    juce::StringArray tags;
    juce::String author = "someone";
    juce::String description;
    juce::String createdAt = "2024-04-01T08:00:00Z";

    juce::var toVar() const
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("slug", slug);
        object->setProperty ("title", title.isNotEmpty() ? title : "Title " + slug);
        object->setProperty ("description", description);
        object->setProperty ("author", author);
        object->setProperty ("type", type);
        object->setProperty ("fileSize", 1234);
        object->setProperty ("downloadCount", downloadCount);
        object->setProperty ("createdAt", createdAt);
        object->setProperty ("updatedAt", updatedAt);
        object->setProperty ("status", status);

        juce::Array<juce::var> tagList;

        for (const auto& tag : tags)
            tagList.add (tag);

        object->setProperty ("tags", tagList);
        return juce::var (object);
    }
};

/** The server configuration holding these presets, in this order. */
inline juce::String presetsConfig (const std::vector<ListedPreset>& presets)
{
    juce::Array<juce::var> list;

    for (const auto& preset : presets)
        list.add (preset.toVar());

    auto* object = new juce::DynamicObject();
    object->setProperty ("presets", list);
    return juce::JSON::toString (juce::var (object), true);
}

/** n active presets "<prefix>0".."<prefix>n-1" with update times one second apart, newest first
    (the order the service lists "newest" in). */
inline std::vector<ListedPreset> manyPresets (int count, const juce::String& prefix = "p",
                                              juce::int64 newestMs = 1714600000000LL)
{
    std::vector<ListedPreset> presets;
    presets.reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        ListedPreset preset;
        preset.slug = prefix + juce::String (i);
        preset.updatedAt = juce::Time (newestMs - 1000LL * i).toISO8601 (true);
        preset.downloadCount = i % 97;
        presets.push_back (preset);
    }

    return presets;
}

/** Slugs of rows in order. */
inline juce::StringArray slugsOf (const std::vector<Service::BrowserItem>& rows)
{
    juce::StringArray slugs;

    for (const auto& row : rows)
        slugs.add (row.remoteSlug);

    return slugs;
}

/** Base for tests that run a store against the loopback server in a temporary settings folder. */
class CatalogLoopbackTest : public community_test::LoopbackTest
{
protected:
    void TearDown() override
    {
        store.reset();
        LoopbackTest::TearDown();
    }

    Service::CommunityCatalogStore& makeStore()
    {
        if (client == nullptr)
            makeClient();

        store.reset();

        Service::CommunityCatalogStore::Options storeOptions;
        storeOptions.wallClock = wallClock.function();
        store = std::make_unique<Service::CommunityCatalogStore> (*client, storeOptions);

        states.clear();
        changes = 0;
        // The rows of the files arrive from the store's own thread.
        EXPECT_TRUE (community_test::pumpUntil ([this] { return store->isLoaded(); }, 10000));
        // Temporary files left behind are cleared on a thread of their own.
        EXPECT_TRUE (community_test::pumpUntil ([] { return Service::TemporaryFiles::sweepsUnderWay() == 0; }, 10000));
        store->onSyncStateChanged = [this] (SyncState s) { states.push_back (s); };
        store->onCatalogChanged = [this] { ++changes; };
        return *store;
    }

    /** Pumps messages until the running sync chain has ended. */
    bool awaitSyncEnd (int timeoutMs = 10000)
    {
        return community_test::pumpUntil ([this] { return ! store->isSyncInFlight(); }, timeoutMs);
    }

    /** Runs one sync for the reason and waits for its end; false when none was started. */
    bool syncNow (SyncReason reason = SyncReason::Opened)
    {
        if (! store->maybeSync (reason))
            return false;

        EXPECT_TRUE (awaitSyncEnd());
        return true;
    }

    /** Query strings of the listing requests the server saw, oldest first. */
    static juce::StringArray listingQueries()
    {
        juce::StringArray queries;

        for (const auto& request : server->requestsTo ("/api/community/presets"))
            queries.add (request["query"].toString());

        return queries;
    }

    TempRoots temp;
    WallClock wallClock;
    std::unique_ptr<Service::CommunityCatalogStore> store;
    std::vector<SyncState> states;
    int changes = 0;
};

} // namespace catalog_test
