/*
 * Drives the online side of the preset browser controller against a loopback service, with a real
 * client and catalogue store between them. A request goes from the controller to the client or
 * store, and the reply comes back through callbacks that only run while a test pumps, so each step
 * is a call followed by a wait. The fixture logs those callbacks in one ordered list, which the
 * tests compare as text. Sync ages come from a clock the tests move by hand, while network delays
 * run in real time. Store, source and controller are wired by raw pointers and must be torn down
 * from the controller backwards.
 */
#include "CatalogTestSupport.h"

#include "service/PluginPresetSerializer.h"
#include "service/PresetFileLimits.h"
#include "service/community/catalog/CommunityBrowserSource.h"
#include "service/library/LibraryTestSupport.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetFileUtils.h"
#include "service/library/PresetMetadataReader.h"

#include <gtest/gtest.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace preset_browser_controller_online_test_cases {

using namespace Service;
using namespace catalog_test;
using community_test::pumpFor;
using community_test::pumpUntil;
using library_test::LibraryFixture;
using Kind = PresetBrowserController::Kind;

namespace
{

// Milliseconds, the unit the fake wall clock is advanced in: 5 * minute is 300000.
constexpr juce::int64 minute = 60000;

/** The one download that is a real plug-in preset; the others are plain text and no preset. */
const juce::MemoryBlock& crunchBytes()
{
    // Built once and then shared, so the bytes the service hands out and the bytes the tests
    // compare against are the same block.
    static const juce::MemoryBlock bytes = []
    {
        // An empty lane mixer and an empty parameter tree are enough: the result still passes
        // checkPreviewBytes() as a plug-in preset.
        juce::ValueTree laneMixer (PluginPresetSerializer::Ids::laneMixer);
        return PluginPresetSerializer::serializeParts (laneMixer, {}, juce::ValueTree (PluginPresetSerializer::Ids::parameters),
                                                       {}, "Cy", "", "")
            .data;
    }();
    return bytes;
}

/** The catalogue the loopback service holds, with the bytes of each preset. */
juce::String serviceConfig (bool withPresets = true)
{
    std::vector<ListedPreset> presets;

    // Without presets the list is empty, but the download entries below are still written, as they
    // do not depend on it.
    if (withPresets)
    {
        // The order here is deliberately not the sorted one. By downloads the rows are Crunch Box
        // (200), Soft Curve (80), Warm Tape (50), so a test that expects Crunch Box first cannot
        // pass on the service's own order.
        ListedPreset warm;
        warm.slug = "warm-tape"; warm.title = "Warm Tape"; warm.downloadCount = 50; warm.tags = { "warm", "tape" };
        ListedPreset crunch;
        crunch.slug = "crunch"; crunch.title = "Crunch Box"; crunch.downloadCount = 200; crunch.tags = { "drive" };
        ListedPreset curve;
        // The only entry with its type set to curve. Its 80 downloads would put it between the
        // other two, so it shows up at once if the plug-in browser stops filtering by kind.
        curve.slug = "soft-curve"; curve.title = "Soft Curve"; curve.type = "curve"; curve.downloadCount = 80;
        presets = { warm, crunch, curve };
    }

    auto config = juce::JSON::parse (presetsConfig (presets));
    // Reference-counted, and owned by nobody until the juce::var further down wraps it.
    auto* downloads = new juce::DynamicObject();

    for (const auto* slug : { "warm-tape", "crunch", "soft-curve" })
    {
        auto* entry = new juce::DynamicObject();
        // Preset bytes are binary and cannot stand in a JSON string as they are, so they travel as
        // Base64. The plain entries read like "bytes of warm-tape".
        if (juce::String (slug) == "crunch")
            entry->setProperty ("contentBase64", juce::Base64::toBase64 (crunchBytes().getData(), crunchBytes().getSize()));
        else
            entry->setProperty ("content", juce::String ("bytes of ") + slug);
        downloads->setProperty (slug, juce::var (entry));
    }

    config.getDynamicObject()->setProperty ("downloads", juce::var (downloads));
    // Has to be the access token that build() puts into the client's session.
    config.getDynamicObject()->setProperty ("validAccessTokens", juce::Array<juce::var> { "a0" });
    return juce::JSON::toString (config, true);
}

// Rebuilds the editor's object graph for each test and records what the controller reports. Most
// tests go online with goOnline(), pick a row with select(), act, pump, and then compare the log
// or the rows.
class OnlineBrowserTest : public community_test::LoopbackTest
{
protected:
    LibraryFixture lib;
    WallClock wallClock;
    // Declared in order of dependency: the source refers to the store, and the controller points
    // at both. Destruction runs the other way round, as build() and TearDown() also do by hand.
    std::unique_ptr<CommunityCatalogStore> store;
    std::unique_ptr<CommunityBrowserSource> source;
    std::unique_ptr<PresetBrowserController> controller;
    // Callbacks in the order they fired. goOnline() and select() clear it when they are done, so
    // what a test reads afterwards comes from its own actions.
    juce::StringArray events;
    // Not cleared by any helper, not even build(), so after a second build the states of the first
    // are still at the front.
    std::vector<SyncState> forwardedStates;

