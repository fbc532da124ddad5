/*
 * Checks how a browser source answers queries from the catalogue cache, then how the store asks
 * the service directly when a search needs more than the cache. In the first group the rows are
 * written to the catalogue file, a store loads them, and a source over that store hands results to
 * callbacks while the test pumps messages. Files therefore have to be in place before the store is
 * made, and nothing can be checked until messages have been pumped. In the second group the
 * loopback server holds the presets, the store starts empty, and the tests compare the requests
 * the server saw with the rows merged. Both groups share the store, wall clock and change counters
 * of the loopback fixture.
 */
#include "CatalogTestSupport.h"

#include "service/community/catalog/CommunityBrowserSource.h"

#include <gtest/gtest.h>

using namespace Service;
using namespace catalog_test;
using community_test::pumpFor;
using community_test::pumpUntil;

namespace
{

/** Catches the deliveries of fetches. */
struct Deliveries
{
    struct State
    {
        // One entry per delivery, so a delivery of no rows still counts and can be told from no
        // delivery at all.
        std::vector<std::vector<BrowserItem>> rows;
        int errors = 0;
    };

    // Shared with the callbacks, which capture this pointer and not the struct. A delivery that
    // comes after the Deliveries object has gone, as when a wait times out, still writes to living
    // memory.
    std::shared_ptr<State> state = std::make_shared<State>();

    CommunityBrowserSource::RowsCallback rows() const
    {
        return [s = state] (std::vector<BrowserItem> delivered) { s->rows.push_back (std::move (delivered)); };
    }

    CommunityBrowserSource::ErrorCallback error() const
    {
        return [s = state] (const juce::String&) { ++s->errors; };
    }

    size_t count() const { return state->rows.size(); }
    // Needs at least one delivery: back() on an empty vector is undefined.
    const std::vector<BrowserItem>& last() const { return state->rows.back(); }
};

class CommunityBrowserSourceTest : public CatalogLoopbackTest
{
protected:
    /** A store whose cache holds these rows, as an earlier session left them. */
    void makeStoreWith (const std::vector<ListedPreset>& presets)
    {
        // Only the catalogue file is written, no meta file, so the store loads the rows but knows
        // of no earlier sync. A later maybeSync therefore starts a cold one.
        juce::ValueTree catalog (CatalogRows::catalogRoot);

        for (const auto& preset : presets)
        {
            // Rows take the same route as a service listing, from JSON to preset to item, so
            // derived fields match those of real rows. The type must be one that yields an item,
            // such as "preset" or "curve", because the result is dereferenced directly.
            const auto listed = CommunityListing::readPreset (preset.toVar());
            catalog.appendChild (CatalogRows::catalogItemToTree (*CatalogRows::communityPresetToItem (listed)), nullptr);
        }

        const auto folder = TempRoots::settingsFolder();
        ASSERT_TRUE (CatalogFiles::writeTreeAsXmlFile (folder.getChildFile (CommunityCatalogStore::catalogFileName), catalog));
        makeStore();
        // The store drops repeated slugs on loading, so the presets passed in need distinct ones
        // for the sizes to agree.
        ASSERT_EQ (store->getItems().size(), presets.size());
    }

    static ListedPreset preset (const char* slug, const char* title, const char* type, int downloads,
                                juce::StringArray tags = {})
    {
        ListedPreset p;
        p.slug = slug;
        p.title = title;
        p.type = type;
        p.downloadCount = downloads;
        p.tags = std::move (tags);
        return p;
    }

    // Runs one query to its end. It returns a value, so it uses EXPECT checks: the ASSERT macros
    // work only in functions returning void.
    std::vector<BrowserItem> fetchNow (CommunityBrowserSource& source, const BrowserQuery& query)
    {
        Deliveries deliveries;
        source.fetch (query, deliveries.rows(), deliveries.error());
        // Delivery has to be asynchronous even though the rows are already cached; a callback run
        // inside fetch would show up here.
        EXPECT_EQ (deliveries.count(), 0u) << "delivered before fetch returned";
        EXPECT_TRUE (pumpUntil ([&] { return deliveries.count() > 0; }));
        EXPECT_EQ (deliveries.state->errors, 0);
        // After a timeout the failure is already recorded, and returning no rows avoids calling
        // last() without a delivery.
        return deliveries.count() > 0 ? deliveries.last() : std::vector<BrowserItem>();
    }

