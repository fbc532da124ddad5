#include "JuceGui.h"
#include "MachineLoad.h"

#include "gui/PresetBrowserPanel.h"
#include "service/HeapTrim.h"
#include "service/community/CappedBodyReader.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/community/HttpTransport.h"
#include "service/community/catalog/CatalogFiles.h"
#include "service/community/catalog/CatalogRowSet.h"
#include "service/community/catalog/CatalogRows.h"
#include "service/community/catalog/CommunityBrowserSource.h"
#include "service/community/catalog/CommunityCatalogStore.h"
#include "service/library/PresetBrowserController.h"
#include "support/LoopbackServer.h"

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

// The community catalog at 200 000 presets: merging a full listing and writing and reading the
// cache file (all on the store's own thread), the message thread's share of going online (a
// full cold sync, and a sync that brings nothing new) with a browser panel showing the rows,
// and the resident memory a loaded catalog costs. Run the memory case on its own
// (--benchmark_filter=ResidentMemory) so nothing else has touched the heap before it.

namespace
{
constexpr int catalogSize = 200000;
constexpr int authorCount = 3000;

const char* const words[] = { "Warm", "Cold", "Glass", "Tube", "Grit", "Velvet", "Razor", "Dust", "Amber", "Sub",
                              "Lead", "Bass", "Drive", "Fold", "Crush", "Halo", "Iron", "Silk", "Ember", "Storm" };
const char* const tagPool[] = { "warm", "tape", "fuzz", "clean", "bass", "lead", "drums", "vocal", "lofi", "metal",
                                "tube", "fold", "crush", "subtle", "extreme", "vintage" };

Service::CommunityPreset presetNumber (int i)
{
    Service::CommunityPreset p;
    p.slug = "preset-" + juce::String (i) + "-" + juce::String::toHexString (i * 2654435761u);
    p.title = juce::String (words[i % 20]) + " " + words[(i / 20) % 20] + " " + juce::String (i);
    p.author = "artist" + juce::String (i % authorCount);
    // Short enough that the whole listing stays below the client's bound on one walk's bytes.
    p.description = "A " + juce::String (words[(i / 7) % 20]).toLowerCase() + " shape for " + words[(i / 3) % 20] + " sounds";
    p.tags = { tagPool[i % 16], tagPool[(i / 16) % 16], tagPool[(i / 5) % 16] };
    p.type = i % 3 == 0 ? "curve" : "preset";
    p.fileSize = 2000 + i % 5000;
    p.downloadCount = (i * 7919) % 100000;
    p.createdAt = juce::Time (1700000000000LL + (juce::int64) i * 60000).toISO8601 (true);
    p.updatedAt = juce::Time (1700000000000LL + (juce::int64) i * 60000 + 1000).toISO8601 (true);
    return p;
}

const std::vector<Service::CommunityPreset>& catalogPresets()
{
    static const auto presets = []
    {
        std::vector<Service::CommunityPreset> all;
        all.reserve (catalogSize);
        for (int i = 0; i < catalogSize; ++i)
            all.push_back (presetNumber (i));
        return all;
    }();
    return presets;
}

double residentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string key;
    while (status >> key)
    {
        if (key == "VmRSS:")
        {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
        status.ignore (1 << 20, '\n');
    }
    return -1.0;
}

double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

/** Serves the listing pages of the catalog from memory, as the service would. A listing "since"
    a time stamp lists nothing: the catalog has not changed. */
class CatalogTransport final : public Service::HttpTransport
{
public:
    Service::HttpResponse send (const Service::HttpRequest& request) override
    {
        const auto query = request.url.fromFirstOccurrenceOf ("?", false, false);
        juce::StringPairArray keys;
        for (const auto& pair : juce::StringArray::fromTokens (query, "&", {}))
            keys.set (pair.upToFirstOccurrenceOf ("=", false, false), pair.fromFirstOccurrenceOf ("=", false, false));

        const auto offset = keys["offset"].getIntValue();
        const auto limit = keys["limit"].getIntValue();

        juce::Array<juce::var> items;
        if (keys["since"].isEmpty())
            for (int i = offset; i < juce::jmin (catalogSize, offset + limit); ++i)
                items.add (asJson (catalogPresets()[(size_t) i]));

        auto* object = new juce::DynamicObject();
        object->setProperty ("presets", items);
        Service::HttpResponse response;
        response.status = 200;
        response.body = juce::JSON::toString (juce::var (object), true);
        return response;
    }

private:
    static juce::var asJson (const Service::CommunityPreset& p)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("slug", p.slug);
        object->setProperty ("title", p.title);
        object->setProperty ("description", p.description);
        object->setProperty ("author", p.author);
        object->setProperty ("type", p.type);
        object->setProperty ("fileSize", p.fileSize);
        object->setProperty ("downloadCount", p.downloadCount);
        object->setProperty ("createdAt", p.createdAt);
        object->setProperty ("updatedAt", p.updatedAt);
        object->setProperty ("status", p.status);
        juce::Array<juce::var> tags;
        for (const auto& tag : p.tags)
            tags.add (tag);
        object->setProperty ("tags", tags);
        return juce::var (object);
    }
};

