#include "CatalogTestSupport.h"
#include "service/AppQuit.h"
#include "service/AtomicFileWriter.h"
#include "service/FailingDisk.h"
#include "service/FileWriteCalls.h"
#include "service/LeftBehindThreads.h"
#include "service/TemporaryFiles.h"
#include "service/community/catalog/CatalogFiles.h"
#include "service/library/CustomScanPaths.h"
#include "support/Gate.h"
#include "support/RescuedWork.h"
#include "support/StalledFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Service;
using namespace catalog_test;
using community_test::pumpFor;
using community_test::pumpUntil;

namespace
{

constexpr juce::int64 minute = 60000;
constexpr juce::int64 day = 86400000;

class CommunityCatalogStoreTest : public CatalogLoopbackTest
{
protected:
    static juce::String escapedTime (const juce::String& iso) { return juce::URL::addEscapeChars (iso, true); }

    std::unique_ptr<juce::XmlElement> metaXml() const   { return CatalogFiles::readXmlFile (store->getMetaFile()); }

    /** Writes the two files as an earlier session would have left them. */
    static void writeFiles (const juce::String& catalogXml, const juce::String& metaXml)
    {
        const auto folder = TempRoots::settingsFolder();
        folder.createDirectory();

        if (catalogXml.isNotEmpty())
            folder.getChildFile (CommunityCatalogStore::catalogFileName).replaceWithText (catalogXml);

        if (metaXml.isNotEmpty())
            folder.getChildFile (CommunityCatalogStore::metaFileName).replaceWithText (metaXml);
    }

    static juce::String meta (int version, const juce::String& lastSyncIso, const juce::String& popularIso = {})
    {
        juce::String text;
        text << "<CommunityCatalogMeta schemaVersion=\"" << version << "\" lastSyncIso=\"" << lastSyncIso << "\"";

        if (popularIso.isNotEmpty())
            text << " lastPopularSyncIso=\"" << popularIso << "\"";

        return text + "/>";
    }