    static BrowserQuery queryFor (const juce::String& text, juce::StringArray tags = {},
                                  BrowserSortOrder order = BrowserSortOrder::MostDownloaded,
                                  BrowserTypeFilter filter = BrowserTypeFilter::All)
    {
        BrowserQuery query;
        query.text = text;
        query.tags = std::move (tags);
        query.sortOrder = order;
        query.typeFilter = filter;
        return query;
    }
};

TEST_F (CommunityBrowserSourceTest, FiltersAndSortsLikeTheLocalLibrary)
{
    // The download counts give the order d, b, c, a and the titles give b, d, c, a, so the two
    // sort orders cannot be confused.
    makeStoreWith ({ preset ("a", "Warm Tape Delay", "preset", 5, { "Lo-Fi" }),
                     preset ("b", "Cold Tape", "curve", 50, { "lo-fi", "dark" }),
                     preset ("c", "Warm Room", "curve", 20),
                     preset ("d", "Tape Warmth", "preset", 80) });

    CommunityBrowserSource source (*store);

    struct Case
    {
        const char* text;
        juce::StringArray tags;
        BrowserSortOrder order;
        BrowserTypeFilter filter;
        juce::StringArray expected;
    };

    // Words match inside longer ones: "warm" finds "Tape Warmth". No preset carries the tag
    // "Transfer Function", yet it selects the two curves, b and c. Quotes are ordinary characters
    // and not a phrase search, otherwise the quoted case would find "Warm Tape Delay".
    const Case cases[] = {
        { "",                      {},          BrowserSortOrder::MostDownloaded, BrowserTypeFilter::All,                  { "d", "b", "c", "a" } },
        { "",                      {},          BrowserSortOrder::AToZ,           BrowserTypeFilter::All,                  { "b", "d", "c", "a" } },
        // Blanks of every kind separate words; every word must occur; case does not matter.
        { "  Warm\tTAPE \n",       {},          BrowserSortOrder::MostDownloaded, BrowserTypeFilter::All,                  { "d", "a" } },
        { "warm",                  {},          BrowserSortOrder::MostDownloaded, BrowserTypeFilter::TransferFunctionOnly, { "c" } },
        { "",                      { "LO-FI" }, BrowserSortOrder::MostDownloaded, BrowserTypeFilter::All,                  { "b", "a" } },
        { "",                      { "Transfer Function" }, BrowserSortOrder::AToZ, BrowserTypeFilter::All,                { "b", "c" } },
        { "\"warm tape\"",         {},          BrowserSortOrder::AToZ,           BrowserTypeFilter::All,                  {} },
        { "nothing",               {},          BrowserSortOrder::AToZ,           BrowserTypeFilter::All,                  {} },
    };

    // One source serves all cases; each fetch is awaited before the next begins, so none is
    // superseded.
    for (const auto& c : cases)
        EXPECT_EQ (slugsOf (fetchNow (source, queryFor (c.text, c.tags, c.order, c.filter))), c.expected)
            << "text '" << c.text << "'";

    for (const auto& row : fetchNow (source, queryFor ({})))
        EXPECT_TRUE (row.isRemote);
}

TEST_F (CommunityBrowserSourceTest, OnlyTheNewestFetchIsDelivered)
{
    makeStoreWith ({ preset ("a", "Alpha", "preset", 1), preset ("b", "Beta", "preset", 2) });
    CommunityBrowserSource source (*store);

    Deliveries first, second;
    source.fetch (queryFor ("alpha"), first.rows(), first.error());
    // Started before any messages are pumped, so the first fetch is still undelivered when this
    // one replaces it.
    source.fetch (queryFor ("beta"), second.rows(), second.error());
    // The count starts at zero and each fetch adds one.
    EXPECT_EQ (source.generation.load(), 2);

    ASSERT_TRUE (pumpUntil ([&] { return second.count() > 0; }));
    // Gives a late delivery of the first fetch time to appear before its absence is checked.
    pumpFor (20);

    EXPECT_EQ (first.count(), 0u);
    ASSERT_EQ (second.count(), 1u);
    EXPECT_EQ (slugsOf (second.last()), juce::StringArray ({ "b" }));

    // A generation bumped by its user (leaving online mode) drops the fetch under way.
    Deliveries dropped;
    source.fetch (queryFor ({}), dropped.rows(), dropped.error());
    ++source.generation;
    pumpFor (30);
    EXPECT_EQ (dropped.count(), 0u);
}

TEST_F (CommunityBrowserSourceTest, PreparedRowsAnswerOnlyTheirQueryOverTheRowsTheyCameFrom)
{
    const auto a = preset ("a", "Alpha", "preset", 1), b = preset ("b", "Beta", "preset", 2);
    makeStoreWith ({ a, b });
    CommunityBrowserSource source (*store);
    const auto all = queryFor ({});

    // Nothing has been prepared yet, and this call does not compute rows on demand; it reports
    // that it has none.
    EXPECT_FALSE (source.fetchNow (all).has_value());

    source.prepare (all);
    // Preparation finishes while messages are pumped. Asking canFetchNow leaves the rows in place,
    // so it can be polled.
    ASSERT_TRUE (pumpUntil ([&] { return source.canFetchNow (all); }));
    // Text and sort order both belong to the match. A mismatch does not use up the prepared rows:
    // the matching call below still gets them.
    EXPECT_FALSE (source.fetchNow (queryFor ("alpha")).has_value());
    EXPECT_FALSE (source.fetchNow (queryFor ({}, {}, BrowserSortOrder::AToZ)).has_value());

    // Taking the rows counts as the newest fetch: one still under way is dropped.
    Deliveries overtaken;
    source.fetch (all, overtaken.rows(), overtaken.error());
    const auto rows = source.fetchNow (all);
    ASSERT_TRUE (rows.has_value());
    EXPECT_EQ (slugsOf (*rows), juce::StringArray ({ "b", "a" }));
    pumpFor (30);
    EXPECT_EQ (overtaken.count(), 0u);
    // Prepared rows are handed out once; a second call needs a new prepare.
    EXPECT_FALSE (source.fetchNow (all).has_value());

    // Rows prepared before the catalogue changed are never handed out.
    source.prepare (all);
    ASSERT_TRUE (pumpUntil ([&] { return source.canFetchNow (all); }));
    // The third preset reaches the store through the sync and takes the catalogue from two rows to
    // three, which makes the prepared rows stale.
    server->configure (presetsConfig ({ a, b, preset ("c", "Gamma", "preset", 3) }));
    ASSERT_TRUE (store->maybeSync (SyncReason::Opened));
    ASSERT_TRUE (awaitSyncEnd());
    ASSERT_EQ (store->getItems().size(), 3u);
    EXPECT_FALSE (source.canFetchNow (all));
    EXPECT_FALSE (source.fetchNow (all).has_value());
}

TEST_F (CommunityBrowserSourceTest, EmptyCacheDeliversEmptyRowsNeverAnError)
{
    makeStore();
    CommunityBrowserSource source (*store);

    // An empty result alone could also mean a timeout; the helper's own checks establish that a
    // delivery came and no error did.
    EXPECT_TRUE (fetchNow (source, queryFor ("anything")).empty());
}

TEST_F (CommunityBrowserSourceTest, FetchOutlivedByItsSourceDoesNothing)
{
    makeStoreWith ({ preset ("a", "Alpha", "preset", 1) });
    auto source = std::make_unique<CommunityBrowserSource> (*store);

    Deliveries deliveries;
    source->fetch (queryFor ({}), deliveries.rows(), deliveries.error());
    // Destroyed between the fetch and its delivery, with the callbacks' target still alive, so a
    // stray call would be counted.
    source.reset();
    pumpFor (30);

    EXPECT_EQ (deliveries.count(), 0u);
}

//==============================================================================
class SearchFallbackTest : public CatalogLoopbackTest
{
protected:
    void SetUp() override
    {
        CatalogLoopbackTest::SetUp();

        std::vector<ListedPreset> presets (3);
        // For "warm" with both tags, the first preset matches, the second matches but is hidden,
        // and the third lacks the word and one tag.
        presets[0].slug = "warm-tape";  presets[0].title = "Warm tape";  presets[0].tags = { "warm", "tape" };
        presets[1].slug = "warm-gone";  presets[1].title = "Warm gone";  presets[1].tags = { "warm", "tape" };
        presets[1].status = "hidden";
        presets[2].slug = "cold";       presets[2].title = "Cold";       presets[2].tags = { "tape" };
        server->configure (presetsConfig (presets));
        // No sync is run here, so the cache starts empty and the tests see only the requests they
        // cause.
        makeStore();
    }