/** The editor's wiring of one online browser over a catalog in a folder of its own. */
struct OnlineBrowser
{
    explicit OnlineBrowser (const juce::File& folder,
                            std::unique_ptr<Service::HttpTransport> transport = std::make_unique<CatalogTransport>(),
                            const juce::String& baseUrl = "https://community.example")
    {
        Service::HalvoCommunityClient::Options clientOptions;
        clientOptions.baseUrl = baseUrl;
        client = std::make_unique<Service::HalvoCommunityClient> (std::move (transport), clientOptions);
        Service::CommunityCatalogStore::Options storeOptions;
        storeOptions.folder = folder;
        store = std::make_unique<Service::CommunityCatalogStore> (*client, storeOptions);
        source = std::make_unique<Service::CommunityBrowserSource> (*store);
        controller = std::make_unique<Service::PresetBrowserController> (nullptr, nullptr, nullptr,
                                                                         Service::PresetBrowserController::Kind::PluginPresets);
        controller->client = client.get();
        controller->catalog = store.get();
        controller->onlineSource = source.get();
        store->onCatalogChanged = [this]
        {
            if (controller->isOnlineMode())
                controller->refreshOnlineResults();
            else
                controller->prepareOnlineResults();
        };
        store->onSyncStateChanged = [this] (auto state) { if (controller->onSyncStateChanged) controller->onSyncStateChanged (state); };
        controller->open();
        panel = std::make_unique<Gui::PresetBrowserPanel> (*controller);
        panel->setBounds (0, 0, 530, 400);
    }

    ~OnlineBrowser()
    {
        panel.reset();
        controller.reset();
        source.reset();
        store.reset();
        client.reset();
    }

    bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 600000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (! done() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        return done();
    }

    /** The message thread's CPU time per wall-clock millisecond while the test loop only waits:
        the loop polls every millisecond, which a host's message loop does not. */
    double idleLoopCpuPerMs()
    {
        const auto cpu = threadCpuMs();
        const auto wall = juce::Time::getMillisecondCounterHiRes();
        pumpUntil ([] { return false; }, 2000);
        return (threadCpuMs() - cpu) / (juce::Time::getMillisecondCounterHiRes() - wall);
    }

    /** Goes online and waits until the sync has ended and the browser lists the catalog's
        plug-in presets; the message thread's CPU time meanwhile, in milliseconds, less what
        the test loop's polling cost over that time. */
    double goOnline()
    {
        const auto idleRate = idleLoopCpuPerMs();
        const auto before = threadCpuMs();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        controller->setOnlineMode (true);
        clickMs = juce::Time::getMillisecondCounterHiRes() - wallBefore;
        rowsAtClick = (int) controller->getResults().size();
        pumpUntil ([this]
        {
            return ! store->isSyncInFlight() && ! controller->isOnlineLoading() && ! controller->getResults().empty();
        });
        listed = (int) controller->getResults().size();
        rawCpuMs = threadCpuMs() - before;
        wallMs = juce::Time::getMillisecondCounterHiRes() - wallBefore;
        return juce::jmax (0.0, rawCpuMs - idleRate * wallMs);
    }

    int listed = 0;
    /** What the click itself costs (a frame's worth of the message thread) and the rows it lists. */
    int rowsAtClick = 0;
    double clickMs = 0;
    double rawCpuMs = 0, wallMs = 0;

    std::unique_ptr<Service::HalvoCommunityClient> client;
    std::unique_ptr<Service::CommunityCatalogStore> store;
    std::unique_ptr<Service::CommunityBrowserSource> source;
    std::unique_ptr<Service::PresetBrowserController> controller;
    std::unique_ptr<Gui::PresetBrowserPanel> panel;
};