    void SetUp() override
    {
        // The base class goes first because the next line already needs its server.
        LoopbackTest::SetUp();
        server->reset (serviceConfig());
        build (Kind::PluginPresets);
    }

    void TearDown() override
    {
        // The controller holds raw pointers to the source, the store and the client, and the store
        // was made from the client, so users go before what they use and the base class comes
        // last.
        controller.reset();
        source.reset();
        store.reset();
        LoopbackTest::TearDown();
    }

    /** The editor's wiring, over a client of the given options (the loopback server by default). */
    void build (Kind kind, std::optional<HalvoCommunityClient::Options> clientOptions = std::nullopt)
    {
        // The old objects go before makeClient() runs, because they still refer to the previous
        // client.
        controller.reset();
        source.reset();
        store.reset();
        // Tests start signed in; one that needs a signed-out client calls clearSession() after
        // build().
        makeClient (clientOptions.value_or (options())).setSession ("a0", "r0", 3600);

        CommunityCatalogStore::Options storeOptions;
        // Gives the store the test's clock, so wallClock.advance() ages the catalogue without
        // waiting.
        storeOptions.wallClock = wallClock.function();
        store = std::make_unique<CommunityCatalogStore> (*client, storeOptions);
        source = std::make_unique<CommunityBrowserSource> (*store);
        controller = std::make_unique<PresetBrowserController> (&lib.index, lib.plugins.get(), lib.curves.get(), kind);
        controller->client = client.get();
        controller->onlineSource = source.get();
        controller->catalog = store.get();

        // The member is looked up at call time because the store outlives the controller, both in
        // TearDown() and in the test that destroys the controller early. Local rows are left
        // alone: only online mode is refreshed.
        store->onCatalogChanged = [this]
        {
            if (controller != nullptr && controller->isOnlineMode())
                controller->refreshOnlineResults();
        };
        // The state passes through the controller's own callback, which is set below to fill
        // forwardedStates.
        store->onSyncStateChanged = [this] (SyncState s)
        {
            if (controller != nullptr && controller->onSyncStateChanged)
                controller->onSyncStateChanged (s);
        };

        controller->onResultsChanged = [this] { events.add ("results"); };
        controller->onSelectionChanged = [this] { events.add ("selection"); };
        controller->onOnlineLoadingChanged = [this] (bool on) { events.add (on ? "loading" : "loaded"); };
        controller->onOnlineError = [this] (const juce::String& m) { events.add ("error " + m); };
        controller->onSyncStateChanged = [this] (SyncState s) { forwardedStates.push_back (s); };
        // Logs slug and size, so a test can tell from one string which row was previewed and that
        // its whole body arrived.
        controller->onPreviewData = [this] (const juce::MemoryBlock& data, const BrowserItem& row)
        {
            events.add ("preview " + row.remoteSlug + ": " + juce::String ((int) data.getSize()) + " bytes");
        };
    }

    /** Enters online mode and waits until the synced catalogue is shown. */
    void goOnline()
    {
        controller->open();
        controller->setOnlineMode (true);
        // All three conditions are needed: the sync can end before the rows have been fetched, and
        // loading can be over before the sync has brought any rows. An empty catalogue never
        // satisfies this, so such a test must use awaitIdle(). A failed ASSERT leaves only this
        // helper, and the calling test carries on.
        ASSERT_TRUE (pumpUntil ([this] { return ! store->isSyncInFlight() && ! controller->isOnlineLoading()
                                                && ! controller->getResults().empty(); }));
        events.clear();
    }

    void select (const juce::String& name)
    {
        // Looks the row up in the results shown now, local or remote, so the expected rows must
        // already be there. A missing name gives -1 and fails before it can be used as a
        // selection.
        const int index = LibraryFixture::namesOf (controller->getResults()).indexOf (name);
        ASSERT_GE (index, 0) << name;
        controller->setSelectedIndex (index);
        events.clear();
    }

    // Unlike goOnline(), accepts an empty list as a finished state. Returns false if things have
    // not settled before pumpUntil() gives up.
    bool awaitIdle()
    {
        return pumpUntil ([this] { return store->isLoaded() && ! controller->isOnlineLoading() && ! store->isSyncInFlight(); });
    }