    static constexpr const char* twoRowCatalog =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CommunityCatalog>"
        "<preset slug=\"a\" title=\"A\" type=\"preset\" tags=\"warm&#10;tape\"/>"
        "<preset slug=\"b\" title=\"B\"/>"
        "<other slug=\"c\" title=\"C\" type=\"curve\"/>"
        "<preset slug=\"d\" title=\"D\" type=\"tfunc\"/>"
        "<preset slug=\"a\" title=\"A twice\" type=\"preset\"/>"
        "</CommunityCatalog>";
};

//==============================================================================
TEST_F (CommunityCatalogStoreTest, ColdStartListsPopularFirstThenEveryPageOfNewest)
{
    auto presets = manyPresets (1500);
    presets[3].downloadCount = 5000;          // first in the popular order
    presets[10].type = "video";               // never becomes a row
    presets[11].status = "removed";
    server->configure (presetsConfig (presets));
    makeStore();

    EXPECT_TRUE (store->getItems().empty());

    // The popular rows are merged, saved and announced before the full listing is asked for.
    juce::StringArray queriesAtFirstChange;
    size_t rowsAtFirstChange = 0;
    bool fileAtFirstChange = false;

    store->onCatalogChanged = [&]
    {
        if (++changes == 1)
        {
            queriesAtFirstChange = listingQueries();
            rowsAtFirstChange = store->getItems().size();
            fileAtFirstChange = CatalogFiles::readXmlFile (store->getCatalogFile()) != nullptr;
        }
    };

    ASSERT_TRUE (syncNow (SyncReason::QueryChanged));

    EXPECT_EQ (queriesAtFirstChange, juce::StringArray ({ "sort=popular&limit=500&offset=0" }));
    EXPECT_EQ (rowsAtFirstChange, 500u);
    EXPECT_TRUE (fileAtFirstChange);

    // Pages overlap by one row; a walk of several pages ends with a delta from its start.
    juce::StringArray expectedQueries { "sort=popular&limit=500&offset=0", "sort=newest&limit=1000&offset=0",
                                        "sort=newest&limit=1000&offset=999" };
    expectedQueries.add ("sort=newest&limit=1000&offset=0&since=" + escapedTime (presets[0].updatedAt));
    EXPECT_EQ (listingQueries(), expectedQueries);
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (states, (std::vector<SyncState> { SyncState::Syncing, SyncState::Idle }));

    // The popular rows come first, then the rest in listing order.
    EXPECT_EQ (store->getItems().size(), 1498u);
    EXPECT_EQ (store->getItems().front().remoteSlug, "p3");

    const auto slugs = slugsOf (store->getItems());
    EXPECT_FALSE (slugs.contains ("p10"));
    EXPECT_FALSE (slugs.contains ("p11"));

    EXPECT_EQ (store->getLastSyncIso(), presets[0].updatedAt);
    EXPECT_EQ (store->getLastSyncTime(), *wallClock.now);
    EXPECT_EQ (store->getLastPopularSyncTime(), *wallClock.now);

    const auto meta = metaXml();
    ASSERT_NE (meta, nullptr);
    EXPECT_EQ (meta->getTagName(), "CommunityCatalogMeta");
    EXPECT_EQ (meta->getIntAttribute ("schemaVersion"), 4);
    EXPECT_EQ (meta->getStringAttribute ("lastSyncIso"), presets[0].updatedAt);
    EXPECT_EQ (meta->getStringAttribute ("lastPopularSyncIso"), juce::Time (*wallClock.now).toISO8601 (true));
}

TEST_F (CommunityCatalogStoreTest, SavedCatalogIsReadBackByTheNextSession)
{
    auto presets = manyPresets (3);
    presets[1].type = "curve";
    presets[1].tags = { "warm", "tape" };
    presets[2].description = "line one\nline two & <more>";
    server->configure (presetsConfig (presets));
    makeStore();
    ASSERT_TRUE (syncNow());

    const auto before = store->getItems();
    const auto syncIso = store->getLastSyncIso();
    const auto popular = store->getLastPopularSyncTime();

    makeStore();

    ASSERT_EQ (store->getItems().size(), before.size());

    for (size_t i = 0; i < before.size(); ++i)
    {
        const auto& a = before[i];
        const auto& b = store->getItems()[i];
        EXPECT_EQ (a.remoteSlug, b.remoteSlug);
        EXPECT_EQ (a.type, b.type);
        EXPECT_EQ (a.name, b.name);
        EXPECT_EQ (a.description, b.description);
        EXPECT_EQ (a.tags, b.tags);
        EXPECT_EQ (a.createdAtMs, b.createdAtMs);
        EXPECT_EQ (a.updatedAt, b.updatedAt);
        EXPECT_EQ (a.searchText, b.searchText);
        EXPECT_EQ (a.downloadCount, b.downloadCount);
    }

    EXPECT_EQ (store->getLastSyncIso(), syncIso);
    // After a restart the last sync time is the service's time stamp, not the local clock.
    EXPECT_EQ (store->getLastSyncTime(), *CatalogRows::parseServiceTime (syncIso));
    EXPECT_EQ (store->getLastPopularSyncTime(), popular);
    EXPECT_EQ (store->getSyncState(), SyncState::Idle);
}

TEST_F (CommunityCatalogStoreTest, DeltaSyncAsksSinceTheNewestUpdateAndMergesInPlace)
{
    std::vector<ListedPreset> presets (3);
    presets[0].slug = "a"; presets[0].updatedAt = "2024-05-01T10:00:03Z";
    presets[1].slug = "b"; presets[1].updatedAt = "2024-05-01T10:00:02Z";
    presets[2].slug = "c"; presets[2].updatedAt = "2024-05-01T10:00:01Z";
    server->configure (presetsConfig (presets));
    makeStore();
    ASSERT_TRUE (syncNow());
    ASSERT_EQ (slugsOf (store->getItems()), juce::StringArray ({ "a", "b", "c" }));

    // Later on the service: b changed, c was removed, d is new; a turned into a kind this
    // plug-in cannot use, so its row stays as it was.
    presets[0].title = "A as video";
    presets[0].type = "video";
    presets[0].updatedAt = "2024-05-01T10:30:00Z";
    presets[1].title = "B renamed";
    presets[1].updatedAt = "2024-05-01T11:00:00Z";
    presets[2].status = "removed";
    presets[2].updatedAt = "2024-05-01T11:30:00Z";
    ListedPreset d;
    d.slug = "d";
    d.updatedAt = "2024-05-01T11:15:00Z";
    server->reset (presetsConfig ({ presets[2], d, presets[1], presets[0] }));

    wallClock.advance (5 * minute);
    states.clear();
    ASSERT_TRUE (syncNow (SyncReason::QueryChanged));

    EXPECT_EQ (listingQueries(), juce::StringArray (juce::String ("sort=newest&limit=1000&offset=0&since=")
                                                    + escapedTime ("2024-05-01T10:00:03Z")));
    EXPECT_EQ (slugsOf (store->getItems()), juce::StringArray ({ "a", "b", "d" }));
    EXPECT_EQ (store->getItems()[0].name, "Title a");
    EXPECT_EQ (store->getItems()[0].type, PresetType::Plugin);
    EXPECT_EQ (store->getItems()[1].name, "B renamed");
    // A removal counts towards the newest update seen.
    EXPECT_EQ (store->getLastSyncIso(), "2024-05-01T11:30:00Z");
    EXPECT_EQ (states, (std::vector<SyncState> { SyncState::Syncing, SyncState::Idle }));
}

TEST_F (CommunityCatalogStoreTest, DeltaSyncFetchesEveryFullPage)
{
    server->configure (presetsConfig (manyPresets (1, "old", 1714000000000LL)));
    makeStore();
    ASSERT_TRUE (syncNow());

    const auto since = "&since=" + escapedTime (store->getLastSyncIso());

    // More changes than one page holds.
    server->reset (presetsConfig (manyPresets (2100, "new", 1714600000000LL)));
    wallClock.advance (minute);
    ASSERT_TRUE (syncNow (SyncReason::Requested));

    juce::StringArray expected;

    for (const auto* offset : { "0", "999", "1998" })
        expected.add ("sort=newest&limit=1000&offset=" + juce::String (offset) + since);

    expected.add ("sort=newest&limit=1000&offset=0&since=" + escapedTime (store->getLastSyncIso()));

    EXPECT_EQ (listingQueries(), expected);
    EXPECT_EQ (store->getItems().size(), 2101u);
    EXPECT_EQ (store->getLastSyncIso(), manyPresets (1, "new", 1714600000000LL)[0].updatedAt);
}

TEST_F (CommunityCatalogStoreTest, OneDeltaRequestPerSyncWhenTheServiceListsMoreThanWasAskedFor)
{
    // More than one page, and nothing newer than the last sync: a service that ignores `since`
    // lists it all again.
    server->configure (presetsConfig (manyPresets (2100)));
    makeStore();
    ASSERT_TRUE (syncNow());
    const auto since = "&since=" + escapedTime (store->getLastSyncIso());
    server->reset (presetsConfig (manyPresets (2100)));
    server->configure ("{\"ignoreSince\": true}");

    // As at the next start: the rows and sync times come from the files.
    makeStore();
    ASSERT_TRUE (syncNow (SyncReason::Opened));

    juce::StringArray expected;

    for (const auto* offset : { "0", "999", "1998" })
        expected.add ("sort=newest&limit=1000&offset=" + juce::String (offset) + since);

    EXPECT_EQ (listingQueries(), expected);
    EXPECT_EQ (store->getSyncState(), SyncState::Idle);
    EXPECT_TRUE (store->getLastSyncFailure().isEmpty()) << store->getLastSyncFailure();
    EXPECT_EQ (store->getItems().size(), 2100u);
}

TEST_F (CommunityCatalogStoreTest, UpdateTimesAreComparedAsTimes)
{
    std::vector<ListedPreset> presets (3);
    presets[0].slug = "zoned";     presets[0].updatedAt = "2024-05-01T12:30:00+02:00";  // 10:30 UTC
    presets[1].slug = "latest";    presets[1].updatedAt = "2024-05-01T11:00:00Z";
    presets[2].slug = "fraction";  presets[2].updatedAt = "2024-05-01T10:45:00.123456Z";
    server->configure (presetsConfig (presets));
    makeStore();
    ASSERT_TRUE (syncNow());

    EXPECT_EQ (store->getLastSyncIso(), "2024-05-01T11:00:00Z");

    // Nothing newer and nothing changed: the newest time stays and the sync time moves, but
    // neither file is written again, nor is anything announced.
    server->reset (presetsConfig ({ presets[0] }));
    store->getMetaFile().deleteFile();
    store->getCatalogFile().deleteFile();
    changes = 0;
    wallClock.advance (minute);
    ASSERT_TRUE (syncNow (SyncReason::Opened));

    EXPECT_EQ (store->getLastSyncIso(), "2024-05-01T11:00:00Z");
    EXPECT_EQ (store->getLastSyncTime(), *wallClock.now);
    EXPECT_FALSE (store->getMetaFile().existsAsFile());
    EXPECT_FALSE (store->getCatalogFile().existsAsFile());
    EXPECT_EQ (changes, 0);
}

TEST_F (CommunityCatalogStoreTest, PopularListingIsRefreshedOncePerDay)
{
    auto presets = manyPresets (2);
    server->configure (presetsConfig (presets));
    makeStore();
    ASSERT_TRUE (syncNow());

    struct Step { juce::int64 advance; bool popularExpected; };

    // Measured from the popular listing of the first sync; the clock going back counts as due.
    const Step steps[] = {
        { day - 1,       false },
        { 1,             true },
        { -3 * day,      true },
    };

    for (const auto& step : steps)
    {
        server->reset (presetsConfig (presets));
        wallClock.advance (step.advance);
        const auto popularBefore = store->getLastPopularSyncTime();
        ASSERT_TRUE (syncNow (SyncReason::Requested));

        const auto queries = listingQueries();
        ASSERT_GE (queries.size(), 1);
        EXPECT_TRUE (queries[0].contains ("since=")) << queries[0];
        EXPECT_EQ (queries.size(), step.popularExpected ? 2 : 1) << step.advance;

        if (step.popularExpected)
        {
            EXPECT_EQ (queries[1], "sort=popular&limit=500&offset=0");
            EXPECT_EQ (store->getLastPopularSyncTime(), *wallClock.now);
        }
        else
        {
            EXPECT_EQ (store->getLastPopularSyncTime(), popularBefore);
        }

        EXPECT_EQ (store->getSyncState(), SyncState::Idle);
    }
}

TEST_F (CommunityCatalogStoreTest, EmptyPopularListingStillStoresItsTime)
{
    writeFiles ({}, meta (4, "2024-05-01T10:00:00Z"));
    makeStore();
    ASSERT_EQ (store->getLastPopularSyncTime(), 0);

    ASSERT_TRUE (syncNow());

    EXPECT_EQ (listingQueries().size(), 2);
    EXPECT_EQ (store->getLastPopularSyncTime(), *wallClock.now);

    const auto m = metaXml();
    ASSERT_NE (m, nullptr);
    EXPECT_EQ (m->getStringAttribute ("lastPopularSyncIso"), juce::Time (*wallClock.now).toISO8601 (true));
    EXPECT_EQ (m->getStringAttribute ("lastSyncIso"), "2024-05-01T10:00:00Z");
}

TEST_F (CommunityCatalogStoreTest, ThrottleByReasonAndElapsedTime)
{
    const juce::String lastSync = "2024-07-03T10:00:00Z";
    const auto lastSyncMs = *CatalogRows::parseServiceTime (lastSync);
    const auto unknownReason = static_cast<SyncReason> (7);

    struct Case { SyncReason reason; juce::int64 elapsed; bool starts; };

    const Case cases[] = {
        { SyncReason::QueryChanged, 4 * minute,          false },
        { SyncReason::QueryChanged, 5 * minute - 1,      false },
        { SyncReason::QueryChanged, 5 * minute,          true },
        { SyncReason::NoResults,    29999,               false },
        { SyncReason::NoResults,    31000,               true },
        { SyncReason::Opened,       1,                   true },
        { SyncReason::Requested,    1,                   true },
        { unknownReason,            10 * day,            false },
        // A stored time later than this computer's clock: whatever the reason.
        { SyncReason::QueryChanged, -1,                  true },
        { unknownReason,            -1,                  true },
    };

    for (const auto& c : cases)
    {
        server->reset();
        writeFiles ({}, meta (4, lastSync, lastSync));
        wallClock.set (lastSyncMs + c.elapsed);
        makeStore();
        ASSERT_EQ (store->getLastSyncTime(), lastSyncMs);

        EXPECT_EQ (store->maybeSync (c.reason), c.starts) << (int) c.reason << " after " << c.elapsed;
        EXPECT_EQ (store->isSyncInFlight(), c.starts);
        ASSERT_TRUE (awaitSyncEnd());
        EXPECT_EQ (listingQueries().isEmpty(), ! c.starts);
    }

    // Without any completed sync every reason starts one.
    server->reset();
    store->getMetaFile().deleteFile();
    makeStore();
    EXPECT_TRUE (store->maybeSync (unknownReason));
    ASSERT_TRUE (awaitSyncEnd());
}

TEST_F (CommunityCatalogStoreTest, NoSecondChainWhileOneRuns)
{
    server->configure (presetsConfig (manyPresets (2)));
    server->addFaults (R"([{"path": "/api/community/presets", "delayMs": 300}])");
    makeStore();

    ASSERT_TRUE (store->maybeSync (SyncReason::Opened));

    for (const auto reason : { SyncReason::Opened, SyncReason::Requested, SyncReason::QueryChanged })
        EXPECT_FALSE (store->maybeSync (reason));

    ASSERT_TRUE (awaitSyncEnd());
    EXPECT_EQ (listingQueries().size(), 2);
    EXPECT_EQ (store->getItems().size(), 2u);
}

TEST_F (CommunityCatalogStoreTest, FailuresSetErrorOrOfflineAndKeepEverything)
{
    server->configure (presetsConfig (manyPresets (2)));
    makeStore();
    ASSERT_TRUE (syncNow());
    const auto iso = store->getLastSyncIso();
    const auto rows = slugsOf (store->getItems());

    struct Case { const char* faults; SyncState expected; };

    const Case cases[] = {
        { R"({"path": "/api/community/presets", "status": 500, "json": {"error": "boom"}})", SyncState::Error },
        { R"({"path": "/api/community/presets", "status": 200, "body": "{\"presets\": ["})", SyncState::Error },
        { R"({"path": "/api/community/presets", "status": 200, "body": "{\"other\": 1}"})",  SyncState::Error },
    };

    for (const auto& c : cases)
    {
        server->addFaults (c.faults);
        const auto syncTime = store->getLastSyncTime();
        states.clear();
        changes = 0;
        wallClock.advance (minute);
        ASSERT_TRUE (syncNow (SyncReason::Requested));

        EXPECT_EQ (states, (std::vector<SyncState> { SyncState::Syncing, c.expected })) << c.faults;
        EXPECT_EQ (store->getLastSyncIso(), iso);
        EXPECT_EQ (store->getLastSyncTime(), syncTime);
        EXPECT_EQ (slugsOf (store->getItems()), rows);
        EXPECT_EQ (changes, 0);

        // The failed sync does not hold up the next one.
        EXPECT_TRUE (syncNow (SyncReason::Requested));
        EXPECT_EQ (store->getSyncState(), SyncState::Idle);
    }
}

TEST_F (CommunityCatalogStoreTest, UnreachableServiceIsOffline)
{
    // A loopback port that nothing listens on.
    int closedPort = 0;
    {
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        closedPort = probe.getBoundPort();
    }

    auto o = options();
    o.baseUrl = "http://127.0.0.1:" + juce::String (closedPort);
    makeClient (o);
    makeStore();

    ASSERT_TRUE (syncNow (SyncReason::Opened));
    EXPECT_EQ (states, (std::vector<SyncState> { SyncState::Syncing, SyncState::Offline }));
    EXPECT_TRUE (store->getItems().empty());
    EXPECT_EQ (store->getLastSyncTime(), 0);

    // Never synced: the next call starts at once, whatever the reason.
    EXPECT_TRUE (syncNow (SyncReason::QueryChanged));
}

TEST_F (CommunityCatalogStoreTest, FailedPopularListingOfColdSyncStillListsEverything)
{
    server->configure (presetsConfig (manyPresets (3)));
    server->addFaults (R"({"path": "/api/community/presets", "status": 503, "times": 1})");
    makeStore();

    ASSERT_TRUE (syncNow());
    EXPECT_EQ (store->getItems().size(), 3u);
    EXPECT_EQ (store->getLastPopularSyncTime(), 0);
    EXPECT_EQ (store->getSyncState(), SyncState::Idle);
    EXPECT_FALSE (metaXml()->hasAttribute ("lastPopularSyncIso"));
}

TEST_F (CommunityCatalogStoreTest, CatalogFileRules)
{
    writeFiles (twoRowCatalog, meta (4, "2024-05-01T10:00:00Z"));
    makeStore();

    // Every child counts whatever its tag; an unknown type and a repeated slug do not.
    EXPECT_EQ (slugsOf (store->getItems()), juce::StringArray ({ "a", "b", "c" }));
    EXPECT_EQ (store->getItems()[0].type, PresetType::Plugin);
    EXPECT_EQ (store->getItems()[0].tags, juce::StringArray ({ "warm", "tape" }));
    EXPECT_EQ (store->getItems()[0].name, "A");
    EXPECT_EQ (store->getItems()[1].type, PresetType::TransferFunction);
    EXPECT_EQ (store->getLastSyncIso(), "2024-05-01T10:00:00Z");
}

TEST_F (CommunityCatalogStoreTest, DamagedOrForeignFilesGiveAnEmptyCacheThatIsRebuilt)
{
    const juce::String goodMeta = meta (4, "2024-05-01T10:00:00Z");

    const juce::String countedMeta = "<CommunityCatalogMeta schemaVersion=\"4\" lastSyncIso=\"2024-05-01T10:00:00Z\" rowCount=\"7\"/>";

    struct Case
    {
        const char* name;
        juce::String catalog, meta;
        size_t rows;
        bool keepsSyncTime;
        bool setAside = false;   // a sync was recorded but its rows are lost: rebuilt at once
    };

    const Case cases[] = {
        { "no files",             {},                                        {},                                      0, false },
        { "schema 3",             twoRowCatalog,                             meta (3, "2024-05-01T10:00:00Z"),        0, false },
        { "schema missing",       twoRowCatalog,                             "<CommunityCatalogMeta lastSyncIso=\"x\"/>", 0, false },
        { "meta other root",      twoRowCatalog,                             "<Meta schemaVersion=\"4\"/>",           0, false },
        { "meta missing",         twoRowCatalog,                             {},                                      3, false },
        { "meta truncated",       twoRowCatalog,                             "<CommunityCatalogMeta schemaVers",      3, false },
        { "catalog truncated",    juce::String (twoRowCatalog).substring (0, 90), goodMeta,                           0, false, true },
        { "catalog garbage",      "\x7f\x45\x4c\x46 binary",                 goodMeta,                                0, false, true },
        { "catalog other root",   "<Catalog><preset slug=\"a\"/></Catalog>", goodMeta,                                0, false, true },
        { "catalog missing",      {},                                        countedMeta,                             0, false, true },
        { "catalog never written", {},                                       goodMeta,                                0, true },
        { "catalog rows disagree", twoRowCatalog,                            countedMeta,                             0, false, true },
        { "catalog text only",    "<CommunityCatalog>words</CommunityCatalog>", goodMeta,                             0, true },
        { "catalog nested junk",  "<CommunityCatalog><preset slug=\"n\" type=\"curve\">text<x/></preset></CommunityCatalog>", goodMeta, 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempRoots::settingsFolder().deleteRecursively();
        writeFiles (c.catalog, c.meta);
        const auto catalogOnDisk = TempRoots::settingsFolder().getChildFile (CommunityCatalogStore::catalogFileName).loadFileAsString();
        server->reset (presetsConfig (manyPresets (2, "fresh")));
        wallClock.set (1720000000000LL);
        makeStore();

        EXPECT_EQ (store->getItems().size(), c.rows);
        EXPECT_EQ (store->getLastSyncTime() != 0, c.keepsSyncTime);

        const auto setAsideFile = store->getCatalogFile().getSiblingFile ("community-catalog.xml.damaged");
        EXPECT_EQ (setAsideFile.loadFileAsString(), c.setAside ? catalogOnDisk : juce::String());

        // The damaged file's place is taken by the service's rows after one sync, said meanwhile.
        if (c.setAside)
        {
            EXPECT_EQ (store->getRepairNotice(), CommunityCatalogStore::repairNoticeText);
            EXPECT_TRUE (store->isSyncInFlight());
            ASSERT_TRUE (awaitSyncEnd());
            EXPECT_EQ (listingQueries()[0], "sort=popular&limit=500&offset=0");
            EXPECT_EQ (slugsOf (store->getItems()).joinIntoString (" "), "fresh1 fresh0");
            EXPECT_TRUE (store->getRepairNotice().isEmpty());

            makeStore();
            EXPECT_EQ (slugsOf (store->getItems()).joinIntoString (" "), "fresh1 fresh0");
            EXPECT_FALSE (store->isSyncInFlight());
            continue;
        }

        EXPECT_TRUE (store->getRepairNotice().isEmpty());

        // Without a sync time the first call syncs whatever the reason, cold without a since.
        if (! c.keepsSyncTime)
        {
            ASSERT_TRUE (syncNow (SyncReason::QueryChanged));
            EXPECT_EQ (listingQueries()[0], "sort=popular&limit=500&offset=0");
            EXPECT_TRUE (slugsOf (store->getItems()).contains ("fresh0"));

            const auto m = metaXml();
            ASSERT_NE (m, nullptr);
            EXPECT_EQ (m->getIntAttribute ("schemaVersion"), 4);
            ASSERT_NE (CatalogFiles::readXmlFile (store->getCatalogFile()), nullptr);
        }
    }
}

TEST_F (CommunityCatalogStoreTest, ResultsArrivingAfterTheStoreIsGoneAreDropped)
{
    server->configure (presetsConfig (manyPresets (2)));
    server->addFaults (R"({"path": "/api/community/presets", "delayMs": 200})");
    makeStore();

    int lateCalls = 0;
    store->onCatalogChanged = [&lateCalls] { ++lateCalls; };
    store->onSyncStateChanged = [&lateCalls] (SyncState s) { if (s != SyncState::Syncing) ++lateCalls; };

    ASSERT_TRUE (store->maybeSync (SyncReason::Opened));
    store.reset();

    ASSERT_TRUE (server->waitForRequests (1));
    pumpFor (400);

    EXPECT_EQ (lateCalls, 0);
    EXPECT_FALSE (TempRoots::settingsFolder().getChildFile (CommunityCatalogStore::catalogFileName).exists());
}

TEST_F (CommunityCatalogStoreTest, StaleTemporariesAreClearedAtStart)
{
    const auto folder = TempRoots::settingsFolder();
    folder.createDirectory();
    const auto stale = folder.getChildFile ("community-catalog.xml.0123.tmp");
    const auto staleMeta = folder.getChildFile ("community-catalog.meta.xml.tmp");

    for (const auto& f : { stale, staleMeta })
    {
        f.replaceWithText ("half");
        f.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (1));
    }

    makeStore();
    EXPECT_FALSE (stale.exists());
    EXPECT_FALSE (staleMeta.exists());
}

// A download cut short by a quit leaves its temporary file beside the presets: the next start
// clears it there as in the settings folder, once its writer has gone. A running process's
// temporary (a second instance writing now) stays, and so does a file of the user's that only
// ends in ".tmp".
TEST_F (CommunityCatalogStoreTest, TemporariesOfAGoneWriterAreClearedAtStartInEveryFolderItWrites)
{
    // Named as this process names them, and as a process of this machine that has gone did.
    const auto liveName = [] (const juce::File& folder) { return TemporaryFiles::forWriteOf (folder.getChildFile ("Sine Fold.tfunc")); };
    const auto goneName = [] (const juce::File& live)
    {
        return live.getSiblingFile (live.getFileName().replace ("." + juce::String ((int) ::getpid()) + "-", ".999999999-"));
    };

    struct Left
    {
        juce::File file;
        bool kept;
    };
    std::vector<Left> files;

    for (const auto& folder : { TempRoots::settingsFolder(),
                                AppDataPaths::userTransferFunctionPresets().getChildFile (AppDataPaths::downloadsFolderName),
                                AppDataPaths::userPluginPresets().getChildFile (AppDataPaths::downloadsFolderName) })
    {
        ASSERT_TRUE (folder.createDirectory().wasOk());
        files.push_back ({ goneName (liveName (folder)), false });
        files.push_back ({ liveName (folder), true });
        files.push_back ({ folder.getChildFile ("notes.tmp"), true });
    }

    for (const auto& left : files)
        ASSERT_TRUE (left.file.create().wasOk());

    makeStore();

    for (const auto& left : files)
        EXPECT_EQ (left.file.exists(), left.kept) << left.file.getFullPathName();
}

// Every checked write (a preset saved, in a sub-folder too or in a folder the user added to the
// scan; a settings file; a theme) goes through a temporary file that names its writer: the one a
// crashed process left beside a user preset is gone at the next start, the one this running
// process writes now stays, and so does the preset.
TEST_F (CommunityCatalogStoreTest, TemporariesOfEveryCheckedWriteAreClearedAtStartOnceTheirWriterIsGone)
{
    const auto livePid = juce::String ((int) ::getpid());
    const juce::String gonePid ("999999999");

    struct Write
    {
        juce::File target, live, gone;
    };
    std::vector<Write> writes;

    const auto scanned = TempRoots::settingsFolder().getSiblingFile ("Scanned Presets");
    ASSERT_TRUE (scanned.createDirectory().wasOk());
    ASSERT_TRUE (CustomScanPaths::add (PresetType::TransferFunction, scanned.getFullPathName()));

    for (const auto& target : { AppDataPaths::userTransferFunctionPresets().getChildFile ("Warm.tfunc"),
                                AppDataPaths::userPluginPresets().getChildFile ("Crunch.plvpreset"),
                                AppDataPaths::userPluginPresets().getChildFile ("Factory/Deep/Lead.plvpreset"),
                                scanned.getChildFile ("Edited/Fold.tfunc"),
                                AppDataPaths::settingsFile ("theme-settings.xml") })
    {
        ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (target.replaceWithText ("kept"));
        const auto live = AtomicFileWriter::temporaryFileFor (target);
        ASSERT_EQ (TemporaryFiles::writerOf (live), (int) ::getpid()) << live.getFileName();
        const auto gone = live.getSiblingFile (live.getFileName().replace ("." + livePid + "-", "." + gonePid + "-"));
        ASSERT_TRUE (live.create().wasOk());
        ASSERT_TRUE (gone.create().wasOk());
        writes.push_back ({ target, live, gone });
    }

    makeStore();

    for (const auto& w : writes)
    {
        EXPECT_FALSE (w.gone.exists()) << w.gone.getFullPathName();
        EXPECT_TRUE (w.live.exists()) << w.live.getFullPathName();
        EXPECT_EQ (w.target.loadFileAsString(), "kept");
    }
}

namespace held_disk
{
    halvo_test::Gate& gate()                 { static halvo_test::Gate g; return g; }
    std::atomic<int>& writesHeld()           { static std::atomic<int> n { 0 }; return n; }