struct TempFolder
{
    const juce::File folder = juce::File::createTempFile ("halvo-catalog-bench");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

//==============================================================================
void BM_Catalog_MergeFullListing200k (benchmark::State& state)
{
    const auto& presets = catalogPresets();

    for (auto _ : state)
    {
        Service::CatalogRowSet rows;
        juce::String newest;
        benchmark::DoNotOptimize (rows.applySyncListing (presets, newest));
    }

    halvo_bench::reportMachineLoad (state);
}

void BM_Catalog_MergeNothingNew200k (benchmark::State& state)
{
    Service::CatalogRowSet rows;
    juce::String newest;
    rows.applySyncListing (catalogPresets(), newest);
    const std::vector<Service::CommunityPreset> unchanged (catalogPresets().begin(), catalogPresets().begin() + 1000);

    for (auto _ : state)
        benchmark::DoNotOptimize (rows.applySyncListing (unchanged, newest));

    halvo_bench::reportMachineLoad (state);
}

void BM_Catalog_Save200k (benchmark::State& state)
{
    TempFolder temp;
    Service::CatalogRowSet rows;
    juce::String newest;
    rows.applySyncListing (catalogPresets(), newest);
    const auto file = temp.folder.getChildFile ("community-catalog.xml");

    for (auto _ : state)
        benchmark::DoNotOptimize (Service::CatalogFiles::writeCatalogRows (file, rows.rows()));

    state.counters["file_mb"] = (double) file.getSize() / (1024.0 * 1024.0);
    halvo_bench::reportMachineLoad (state);
}

void BM_Catalog_Load200k (benchmark::State& state)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("community-catalog.xml");
    {
        Service::CatalogRowSet rows;
        juce::String newest;
        rows.applySyncListing (catalogPresets(), newest);
        Service::CatalogFiles::writeCatalogRows (file, rows.rows());
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (Service::CatalogFiles::readCatalogRows (file));

    halvo_bench::reportMachineLoad (state);
}

/** Message-thread CPU time of going online: once with an empty cache (the cold sync merges the
    whole catalog), once after a restart when the sync brings nothing new. */
void BM_Catalog_GoingOnlineMessageThread (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    catalogPresets();
    TempFolder temp;

    for (auto _ : state)
    {
        {
            OnlineBrowser cold (temp.folder);
            state.counters["full_merge_ms"] = cold.goOnline();
            state.counters["full_merge_raw_ms"] = cold.rawCpuMs;
            state.counters["full_merge_wall_ms"] = cold.wallMs;
            state.counters["rows_listed"] = cold.listed;
            state.counters["sync_failed"] = cold.store->getLastSyncFailure().isNotEmpty() ? 1 : 0;
        }
        {
            OnlineBrowser restarted (temp.folder);
            restarted.pumpUntil ([&] { return restarted.store->isLoaded(); });
            // A user opens the browser a moment after the editor: the online rows are ready by then.
            auto entering = restarted.controller->getQuery();
            entering.sortOrder = Service::BrowserSortOrder::MostDownloaded;
            restarted.pumpUntil ([&] { return restarted.source->canFetchNow (entering); });
            state.counters["nothing_new_ms"] = restarted.goOnline();
            state.counters["nothing_new_raw_ms"] = restarted.rawCpuMs;
            state.counters["loaded_click_ms"] = restarted.clickMs;
            state.counters["loaded_rows_at_click"] = restarted.rowsAtClick;
        }
    }

    halvo_bench::reportMachineLoad (state);
}

/** Resident memory of the process before the catalog, with the 200 000 rows loaded, and with
    them listed in an online browser. */
void BM_Catalog_ResidentMemory (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    TempFolder temp;

    // Written row by row, so the heap holds no catalog before the measurement.
    {
        juce::FileOutputStream out (temp.folder.getChildFile ("community-catalog.xml"));
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CommunityCatalog>\r\n";
        for (int i = 0; i < catalogSize; ++i)
            Service::CatalogRows::writeRowElement (out, *Service::CatalogRows::communityPresetToItem (presetNumber (i)));
        out << "</CommunityCatalog>\r\n";
    }
    temp.folder.getChildFile ("community-catalog.meta.xml")
        .replaceWithText ("<CommunityCatalogMeta schemaVersion=\"4\" lastSyncIso=\"" + presetNumber (catalogSize - 1).updatedAt
                          + "\" lastPopularSyncIso=\"" + juce::Time::getCurrentTime().toISO8601 (true) + "\"/>");

    for (auto _ : state)
    {
        OnlineBrowser empty (temp.folder.getChildFile ("none"));
        empty.pumpUntil ([&] { return empty.store->isLoaded(); });
        state.counters["rss_empty_mb"] = residentMegabytes();

        OnlineBrowser browser (temp.folder);
        browser.pumpUntil ([&] { return browser.store->isLoaded(); });
        browser.pumpUntil ([] { return false; }, 500);
        state.counters["rss_loaded_mb"] = residentMegabytes();

        browser.goOnline();
        browser.pumpUntil ([] { return false; }, 500);
        state.counters["rss_online_mb"] = residentMegabytes();
    }

    halvo_bench::reportMachineLoad (state);
}

/** A transport that answers every request with the same reply. */
class FixedReplyTransport final : public Service::HttpTransport
{
public:
    explicit FixedReplyTransport (juce::String bodyToSend) : body (std::move (bodyToSend)) {}