    // Syncs and search fallbacks use the same path, so this counts both.
    static int listingRequests() { return server->requestsTo ("/api/community/presets").size(); }
};

TEST_F (SearchFallbackTest, AsksTheServiceOnceAndMergesActiveMatches)
{
    ASSERT_TRUE (store->requestSearchFallback ("warm", { "warm", "tape" }));
    ASSERT_TRUE (pumpUntil ([this] { return changes > 0; }));

    // Each tag becomes a parameter of its own, in the order given.
    EXPECT_EQ (listingQueries(), juce::StringArray ({ "sort=newest&limit=100&offset=0&q=warm&tag=warm&tag=tape" }));
    EXPECT_EQ (slugsOf (store->getItems()), juce::StringArray ({ "warm-tape" }));
    EXPECT_EQ (changes, 1);
    EXPECT_NE (CatalogFiles::readXmlFile (store->getCatalogFile()), nullptr);

    // Independent of the sync chain: no state, no sync time.
    EXPECT_TRUE (states.empty());
    EXPECT_FALSE (store->isSyncInFlight());
    // Zero means never synced: a fallback must not make the cache look complete and hold back the
    // first real sync.
    EXPECT_EQ (store->getLastSyncTime(), 0);
    EXPECT_TRUE (store->getLastSyncIso().isEmpty());
}

TEST_F (SearchFallbackTest, SameQueryIsThrottledForFiveSeconds)
{
    struct Step { juce::int64 advance; const char* text; juce::StringArray tags; bool sends; };

    // Times add up: the first key is sent at 0, refused at 4999 and sent again at 5000, so a
    // refused call does not restart the wait. At 4990, after the clock went back, it is refused.
    // Five of the nine steps send.
    const Step steps[] = {
        { 0,     "warm", { "warm", "tape" }, true },
        { 4999,  "warm", { "warm", "tape" }, false },
        { 0,     "warm", { "tape", "warm" }, true },   // another order is another key
        { 0,     "Warm", { "warm", "tape" }, true },
        { 1,     "warm", { "warm", "tape" }, true },   // 5000 ms after the first
        { -10,   "warm", { "warm", "tape" }, false },  // the clock went back: still too soon
        { 0,     "",     { "warm", "tape" }, true },
        { 0,     "",     {},                 false },  // nothing to search for
        { 0,     "",     { "warm", "tape" }, false },
    };

    int expectedRequests = 0;

    for (const auto& step : steps)
    {
        wallClock.advance (step.advance);
        EXPECT_EQ (store->requestSearchFallback (step.text, step.tags), step.sends)
            << "'" << step.text << "' " << step.tags.joinIntoString (",").toStdString();

        if (step.sends)
            ++expectedRequests;
    }

    ASSERT_TRUE (server->waitForRequests (expectedRequests));
    // Leaves time for a surplus request to arrive, which waiting for the expected number alone
    // would miss.
    pumpFor (50);
    EXPECT_EQ (listingRequests(), expectedRequests);
    // With empty text the q parameter is left out altogether.
    EXPECT_TRUE (listingQueries().contains ("sort=newest&limit=100&offset=0&tag=warm&tag=tape"));
}

TEST_F (SearchFallbackTest, FailedRequestChangesNothingAndStillBlocksTheKey)
{
    server->addFaults (R"({"path": "/api/community/presets", "status": 500})");

    ASSERT_TRUE (store->requestSearchFallback ("warm", {}));
    ASSERT_TRUE (server->waitForRequests (1));
    // A failure announces nothing that could be waited for, hence a fixed time.
    pumpFor (150);

    EXPECT_TRUE (store->getItems().empty());
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (states.empty());
    EXPECT_FALSE (store->getCatalogFile().exists());

    // Still within the five seconds, which run from the sending of the request whether or not it
    // succeeds.
    wallClock.advance (4000);
    EXPECT_FALSE (store->requestSearchFallback ("warm", {}));
}

TEST_F (SearchFallbackTest, RunsBesideASync)
{
    // Holds up the sync's first listing so that the sync is still running when the fallback is
    // requested.
    server->addFaults (R"({"path": "/api/community/presets", "delayMs": 200, "times": 1})");
    ASSERT_TRUE (store->maybeSync (SyncReason::Opened));
    ASSERT_TRUE (store->requestSearchFallback ("cold", {}));

    ASSERT_TRUE (awaitSyncEnd());
    pumpFor (100);

    EXPECT_EQ (states, (std::vector<SyncState> { SyncState::Syncing, SyncState::Idle }));
    // Two listings from the cold sync, popular and newest, and one from the fallback.
    EXPECT_EQ (listingRequests(), 3);
    EXPECT_TRUE (slugsOf (store->getItems()).contains ("cold"));
}

} // namespace
