#include "JuceGui.h"
#include "MachineLoad.h"

#include "gui/PresetBrowserPanel.h"
#include "service/community/CappedBodyReader.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/community/HttpTransport.h"
#include "service/community/catalog/CatalogFiles.h"
#include "service/community/catalog/CatalogRowSet.h"
#include "service/community/catalog/CatalogRows.h"
#include "service/community/catalog/CommunityBrowserSource.h"
#include "service/community/catalog/CommunityCatalogStore.h"
#include "service/library/PresetBrowserController.h"

#include <benchmark/benchmark.h>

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
    explicit OnlineBrowser (const juce::File& folder)
    {
        Service::HalvoCommunityClient::Options clientOptions;
        clientOptions.baseUrl = "https://community.example";
        client = std::make_unique<Service::HalvoCommunityClient> (std::make_unique<CatalogTransport>(), clientOptions);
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
BENCHMARK (BM_Catalog_Teardown200k)->Unit (benchmark::kMillisecond)->Iterations (1);

} // namespace