    Service::HttpResponse send (const Service::HttpRequest&) override
    {
        Service::HttpResponse response;
        response.status = 200;
        response.body = body;
        return response;
    }

private:
    const juce::String body;
};

/** Resident memory before and after a listing page that is refused after it was read: just
    under the reply cap (about 110 000 rows) and malformed at its very end, so the whole of it is
    parsed before it is refused. The page is read on the client's worker as in use; afterwards the
    resident set should be back within 20 MB of where it was. Run on its own
    (--benchmark_filter=RefusedPage). */
void BM_Catalog_RefusedPageMemory (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();

    for (auto _ : state)
    {
        double before = 0, after = 0;
        juce::String error;

        {
            juce::String body;

            {
                juce::MemoryOutputStream text;
                text << "{\"presets\": [";
                const auto capBytes = (juce::int64) Service::maxCommunityReplyBytes - 4096;

                for (int i = 0; (juce::int64) text.getDataSize() < capBytes - 1024; ++i)
                {
                    const auto p = presetNumber (i);
                    text << (i > 0 ? "," : "") << "{\"slug\":\"" << p.slug << "\",\"title\":\"" << p.title
                         << "\",\"author\":\"" << p.author << "\",\"description\":\"" << p.description
                         << "\",\"type\":\"" << p.type << "\",\"fileSize\":" << p.fileSize
                         << ",\"downloadCount\":" << p.downloadCount << ",\"createdAt\":\"" << p.createdAt
                         << "\",\"updatedAt\":\"" << p.updatedAt << "\",\"status\":\"active\",\"tags\":[\"warm\",\"tape\"]}";
                }

                text << "]} trailing";
                body = text.toUTF8();
            }

            auto client = std::make_unique<Service::HalvoCommunityClient> (std::make_unique<FixedReplyTransport> (body));
            body = {};
            // Settled: the worker and the message loop have run once before the figure.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            before = residentMegabytes();

            bool done = false;
            Service::CommunityListQuery query;
            query.sort = "newest";
            query.limit = 1000;
            client->listPresets (query, [&] (Service::CommunityListResult&& result)
            {
                error = result.error;
                done = true;
            });

            const auto end = juce::Time::getMillisecondCounter() + 120000;
            while (! done && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
            after = residentMegabytes();
        }

        state.counters["rss_before_mb"] = before;
        state.counters["rss_after_mb"] = after;
        state.counters["rss_kept_mb"] = after - before;
        state.counters["refused"] = error.isNotEmpty() ? 1 : 0;
    }

    halvo_bench::reportMachineLoad (state);
}

/** Plain GETs to the loopback test server over a socket: the curl-based stream idles about
    100 ms before every exchange, which over the hundreds of pages of a sync would measure curl,
    not the catalogue. Replies are capped as the real transport caps them. */
class LoopbackSocketTransport final : public Service::HttpTransport
{
public:
    explicit LoopbackSocketTransport (int portToUse) : port (portToUse) {}

    Service::HttpResponse send (const Service::HttpRequest& request) override
    {
        Service::HttpResponse response;
        const auto target = request.url.fromFirstOccurrenceOf ("127.0.0.1:" + juce::String (port), false, false);
        juce::StreamingSocket socket;

        if (! socket.connect ("127.0.0.1", port, 5000))
        {
            response.error = "Network error";
            return response;
        }

        const auto head = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + juce::String (port) + "\r\nConnection: close\r\n\r\n";
        socket.write (head.toRawUTF8(), (int) head.getNumBytesAsUTF8());

        juce::MemoryOutputStream reply;
        std::vector<char> buffer (65536);

        while (socket.waitUntilReady (true, 60000) == 1)
        {
            const auto got = socket.read (buffer.data(), (int) buffer.size(), false);

            if (got <= 0)
                break;

            reply.write (buffer.data(), (size_t) got);

            if (reply.getDataSize() > Service::maxCommunityReplyBytes + 4096)
            {
                response.error = "The reply was too large";
                return response;
            }
        }

        const auto* data = static_cast<const char*> (reply.getData());
        const auto size = reply.getDataSize();
        const auto* end = data + size;
        const char* bodyStart = nullptr;

        for (const char* p = data; p + 4 <= end; ++p)
            if (std::memcmp (p, "\r\n\r\n", 4) == 0) { bodyStart = p + 4; break; }

        if (bodyStart == nullptr)
        {
            response.error = "Network error";
            return response;
        }

        response.status = juce::String (data, (size_t) (bodyStart - data)).fromFirstOccurrenceOf (" ", false, false).getIntValue();
        response.body = juce::String::fromUTF8 (bodyStart, (int) (end - bodyStart));
        return response;
    }

private:
    const int port;
};

/** Samples the resident set while the message loop runs: the latest and the highest figure. */
struct ResidentWatch
{
    double peak = 0, last = 0;

    void pumpFor (int ms, const std::function<bool()>& done = {})
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

        while (juce::Time::getMillisecondCounter() < end && ! (done && done()))
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            last = residentMegabytes();
            peak = juce::jmax (peak, last);
        }
    }
};