    /** write(2) on a disk that does not answer until the test opens the gate. */
    ssize_t heldWrite (int fd, const void* data, size_t numBytes)
    {
        ++writesHeld();
        gate().waitUntilOpen();
        return ::write (fd, data, numBytes);
    }
}

// A quit while the catalogue is being written (here held up in the disk) does not wait for the
// write: the store goes at once, its writer left to the exit, and the file on disk stays the old
// one whole until the write is done, then the new one whole. What the writer leaves behind is a
// temporary file named by this process, which the next start clears once the process has gone.
TEST_F (CommunityCatalogStoreTest, AQuitDuringAHeldCatalogueWriteLeavesTheOldOrTheNewFileWhole)
{
    auto presets = manyPresets (300);
    server->configure (presetsConfig (presets));
    makeStore();
    ASSERT_TRUE (syncNow());
    const auto folder = TempRoots::settingsFolder();
    const auto oldCatalog = store->getCatalogFile().loadFileAsString();
    ASSERT_EQ (CatalogFiles::readCatalogRows (store->getCatalogFile())->size(), 300u);

    presets[0].title = "edited";
    presets[0].updatedAt = "2024-06-01T10:00:00Z";
    server->reset (presetsConfig (presets));

    held_disk::writesHeld() = 0;
    held_disk::gate().open = false;
    std::atomic<bool> storeGone { false }, watchdogOpened { false };
    std::thread watchdog;
    {
        FileWriteCalls::ScopedReplacement disk (&held_disk::heldWrite);
        wallClock.advance (minute);
        ASSERT_TRUE (store->maybeSync (SyncReason::Requested));
        ASSERT_TRUE (pumpUntil ([] { return held_disk::writesHeld().load() > 0; }, 10000)) << "the write never started";

        const auto temporaries = folder.findChildFiles (juce::File::findFiles, false, "community-catalog.xml.*.tmp");
        ASSERT_EQ (temporaries.size(), 1);
        EXPECT_EQ (TemporaryFiles::writerOf (temporaries[0]), (int) ::getpid());

        // Should the store wait for the write after all, the disk answers after a minute rather
        // than the test hanging.
        watchdog = std::thread ([&]
        {
            for (int i = 0; i < 600 && ! storeGone.load(); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (100));
            if (! storeGone.load())
            {
                watchdogOpened = true;
                held_disk::gate().openUp();
            }
        });

        {
            AppQuit::ScopedQuitting quitting;
            store.reset();
        }
        storeGone = true;
        watchdog.join();
        EXPECT_FALSE (watchdogOpened.load()) << "the quit waited for the catalogue write";
        EXPECT_EQ (store, nullptr);

        EXPECT_EQ (folder.getChildFile (CommunityCatalogStore::catalogFileName).loadFileAsString(), oldCatalog)
            << "the old catalogue, whole, while the write is held";

        // The disk answers; the writer left behind ends on its own.
        held_disk::gate().openUp();
        ASSERT_TRUE (LeftBehindThreads::waitUntilNoneRun (10000));
    }

    const auto rows = CatalogFiles::readCatalogRows (folder.getChildFile (CommunityCatalogStore::catalogFileName));
    ASSERT_TRUE (rows.has_value()) << "a whole catalogue";
    EXPECT_EQ (rows->size(), 300u);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0)
        << "the writer, once it has ended, leaves no temporary file";
}

} // namespace