    // Counts requests to the catalogue path only, by a piece of their query. Other paths, such as
    // downloads and uploads, are not seen here.
    static int requestsWith (const juce::String& queryPart)
    {
        int n = 0;

        for (const auto& request : server->requestsTo ("/api/community/presets"))
            n += request["query"].toString().contains (queryPart) ? 1 : 0;

        return n;
    }

    /** A port on the loopback address that nothing listens on. */
    HalvoCommunityClient::Options unreachable()
    {
        // Port 0 lets the system choose a free port. The socket closes when this method returns,
        // so a later connection to that port finds no listener; the number must be read before
        // that.
        juce::StreamingSocket probe;
        probe.createListener (0, "127.0.0.1");
        auto o = options();
        o.baseUrl = "http://127.0.0.1:" + juce::String (probe.getBoundPort());
        return o;
    }
};

//==============================================================================
TEST_F (OnlineBrowserTest, EnteringOnlineModeShowsTheCatalogMostDownloadedFirst)
{
    // Sets up a folder filter and a selected local row first, so that entering online mode has
    // something to clear.
    controller->open();
    controller->setFolderFilter (PresetType::Plugin, "User");
    controller->setSelectedIndex (0);
    events.clear();

    controller->setOnlineMode (true);

    // Emptied at once, folder dropped, most downloaded first; the catalogue syncs.
    EXPECT_TRUE (controller->isOnlineMode());
    EXPECT_TRUE (controller->getResults().empty());
    EXPECT_EQ (controller->getSelectedIndex(), -1);
    EXPECT_TRUE (controller->getQuery().folder.isEmpty());
    EXPECT_EQ (controller->getQuery().sortOrder, BrowserSortOrder::MostDownloaded);
    EXPECT_EQ (events, juce::StringArray ({ "results", "selection", "loading" }));
    EXPECT_TRUE (store->isSyncInFlight());

    // Waits by hand rather than with goOnline(), which would clear the log.
    ASSERT_TRUE (pumpUntil ([this] { return ! store->isSyncInFlight() && ! controller->getResults().empty()
                                            && ! controller->isOnlineLoading(); }));

    // The plug-in browser lists plug-in presets only.
    EXPECT_EQ (LibraryFixture::namesOf (controller->getResults()), juce::StringArray ({ "Crunch Box", "Warm Tape" }));

    for (const auto& row : controller->getResults())
        EXPECT_TRUE (row.isRemote);

    // Exactly one sync ran: a second one would add another pair of states.
    EXPECT_EQ (forwardedStates, (std::vector<SyncState> { SyncState::Syncing, SyncState::Idle }));
    EXPECT_FALSE (events.contains ("error"));
}

TEST_F (OnlineBrowserTest, CachedRowsAreShownWhenTheServiceIsUnreachable)
{
    goOnline();
    // Client, store and controller are all new here, and the service cannot be reached, so the
    // rows can only come from what the first sync left behind outside those objects.
    build (Kind::PluginPresets, unreachable());

    controller->setOnlineMode (true);
    ASSERT_TRUE (awaitIdle());
    pumpFor (20);

    EXPECT_EQ (LibraryFixture::namesOf (controller->getResults()), juce::StringArray ({ "Crunch Box", "Warm Tape" }));
    // Only the last state counts, since the list still holds those of the successful first sync.
    EXPECT_EQ (forwardedStates.back(), SyncState::Offline);
}

TEST_F (OnlineBrowserTest, LeavingOnlineModeRestoresLocalRowsAndTheSortOrder)
{
    // Leaving with MostDownloaded turns the order into AToZ, while Newest is kept. Entering online
    // mode sets MostDownloaded, so the first case is what happens when the user never touches the
    // sort order.
    struct Case { BrowserSortOrder chosen; BrowserSortOrder after; };

    for (const auto c : { Case { BrowserSortOrder::MostDownloaded, BrowserSortOrder::AToZ },
                          Case { BrowserSortOrder::Newest, BrowserSortOrder::Newest } })
    {
        controller->setOnlineMode (false);
        goOnline();
        controller->setSortOrder (c.chosen);
        ASSERT_TRUE (awaitIdle());

        controller->setOnlineMode (false);
        EXPECT_EQ (controller->getQuery().sortOrder, c.after);
        EXPECT_FALSE (controller->isOnlineLoading());
        ASSERT_FALSE (controller->getResults().empty());

        for (const auto& row : controller->getResults())
            EXPECT_FALSE (row.isRemote);
    }
}

TEST_F (OnlineBrowserTest, LeavingOnlineModeSelectsTheLocalCopyOfTheSelectedPreset)
{
    // Links the local preset to the remote one by slug. Their names differ (Warm Drive and Warm
    // Tape), so a match by name would not find it. The slug is written before goOnline() opens the
    // library.
    ASSERT_TRUE (PresetFileUtils::updateRemoteSlug (lib.warmDrive(), "warm-tape", {}, {}, {}, {}));
    goOnline();
    select ("Warm Tape");

    controller->setOnlineMode (false);

    ASSERT_NE (controller->getSelectedItem(), nullptr);
    EXPECT_EQ (controller->getSelectedItem()->file, lib.warmDrive());
    // The selection must be announced after the new rows, since it refers to a row among them.
    EXPECT_EQ (events.strings.getLast(), "selection");

    // Without a local copy nothing is selected.
    goOnline();
    select ("Crunch Box");
    controller->setOnlineMode (false);
    EXPECT_EQ (controller->getSelectedItem(), nullptr);
}

TEST_F (OnlineBrowserTest, RowsFetchedBeforeLeavingOnlineModeAreDropped)
{
    goOnline();
    // Leaves a fetch under way when online mode ends on the next line.
    controller->refreshOnlineResults();
    controller->setOnlineMode (false);
    // Taken before pumping, so it shows the rows as they were before the late reply could arrive.
    const auto localRows = LibraryFixture::namesOf (controller->getResults());
    events.clear();

    pumpFor (50);

    EXPECT_EQ (LibraryFixture::namesOf (controller->getResults()), localRows);
    // A dropped reply must be silent too: no results and no loading event may follow.
    EXPECT_TRUE (events.isEmpty());
}

TEST_F (OnlineBrowserTest, FilterOperationsOnline)
{
    goOnline();

    // A fresh catalogue is not synced again for a new search text.
    controller->setSearchText ("warm");
    EXPECT_FALSE (store->isSyncInFlight());
    ASSERT_TRUE (awaitIdle());
    EXPECT_EQ (LibraryFixture::namesOf (controller->getResults()), juce::StringArray ({ "Warm Tape" }));

    // Five minutes on, a tag toggle syncs first.
    wallClock.advance (5 * minute);
    // The tag is stored as "tape", so this also shows that tag matching ignores case. The search
    // text "warm" is still in force.
    controller->toggleTag ("TAPE");
    EXPECT_TRUE (store->isSyncInFlight());
    ASSERT_TRUE (awaitIdle());
    EXPECT_EQ (LibraryFixture::namesOf (controller->getResults()), juce::StringArray ({ "Warm Tape" }));

    // The sort order only refreshes; folder filters do not apply.
    wallClock.advance (5 * minute);
    events.clear();
    controller->setSortOrder (BrowserSortOrder::AToZ);
    EXPECT_FALSE (store->isSyncInFlight());
    // The new rows arrive later, so at this point only the start of loading has been reported.
    EXPECT_EQ (events, juce::StringArray ({ "loading" }));
    controller->setFolderFilter (PresetType::Plugin, "User");
    EXPECT_TRUE (controller->getQuery().folder.isEmpty());

    // The clock still stands five minutes past the last sync, because changing the sort order did
    // not start one, so this call does. Crunch Box comes first both by downloads and by name, so
    // the expected rows hold under either order.
    controller->clearFilters();
    EXPECT_TRUE (store->isSyncInFlight());
    ASSERT_TRUE (awaitIdle());
    EXPECT_EQ (LibraryFixture::namesOf (controller->getResults()), juce::StringArray ({ "Crunch Box", "Warm Tape" }));
}

TEST_F (OnlineBrowserTest, EmptySearchAsksTheServiceOncePerFiveSeconds)
{
    goOnline();
    server->reset (serviceConfig());

    controller->setSearchText ("nothing like it");
    ASSERT_TRUE (awaitIdle());
    EXPECT_TRUE (controller->getResults().empty());

    // Matched as part of the raw query, so parameter order and the %20 encoding both count.
    const juce::String fallbackQuery = "sort=newest&limit=100&offset=0&q=nothing%20like%20it";
    ASSERT_TRUE (pumpUntil ([&] { return requestsWith (fallbackQuery) == 1; }));

    controller->refreshOnlineResults();
    ASSERT_TRUE (awaitIdle());
    // Real time for a wrongly sent second request to reach the server. The fake clock has not
    // moved, so the five seconds have not begun to pass.
    pumpFor (200);
    EXPECT_EQ (requestsWith (fallbackQuery), 1);

    // Exactly 5000 ms is already enough: the limit includes its end point, and the count goes from
    // 1 to 2.
    wallClock.advance (5000);
    controller->refreshOnlineResults();
    ASSERT_TRUE (pumpUntil ([&] { return requestsWith (fallbackQuery) == 2; }));
}

TEST_F (OnlineBrowserTest, EmptyCatalogueWithoutQueryAsksForASyncAfterThirtySeconds)
{
    server->reset (serviceConfig (false));
    // goOnline() cannot be used here, because it waits for rows that never come.
    controller->setOnlineMode (true);
    ASSERT_TRUE (awaitIdle());
    pumpFor (30);
    EXPECT_TRUE (controller->getResults().empty());

    // Just synced: too soon for another.
    controller->refreshOnlineResults();
    ASSERT_TRUE (pumpUntil ([this] { return ! controller->isOnlineLoading(); }));
    EXPECT_FALSE (store->isSyncInFlight());

    wallClock.advance (31000);
    controller->refreshOnlineResults();
    // Waits for the loading only. awaitIdle() would also wait for the sync to end, and the next
    // check needs to see it running.
    ASSERT_TRUE (pumpUntil ([this] { return ! controller->isOnlineLoading(); }));
    EXPECT_TRUE (store->isSyncInFlight());
    ASSERT_TRUE (awaitIdle());
}

//==============================================================================
TEST_F (OnlineBrowserTest, OnlyTheLatestPreviewIsApplied)
{
    goOnline();
    // Slows the first download so that its reply comes after the second preview has been
    // requested.
    server->addFaults (R"({"path": "/api/download/warm-tape", "delayMs": 100})");

    int firstDone = 0, secondDone = 0;
    select ("Warm Tape");
    ASSERT_TRUE (controller->previewSelected ([&] { ++firstDone; }, [this] (const juce::String& m) { events.add ("first " + m); }));
    select ("Crunch Box");
    ASSERT_TRUE (controller->previewSelected ([&] { ++secondDone; }, [this] (const juce::String& m) { events.add ("second " + m); }));

    ASSERT_TRUE (pumpUntil ([&] { return secondDone > 0; }));
    pumpFor (50);

    // Selecting the second row cleared the log, so this is all that came after it. A superseded
    // preview calls neither its success nor its failure callback, and a failure would appear here
    // with its prefix.
    EXPECT_EQ (events, juce::StringArray ({ "preview crunch: " + juce::String ((int) crunchBytes().getSize()) + " bytes" }));
    EXPECT_EQ (firstDone, 0);
    EXPECT_EQ (secondDone, 1);
}

TEST_F (OnlineBrowserTest, PreviewAndDownloadFailuresCarryTheirMessages)
{
    struct Case { const char* name; const char* faults; bool offline; const char* message; };

    const char* const damaged = "The reply was damaged or cut off";
    // The text of a 500 reply ("boom") is not passed on to the user. A 200 reply can still fail,
    // on an empty body or on bytes that are no preset, and three different ways of spoiling a
    // reply share one message.
    const Case cases[] = {
        { "service fault",      R"({"path": "*", "status": 500, "json": {"error": "boom"}})", false,
          "The service had a problem on its side (HTTP 500)" },
        { "service busy",       R"({"path": "*", "status": 503})",                           false,
          "The service is busy, please try again later (HTTP 503)" },
        { "too many requests",  R"({"path": "*", "status": 429, "json": {"error": "rate_limited"}})", false,
          "The service is busy, please try again later (HTTP 429)" },
        { "unknown preset",     R"({"path": "*", "status": 404, "body": ""})",               false,
          "The service refused the request (HTTP 404)" },
        { "empty body",         R"({"path": "*", "status": 200, "body": ""})",               false, "Empty download" },
        { "not a preset",       R"({"path": "*", "status": 200, "body": "plain text"})",     false, "Not a valid preset" },
        { "headers cut",        R"({"path": "*", "cutHeaders": true})",                      false, damaged },
        { "body cut",           R"({"path": "*", "closeEarly": true})",                      false, damaged },
        { "NUL in the name",    R"({"path": "*", "status": 200, "body": "abc",
                                    "headers": {"Content-Disposition": "attachment; filename=\"a\u0000b.plvpreset\""}})",
          false, damaged },
        { "no answer in time",  R"({"path": "*", "hang": true})",                            false,
          "The service took too long to answer" },
        { "unreachable",        "[]",                                                        true,  "No internet connection" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset (serviceConfig());
        auto quick = options();
        quick.downloadTimeoutMs = 1000; // the hanging service is given up on after a second
        build (Kind::PluginPresets, quick);
        // The catalogue has to be in place before the faults are added, since their path "*" would
        // hit the sync as well.
        goOnline();

        if (c.offline)
        {
            // The rows now come from the cache filled just above, so there is something to select
            // although nothing can be reached.
            build (Kind::PluginPresets, unreachable());
            controller->setOnlineMode (true);
            ASSERT_TRUE (awaitIdle());
        }

        select ("Crunch Box");
        server->addFaults (c.faults);

        juce::StringArray messages;
        ASSERT_TRUE (controller->previewSelected ([] { ADD_FAILURE(); }, [&] (const juce::String& m) { messages.add ("preview " + m); }));
        // The preview must have failed before the fault is added again, or both operations could
        // meet the faults in the wrong order.
        ASSERT_TRUE (pumpUntil ([&] { return messages.size() == 1; }));

        // Added a second time so that the download meets the same fault as the preview.
        server->addFaults (c.faults);
        ASSERT_TRUE (controller->downloadSelected (controller->downloadFolderFor (PresetType::Plugin),
                                                   [] (const juce::File&) { ADD_FAILURE(); },
                                                   [&] (const juce::String& m) { messages.add ("download " + m); }));
        ASSERT_TRUE (pumpUntil ([&] { return messages.size() == 2; }));
        // Lets go of requests still held by the hanging case before the next round resets the
        // server.
        server->releaseHangs();

        ASSERT_EQ (messages.size(), 2);
        EXPECT_EQ (messages[0], juce::String ("preview ") + c.message);
        EXPECT_EQ (messages[1], juce::String ("download ") + c.message);
    }
}