/** With HALVO_BENCH_HEAP_STATS set, the C library's figures per arena (to stderr): which
    thread's heap holds what the resident set shows. */
void printHeapStatistics (const std::string& when)
{
   #if defined(__GLIBC__)
    if (std::getenv ("HALVO_BENCH_HEAP_STATS") == nullptr)
        return;

    std::fprintf (stderr, "---- heap %s: %.1f MB resident\n", when.c_str(), residentMegabytes());
    ::malloc_stats();
   #else
    juce::ignoreUnused (when);
   #endif
}

juce::String generatedCatalog (int count, int round, bool refused = false)
{
    return "{\"generated\": {\"count\": " + juce::String (count) + ", \"round\": " + juce::String (round) + "}"
           + (refused ? ", \"ignoreLimit\": true, \"ignoreOffset\": true}" : "}");
}

/** Resident memory of an open online browser over 200 000 cached rows, synced from the project's
    loopback test server: after a sync refused because its one page of 110 000 rows never
    advanced (the figure 10 s after each refusal against the one before it: "kept", wanted
    within 20 MB), then over 20 syncs that each change all 200 000 rows (wanted: a plateau, the
    last 10 within 20 MB of each other). Run on its own (--benchmark_filter=LoopbackSyncMemory);
    takes a few minutes. */