namespace live_catalog
{

juce::var slugList (const juce::StringArray& slugs)
{
    juce::Array<juce::var> list;

    for (const auto& slug : slugs)
        list.add (slug);

    return list;
}

juce::StringArray numbered (const juce::String& prefix, int from, int to, juce::StringArray slugs = {})
{
    for (int i = from; i < to; ++i)
        slugs.add (prefix + juce::String (i));

    return slugs;
}

/** One change the service makes once it has answered `afterListings` listing requests. */
juce::var change (int afterListings, const juce::StringArray& remove, const juce::StringArray& add,
                  const juce::StringArray& touch)
{
    juce::Array<juce::var> added;

    for (const auto& slug : add)
    {
        ListedPreset preset;
        preset.slug = slug;
        added.add (preset.toVar());
    }

    auto* object = new juce::DynamicObject();
    object->setProperty ("afterListings", afterListings);
    object->setProperty ("remove", slugList (remove));
    object->setProperty ("add", added);
    object->setProperty ("touch", slugList (touch));
    return juce::var (object);
}

/** A live catalogue holding the presets, changing as given between listings. */
juce::String config (const std::vector<ListedPreset>& presets, const juce::Array<juce::var>& changes)
{
    auto parsed = juce::JSON::parse (presetsConfig (presets));
    parsed.getDynamicObject()->setProperty ("liveCatalog", true);
    parsed.getDynamicObject()->setProperty ("changes", changes);
    return juce::JSON::toString (parsed, true);
}

juce::StringArray sorted (juce::StringArray slugs)
{
    slugs.sort (false);
    return slugs;
}


} // namespace live_catalog