TEST_F (OnlineBrowserTest, FallbackMessages)
{
    struct Case { int kind; int status; const char* error; const char* fallback; const char* expected; };

    // The result depends on more than the kind. Kind 4 gives the damaged message with status 200,
    // an HTTP message with 302, and the caller's fallback with status 0 and no error text. For
    // kind 2 an error that only repeats the status ("HTTP 413") becomes a full sentence, while
    // "rate_limited" is shown as it is.
    const Case cases[] = {
        { 1, 0,   "Network error", "Upload failed",   "No internet connection" },
        { 1, 0,   "",              "Preview failed",  "No internet connection" },
        { 5, 0,   "Timed out",     "Upload failed",   "The service took too long to answer" },
        { 6, 0,   "Damaged reply", "Download failed", "The reply was damaged or cut off" },
        { 4, 200, "Malformed response", "Upload failed", "The reply was damaged or cut off" },
        { 2, 413, "HTTP 413",      "Upload failed",   "The service refused the request (HTTP 413)" },
        { 2, 401, "rate_limited",  "Upload failed",   "rate_limited" },
        { 4, 302, "HTTP 302",      "Download failed", "The service answered with an error (HTTP 302)" },
        { 4, 0,   "",              "Upload failed",   "Upload failed" },
        { 0, 0,   "",              "Download failed", "Download failed" },
        { 3, 0,   "",              "Preview failed",  "Preview failed" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetBrowserController::failureMessage (c.kind, c.status, c.error, c.fallback), c.expected);
}

TEST_F (OnlineBrowserTest, DownloadLandsInTheDownloadsFolderOfItsKind)
{
    goOnline();
    select ("Crunch Box");

    const auto target = controller->downloadFolderFor (PresetType::Plugin);
    EXPECT_EQ (target, lib.userPlugins.getChildFile ("Downloads"));
    EXPECT_EQ (controller->downloadFolderFor (PresetType::TransferFunction), lib.userCurves.getChildFile ("Downloads"));

    // A default File marks "not finished yet"; the success callback replaces it and ends the wait
    // below.
    juce::File downloaded;
    ASSERT_TRUE (controller->downloadSelected (target, [&] (const juce::File& f) { downloaded = f; },
                                               [] (const juce::String& m) { ADD_FAILURE() << m; }));
    ASSERT_TRUE (pumpUntil ([&] { return downloaded != juce::File(); }));

    // The file carries the slug, not the title "Crunch Box".
    EXPECT_EQ (downloaded, target.getChildFile ("crunch.plvpreset"));
    juce::MemoryBlock written;
    downloaded.loadFileAsData (written);
    EXPECT_EQ (written, crunchBytes());
}

TEST_F (OnlineBrowserTest, PreviewBytesThatAreNoPresetNeverReachTheLoader)
{
    goOnline();
    select ("Warm Tape"); // its download is plain text

    juce::String failure;
    ASSERT_TRUE (controller->previewSelected ([] { ADD_FAILURE(); }, [&] (const juce::String& m) { failure = m; }));
    ASSERT_TRUE (pumpUntil ([&] { return failure.isNotEmpty(); }));

    EXPECT_EQ (failure, "Not a valid preset");
    // Joined first because StringArray::contains() compares whole entries, while preview entries
    // go on with slug and size.
    EXPECT_FALSE (events.joinIntoString ("|").contains ("preview"));

    struct Case { juce::MemoryBlock bytes; PresetType type; bool accepted; };
    // Valid bytes are refused when the row is of the other type, and so are an empty block and one
    // that is a byte larger than maxPresetFileBytes.
    const Case cases[] = {
        { crunchBytes(), PresetType::Plugin, true },
        { crunchBytes(), PresetType::TransferFunction, false },
        { juce::MemoryBlock(), PresetType::Plugin, false },
        { juce::MemoryBlock ((size_t) maxPresetFileBytes + 1, true), PresetType::Plugin, false },
    };

    // checkPreviewBytes() returns the failure message, so an empty string means the bytes were
    // accepted.
    for (const auto& c : cases)
        EXPECT_EQ (PresetBrowserController::checkPreviewBytes (c.bytes, c.type).isEmpty(), c.accepted);
}

TEST_F (OnlineBrowserTest, OperationsThatCannotStartReturnFalse)
{
    controller->open();
    const auto count = [] { return server->requests().size(); };

    // Nothing selected.
    EXPECT_FALSE (controller->previewSelected ({}, {}));
    EXPECT_FALSE (controller->downloadSelected (lib.temp.root, {}, {}));
    EXPECT_FALSE (controller->uploadSelected ({}, {}));

    // A local row cannot be previewed or downloaded; a factory row cannot be published.
    select ("Classic Amp");
    EXPECT_FALSE (controller->previewSelected ({}, {}));
    EXPECT_FALSE (controller->downloadSelected (lib.temp.root, {}, {}));
    EXPECT_FALSE (controller->uploadSelected ({}, {}));

    // A user row whose file is gone since it was listed: the client finds that off the message
    // thread (the file may lie on a share that does not answer) and says so; nothing is sent.
    select ("Sub Growl");
    // Deleted after the row was selected, so the controller still holds a row that looks
    // publishable.
    ASSERT_TRUE (lib.subGrowl().deleteFile());
    juce::String goneError;
    // True means only that the upload was started; the failure arrives through the callback.
    EXPECT_TRUE (controller->uploadSelected ({}, [&] (int, const juce::String& error) { goneError = error; }));
    // Waits at most 200 rounds of 10 ms, about two seconds, and stops at the first message.
    for (int i = 0; i < 200 && goneError.isEmpty(); ++i)
        pumpFor (10);
    EXPECT_TRUE (goneError.isNotEmpty());

    // Without a client.
    select ("Warm Drive");
    controller->client = nullptr;
    EXPECT_FALSE (controller->uploadSelected ({}, {}));

    // A remote row cannot be published.
    controller->client = client.get();
    // Needs the client back, which is why it is restored first.
    goOnline();
    select ("Crunch Box");
    EXPECT_FALSE (controller->uploadSelected ({}, {}));
    controller->client = nullptr;
    EXPECT_FALSE (controller->previewSelected ({}, {}));
    EXPECT_FALSE (controller->downloadSelected (lib.temp.root, {}, {}));

    pumpFor (30);
    EXPECT_EQ (requestsWith ("download"), 0);
    // Also covers the Sub Growl upload, which started but found no file to send.
    EXPECT_EQ (server->requestsTo ("/api/upload").size(), 0);
    juce::ignoreUnused (count);
}

TEST_F (OnlineBrowserTest, UploadPublishesTheRowAndRecordsTheSlugFirst)
{
    controller->open();
    select ("Warm Drive");
    // A copy, so the comparisons below do not depend on the controller's selected item staying in
    // place while messages are pumped.
    const auto row = *controller->getSelectedItem();

    juce::String slugSeen, slugInFileAtThatTime;
    ASSERT_TRUE (controller->uploadSelected ([&] (const juce::String& slug)
                                             {
                                                 slugSeen = slug;
                                                 // Read inside the callback, which shows that the
                                                 // file is written before success is reported; a read
                                                 // after the wait could not tell the order.
                                                 slugInFileAtThatTime = PresetMetadataReader::read (lib.warmDrive()).remoteSlug;
                                             },
                                             [] (int, const juce::String& m) { ADD_FAILURE() << m; }));
    ASSERT_TRUE (pumpUntil ([&] { return slugSeen.isNotEmpty(); }));

    EXPECT_EQ (slugSeen, "uploaded-preset");
    EXPECT_EQ (slugInFileAtThatTime, "uploaded-preset");

    const auto uploads = server->requestsTo ("/api/upload");
    ASSERT_EQ (uploads.size(), 1);

    juce::StringPairArray fields;

    // Collects the text fields by name and leaves out the part that carries the preset itself.
    for (const auto& part : *uploads[0]["multipart"]["parts"].getArray())
        if (part["name"].toString() != "file")
            fields.set (part["name"].toString(), part["value"].toString());

    EXPECT_EQ (fields["title"], row.name);
    EXPECT_EQ (fields["description"], "Smooth tube warmth");
    EXPECT_EQ (fields["type"], "preset");
    // The tags travel as a JSON array inside one text field, so they are compared parsed and not
    // by their spacing.
    EXPECT_EQ (juce::JSON::parse (fields["tags"]), juce::var (juce::Array<juce::var> { "Tube", "Saturation" }));

    // The library shows the slug once it re-reads the file.
    lib.index.reindexFile (lib.warmDrive());
    EXPECT_EQ (lib.rowNamed (row.name)->remoteSlug, "uploaded-preset");
}

TEST_F (OnlineBrowserTest, UploadFailuresCarryStatusAndMessage)
{
    struct Case { const char* name; const char* faults; bool signedIn; bool offline; int status; const char* message; };

    // Only the 400 reply passes the service's own reason on ("Title missing"); "disk full" and
    // "rate_limited" are replaced by general wording. Status 0 stands for uploads that got no HTTP
    // answer.
    const Case cases[] = {
        { "service fault", R"({"path": "/api/upload", "status": 500, "json": {"error": "disk full"}})", true, false, 500,
          "The service had a problem on its side (HTTP 500)" },
        { "too many",      R"({"path": "/api/upload", "status": 429, "json": {"error": "rate_limited"}})", true, false, 429,
          "The service is busy, please try again later (HTTP 429)" },
        { "refused",       R"({"path": "/api/upload", "status": 400, "json": {"error": "Title missing"}})", true, false, 400,
          "The service refused the request: Title missing (HTTP 400)" },
        { "not signed in", "[]",                                                                       false, false, 0, "Not signed in" },
        { "unreachable",   "[]",                                                                       true,  true,  0, "No internet connection" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset (serviceConfig());
        server->addFaults (c.faults);
        build (Kind::PluginPresets, c.offline ? std::optional (unreachable()) : std::nullopt);

        // Has to follow build(), which signs the new client in.
        if (! c.signedIn)
            client->clearSession();

        controller->open();
        select ("Warm Drive");

        // Starts at -1 because 0 is a real result here; the wait below ends as soon as any status
        // is reported.
        int status = -1;
        juce::String message;
        ASSERT_TRUE (controller->uploadSelected ([] (const juce::String&) { ADD_FAILURE(); },
                                                 [&] (int s, const juce::String& m) { status = s; message = m; }));
        ASSERT_TRUE (pumpUntil ([&] { return status >= 0; }));

        EXPECT_EQ (status, c.status);
        EXPECT_EQ (message, c.message);
        // A failed upload must not link the file to a slug. Every case uses the same file, so a
        // slug left behind would also carry into the next one.
        EXPECT_TRUE (PresetMetadataReader::read (lib.warmDrive()).remoteSlug.isEmpty());
    }
}

TEST_F (OnlineBrowserTest, RepliesAfterTheControllerIsGoneTouchNothing)
{
    goOnline();
    // Holds each reply back for 150 ms, so the operations below are still open when the
    // controllers are destroyed. Added after goOnline(), so the first sync is not slowed.
    server->addFaults (R"([{"path": "*", "delayMs": 150, "times": -1}])");

    int calls = 0;
    select ("Crunch Box");
    ASSERT_TRUE (controller->previewSelected ([&] { ++calls; }, [&] (const juce::String&) { ++calls; }));
    ASSERT_TRUE (controller->downloadSelected (lib.temp.root.getChildFile ("dl"), [&] (const juce::File&) { ++calls; },
                                               [&] (const juce::String&) { ++calls; }));
    controller->refreshOnlineResults();
    controller->onPreviewData = [&] (const juce::MemoryBlock&, const BrowserItem&) { ++calls; };

    // A second controller is needed because the first is online with a remote row selected, and
    // remote rows cannot be published.
    auto uploader = std::make_unique<PresetBrowserController> (&lib.index, lib.plugins.get(), lib.curves.get(),
                                                               Kind::PluginPresets);
    uploader->client = client.get();
    uploader->open();
    uploader->setSelectedIndex (LibraryFixture::namesOf (uploader->getResults()).indexOf ("Warm Drive"));
    ASSERT_TRUE (uploader->uploadSelected ([&] (const juce::String&) { ++calls; }, [&] (int, const juce::String&) { ++calls; }));

    // Drops what the calls above logged, such as the start of loading, so that only events after
    // the destruction would show.
    events.clear();
    // Store, source and client stay alive, so their replies really do arrive with no controller
    // left to take them.
    controller.reset();
    uploader.reset();

    // The upload itself happened: the file still learns its slug.
    EXPECT_TRUE (pumpUntil ([this] { return PresetMetadataReader::read (lib.warmDrive()).remoteSlug == "uploaded-preset"; }));
    // Gives the preview, download and refresh replies time to come in after the upload, before the
    // counter is checked.
    pumpFor (100);

    EXPECT_EQ (calls, 0);
    EXPECT_TRUE (events.isEmpty());
}

} // namespace

} // namespace preset_browser_controller_online_test_cases