void BM_Catalog_LoopbackSyncMemory (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    constexpr int rows = 200000, refusedRows = 110000, refusals = 3, syncs = 20;

    for (auto _ : state)
    {
        // Twenty syncs of the whole catalogue may take longer than the server's usual lifetime.
        ::setenv ("HALVO_TEST_SERVER_MAX_LIFETIME_S", "1800", 1);
        community_test::LoopbackServer server;

        if (! server.isRunning())
        {
            state.SkipWithError ("the loopback test server did not start");
            return;
        }

        server.reset (generatedCatalog (rows, 0));
        TempFolder temp;
        OnlineBrowser browser (temp.folder, std::make_unique<LoopbackSocketTransport> (server.getPort()), server.baseUrl());
        browser.goOnline();
        state.counters["rows_listed"] = browser.listed;

        ResidentWatch watch;
        const auto syncOnce = [&]
        {
            browser.store->maybeSync (Service::CommunityCatalogStore::SyncReason::Requested);
            watch.pumpFor (300000, [&] { return ! browser.store->isSyncInFlight() && ! browser.controller->isOnlineLoading(); });
        };

        watch.pumpFor (2000);
        state.counters["rss_start_mb"] = watch.last;

        server.reset (generatedCatalog (refusedRows, 1, true));
        double worstKept = 0;

        for (int i = 1; i <= refusals; ++i)
        {
            watch.pumpFor (1000);
            const auto before = watch.last;
            watch.peak = before;
            printHeapStatistics ("before refusal " + std::to_string (i));
            syncOnce();
            const auto refusedWith = browser.store->getLastSyncFailure();
            watch.pumpFor (10000);
            printHeapStatistics ("10 s after refusal " + std::to_string (i));
            const auto prefix = "refusal" + std::to_string (i) + "_";
            state.counters[prefix + "before_mb"] = before;
            state.counters[prefix + "peak_mb"] = watch.peak;
            state.counters[prefix + "after10s_mb"] = watch.last;
            state.counters[prefix + "kept_mb"] = watch.last - before;
            state.counters[prefix + "refused"] = refusedWith.isNotEmpty() ? 1 : 0;
            worstKept = juce::jmax (worstKept, watch.last - before);

            if (i == 1)
                std::printf ("refused with: %s\n", refusedWith.toRawUTF8());
        }

        state.counters["refusal_worst_kept_mb"] = worstKept;
        // What a trim of every arena gives back of what the refusals left: freed heap that was
        // still held, as against live data.
        Service::HeapTrim::release();
        state.counters["refusals_after_trim_mb"] = residentMegabytes();

        std::vector<double> figures;

        for (int round = 2; round < 2 + syncs; ++round)
        {
            server.reset (generatedCatalog (rows, round));
            syncOnce();
            watch.pumpFor (1000);
            figures.push_back (watch.last);
            char name[32];
            std::snprintf (name, sizeof (name), "sync%02d_mb", round - 1);
            state.counters[name] = watch.last;
            std::printf ("sync %2d: %.1f MB (%s)\n", round - 1, watch.last,
                         browser.store->getLastSyncFailure().isEmpty() ? "ok" : browser.store->getLastSyncFailure().toRawUTF8());
            std::fflush (stdout);
        }

        const auto lastTen = std::vector<double> (figures.end() - 10, figures.end());
        state.counters["sync_last10_spread_mb"] = *std::max_element (lastTen.begin(), lastTen.end())
                                                  - *std::min_element (lastTen.begin(), lastTen.end());
        state.counters["sync_rows"] = (double) browser.store->getItems().size();
        Service::HeapTrim::release();
        state.counters["syncs_after_trim_mb"] = residentMegabytes();
    }

    halvo_bench::reportMachineLoad (state);
}

/** The message thread's time to tear an online browser over 200 000 rows down (store, source,
    controller, panel), as an editor closing in a host and as the app quitting, where the rows are
    left to the process's exit. Stops JUCE's message loop: run it last or on its own
    (--benchmark_filter=Teardown). */
void BM_Catalog_Teardown200k (benchmark::State& state)
{
    halvo_bench::ensureJuceGui();
    catalogPresets();
    TempFolder temp;
    OnlineBrowser (temp.folder).goOnline();

    const auto openOnline = [&temp]
    {
        auto browser = std::make_unique<OnlineBrowser> (temp.folder);
        browser->pumpUntil ([&] { return browser->store->isLoaded(); });
        browser->goOnline();
        return browser;
    };
    const auto timeTearDown = [] (std::unique_ptr<OnlineBrowser> browser)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        browser.reset();
        return juce::Time::getMillisecondCounterHiRes() - start;
    };

    for (auto _ : state)
    {
        state.counters["editor_closed_ms"] = timeTearDown (openOnline());
        // Opened while the loop still runs; then the app is asked to quit, as by its close button.
        auto quitting = openOnline();
        juce::MessageManager::getInstance()->stopDispatchLoop();
        state.counters["app_quitting_ms"] = timeTearDown (std::move (quitting));
    }

    halvo_bench::reportMachineLoad (state);
}

BENCHMARK (BM_Catalog_MergeFullListing200k)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_Catalog_MergeNothingNew200k)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Catalog_Save200k)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_Catalog_Load200k)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_Catalog_GoingOnlineMessageThread)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_Catalog_ResidentMemory)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_Catalog_RefusedPageMemory)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_Catalog_LoopbackSyncMemory)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_Catalog_Teardown200k)->Unit (benchmark::kMillisecond)->Iterations (1);

} // namespace