TEST_F (CommunityCatalogStoreTest, ListingThatChangesBetweenPagesEndsWithTheServicesRows)
{
    using namespace live_catalog;

    // Three pages of rows, newest first. Between pages the service removes rows the walk has
    // passed (pulling later rows up past it), adds rows and moves older ones to the top.
    struct Case
    {
        const char* name;
        bool deltaSync;
    };

    for (const auto& c : { Case { "cold", false }, Case { "delta", true } })
    {
        SCOPED_TRACE (c.name);
        TempRoots::settingsFolder().deleteRecursively();
        wallClock.set (1720000000000LL);

        const auto old = manyPresets (50, "old", 1714000000000LL);
        auto presets = manyPresets (2500, "p", 1714600000000LL);

        if (c.deltaSync)
        {
            // The cache already holds the older rows; the next delta spans three pages.
            server->reset (live_catalog::config (old, juce::Array<juce::var>()));
            makeStore();
            ASSERT_TRUE (syncNow());
            ASSERT_EQ (store->getItems().size(), 50u);
            presets.insert (presets.end(), old.begin(), old.end());
        }

        // The cold sync's first listing is the popular one, so its walk starts one later.
        const int firstPage = c.deltaSync ? 1 : 2;
        server->reset (live_catalog::config (presets, juce::Array<juce::var> {
            change (firstPage, numbered ("p", 100, 200, { "old3", "old4" }),
                    { "new-a", "new-b" }, { "p2300", "p2301", "old10" }),
            change (firstPage + 2, { "p2400", "p2401" }, { "new-c" }, { "p1500" }) }));

        if (! c.deltaSync)
            makeStore();

        wallClock.advance (minute);
        ASSERT_TRUE (syncNow (SyncReason::Requested));
        EXPECT_EQ (store->getSyncState(), SyncState::Idle);

        const auto expected = sorted (server->activeCatalogSlugs());
        ASSERT_GT (expected.size(), 2400);
        EXPECT_EQ (sorted (slugsOf (store->getItems())), expected);

        const auto edited = std::find_if (store->getItems().begin(), store->getItems().end(),
                                          [] (const BrowserItem& row) { return row.remoteSlug == "p1500"; });
        ASSERT_NE (edited, store->getItems().end());
        EXPECT_TRUE (edited->name.endsWith ("(edited)"));

        // The rows on disk are the same, and a delta from the saved time finds nothing to add.
        makeStore();
        EXPECT_EQ (sorted (slugsOf (store->getItems())), expected);
        wallClock.advance (minute);
        ASSERT_TRUE (syncNow (SyncReason::Requested));
        EXPECT_EQ (sorted (slugsOf (store->getItems())), expected);
        EXPECT_EQ (changes, 0);
    }
}

TEST_F (CommunityCatalogStoreTest, FailedSaveIsShownRetriedAndNeverLeavesTheSyncTimeAheadOfTheRows)
{
    const auto folder = TempRoots::settingsFolder();
    const auto catalogFile = folder.getChildFile (CommunityCatalogStore::catalogFileName);

    struct Block
    {
        const char* name;
        std::function<void()> block, unblock;
        bool needsNonRoot;
    };

    const Block blocks[] = {
        { "folder in the way",
          [&] { catalogFile.deleteFile(); catalogFile.createDirectory(); },
          [&] { catalogFile.deleteRecursively(); },
          false },
        { "read-only folder",
          [&] { ::chmod (folder.getFullPathName().toRawUTF8(), 0555); },
          [&] { ::chmod (folder.getFullPathName().toRawUTF8(), 0755); },
          true },
    };

    for (const auto& b : blocks)
    {
        for (const bool recoverAtQuit : { false, true })
        {
            SCOPED_TRACE (juce::String (b.name) + (recoverAtQuit ? ", written at quit" : ", written at the next sync"));

            // Permissions do not stop root.
            if (b.needsNonRoot && ::geteuid() == 0)
                continue;

            folder.deleteRecursively();
            wallClock.set (1720000000000LL);
            std::vector<ListedPreset> presets (2);
            presets[0].slug = "a"; presets[0].updatedAt = "2024-05-01T10:00:02Z";
            presets[1].slug = "b"; presets[1].updatedAt = "2024-05-01T10:00:01Z";
            server->reset (presetsConfig (presets));
            makeStore();
            ASSERT_TRUE (syncNow());
            const auto savedIso = metaXml()->getStringAttribute ("lastSyncIso");

            // On the service b goes and c comes while the catalogue cannot be written.
            b.block();
            presets[1].status = "removed";
            presets[1].updatedAt = "2024-05-01T11:00:00Z";
            ListedPreset c;
            c.slug = "c";
            c.updatedAt = "2024-05-01T11:00:01Z";
            server->reset (presetsConfig ({ c, presets[1], presets[0] }));

            wallClock.advance (minute);
            ASSERT_TRUE (syncNow (SyncReason::Requested));
            EXPECT_EQ (slugsOf (store->getItems()), juce::StringArray ({ "a", "c" }));
            EXPECT_TRUE (store->getSaveFailure().startsWith ("Couldn't save the community catalogue: "));
            EXPECT_GT (store->getSaveFailure().length(), juce::String ("Couldn't save the community catalogue: ").length());

            // A sync that changes no rows still must not move the saved sync time past the rows.
            wallClock.advance (minute);
            ASSERT_TRUE (syncNow (SyncReason::Requested));
            EXPECT_EQ (metaXml()->getStringAttribute ("lastSyncIso"), savedIso);
            EXPECT_TRUE (store->getSaveFailure().isNotEmpty());

            b.unblock();

            if (! recoverAtQuit)
            {
                wallClock.advance (minute);
                ASSERT_TRUE (syncNow (SyncReason::Requested));
                EXPECT_TRUE (store->getSaveFailure().isEmpty());
            }

            // A restart finds what the service holds: nothing lost, nothing back.
            makeStore();
            EXPECT_EQ (slugsOf (store->getItems()), juce::StringArray ({ "a", "c" }));
            EXPECT_EQ (store->getLastSyncIso(), "2024-05-01T11:00:01Z");
            EXPECT_TRUE (store->getSaveFailure().isEmpty());
        }
    }
}

TEST_F (CommunityCatalogStoreTest, FullDiskKeepsTheOldFilesSaysSoAndSavesAtTheNextChance)
{
    const auto folder = TempRoots::settingsFolder();

    for (const bool delta : { false, true })
    {
        SCOPED_TRACE (delta ? "delta" : "cold");
        folder.deleteRecursively();
        wallClock.set (1720000000000LL);

        auto presets = manyPresets (300);

        if (delta)
        {
            server->reset (presetsConfig (presets));
            makeStore();
            ASSERT_TRUE (syncNow());
        }
        else
        {
            // Left by a session whose cold sync never got past its popular rows.
            writeFiles (twoRowCatalog, meta (4, {}));
            makeStore();
        }

        const auto oldCatalog = store->getCatalogFile().loadFileAsString();
        const auto oldMeta = store->getMetaFile().loadFileAsString();
        ASSERT_TRUE (oldCatalog.isNotEmpty());

        // On the service one preset goes and three change.
        presets[5].status = "removed";
        presets[5].updatedAt = "2024-06-01T10:00:04Z";

        for (const int touched : { 0, 1, 2 })
        {
            presets[(size_t) touched].title = "edited " + juce::String (touched);
            presets[(size_t) touched].updatedAt = "2024-06-01T10:00:0" + juce::String (touched) + "Z";
        }

        server->reset (presetsConfig (presets));

        {
            // Room for a start of the file only: the catalogue is cut mid-row.
            failing_disk::ScopedFullDisk disk (3000);
            wallClock.advance (minute);
            ASSERT_TRUE (syncNow (SyncReason::Requested));

            EXPECT_EQ (store->getSaveFailure(), "Couldn't save the community catalogue: the disk is full");
            EXPECT_EQ (store->getCatalogFile().loadFileAsString(), oldCatalog);
            EXPECT_EQ (store->getMetaFile().loadFileAsString(), oldMeta);
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);
        }

        const auto serviceRows = slugsOf (store->getItems());
        EXPECT_EQ (serviceRows.size(), 299);
        EXPECT_FALSE (serviceRows.contains ("p5"));

        // Room again: the next sync saves what the full disk refused.
        wallClock.advance (minute);
        ASSERT_TRUE (syncNow (SyncReason::Requested));
        EXPECT_TRUE (store->getSaveFailure().isEmpty());

        makeStore();
        EXPECT_EQ (slugsOf (store->getItems()), serviceRows);
        EXPECT_EQ (store->getItems()[(size_t) serviceRows.indexOf ("p0")].name, "edited 0");
        EXPECT_FALSE (store->isSyncInFlight());
    }
}

TEST_F (CommunityCatalogStoreTest, TemporaryOfAWriterThatIsGoneIsClearedAtStartAtOnce)
{
    const auto folder = TempRoots::settingsFolder();
    folder.createDirectory();

    // A process id no process can hold (above the kernel's largest), and this process's own.
    const int gonePid = 999999999;
    const auto beingWritten = CatalogFiles::uniqueTemporaryFileFor (folder.getChildFile ("community-catalog.xml"));
    const auto leftByCrash = beingWritten.getSiblingFile (beingWritten.getFileName().replace ("." + juce::String ((int) ::getpid()) + "-",
                                                                                             "." + juce::String (gonePid) + "-"));

    for (const auto& f : { leftByCrash, beingWritten })
        f.replaceWithText ("half");

    makeStore();
    EXPECT_FALSE (leftByCrash.exists());
    EXPECT_TRUE (beingWritten.exists());
}

//==============================================================================
// A preset folder on a mount whose one file never answers (a network share gone quiet): the sweep
// of what writes left behind stands in that mount, yet the store goes at once, as the editor's
// close needs; the sweep is left to end when the mount does.
TEST_F (CommunityCatalogStoreTest, TheStoreGoesAtOnceWhileItsSweepStandsInAFolderThatDoesNotAnswer)
{
    halvo_test::StalledFolder stalled (TempRoots::settingsFolder().getSiblingFile ("Network Share"));
    if (! stalled.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();

    makeClient();
    CommunityCatalogStore::Options options;
    options.wallClock = wallClock.function();
    options.presetFolders = { stalled.getFolder() };
    auto doomed = std::make_unique<CommunityCatalogStore> (*client, options);
    ASSERT_TRUE (pumpUntil ([&] { return stalled.stuckFileWasAsked(); }, 10000)) << "the sweep never reached the folder";
    EXPECT_TRUE (pumpUntil ([&] { return doomed->isLoaded(); }, 10000)) << "the rows waited for the sweep";

    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { doomed.reset(); }, [&] { stalled.release(); return true; },
                                               std::chrono::seconds (5)))
        << "the store waited for the folder as it went";
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 3000.0) << "the store's end took seconds (well under one when nothing waits)";
    EXPECT_EQ (TemporaryFiles::sweepsUnderWay(), 1) << "the sweep still stands in the folder";

    stalled.release();
    EXPECT_TRUE (pumpUntil ([] { return TemporaryFiles::sweepsUnderWay() == 0; }, 10000)) << "the sweep never ended";
}

// A folder the user added to the scan is the user's: a start never looks in it unless a write of
// ours went there. Here it lies on a mount that never answers, and nothing stands in it.
TEST_F (CommunityCatalogStoreTest, AStartLooksInNoScanFolderThatNoWriteOfOursWentInto)
{
    halvo_test::StalledFolder stalled (TempRoots::settingsFolder().getSiblingFile ("Network Share"));
    if (! stalled.isMounted())
        GTEST_SKIP() << "no FUSE mount here: " << stalled.getWhyNot();

    for (const auto type : { PresetType::Plugin, PresetType::TransferFunction })
        ASSERT_TRUE (CustomScanPaths::add (type, stalled.getFolder().getFullPathName()));

    EXPECT_TRUE (halvo_test::returnsUnrescued ([&] { makeStore(); store.reset(); }, [&] { stalled.release(); return true; }))
        << "the start or the store's end waited for the scan folder";
    EXPECT_FALSE (stalled.requests().joinIntoString ("\n").contains ("readdir")) << "the scan folder was listed";
    EXPECT_EQ (TemporaryFiles::sweepsUnderWay(), 0);
}

// A write into a folder of the user's is noted: the next start looks in that folder (not in its
// neighbours, not below it) and, once it finds nothing of ours left there, no later start looks
// again. A temporary file its writer may still be writing keeps the folder noted.
TEST_F (CommunityCatalogStoreTest, AUsersFolderIsSweptOnlyWhereAWriteOfOursWentAndUntilItIsClean)
{
    const auto scanned = TempRoots::settingsFolder().getSiblingFile ("Scanned Presets");
    const auto edited = scanned.getChildFile ("Edited");
    ASSERT_TRUE (edited.getChildFile ("Deeper").createDirectory().wasOk());
    ASSERT_TRUE (CustomScanPaths::add (PresetType::Plugin, scanned.getFullPathName()));
    EXPECT_TRUE (TemporaryFiles::foldersWrittenInto().isEmpty());

    const auto target = edited.getChildFile ("Fold.plvpreset");
    ASSERT_TRUE (AtomicFileWriter::write (target, "data", 4));
    ASSERT_TRUE (AppDataPaths::userPluginPresets().createDirectory().wasOk());
    ASSERT_TRUE (AtomicFileWriter::write (AppDataPaths::userPluginPresets().getChildFile ("Own.plvpreset"), "data", 4));
    EXPECT_EQ (TemporaryFiles::foldersWrittenInto(), juce::Array<juce::File> { edited }) << "only the user's folder is noted";

    // What a process that has gone left, there and in folders no write of ours went into.
    const auto live = AtomicFileWriter::temporaryFileFor (target);
    const auto gone = live.getSiblingFile (live.getFileName().replace ("." + juce::String ((int) ::getpid()) + "-", ".999999999-"));
    const auto neighbour = scanned.getChildFile (gone.getFileName());
    const auto below = edited.getChildFile ("Deeper").getChildFile (gone.getFileName());
    for (const auto& f : { gone, neighbour, below, live })
        ASSERT_TRUE (f.create().wasOk());

    makeStore();
    EXPECT_FALSE (gone.exists());
    EXPECT_TRUE (neighbour.exists()) << "a folder no write of ours went into was looked at";
    EXPECT_TRUE (below.exists()) << "a folder below the one written into was looked at";
    EXPECT_TRUE (live.exists());
    EXPECT_EQ (TemporaryFiles::foldersWrittenInto(), juce::Array<juce::File> { edited }) << "a write may still be under way there";

    ASSERT_TRUE (live.deleteFile());
    makeStore();
    EXPECT_TRUE (TemporaryFiles::foldersWrittenInto().isEmpty()) << "a folder found clean is looked at again";
    EXPECT_TRUE (neighbour.exists());
}
