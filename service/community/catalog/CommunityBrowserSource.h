#pragma once

#include "service/SerialJobThread.h"
#include "service/library/BrowserItem.h"
#include "service/library/BrowserQuery.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Service
{

class CommunityCatalogStore;

/**
    Answers a browser's online query from the catalog's cached rows, filtered and sorted exactly
    as the local library does it, and hands the rows back through a posted message.

    Each fetch takes a new generation number; the rows are delivered only when no later fetch
    has been made by then (and the browser controller bumps the generation itself when it
    leaves online mode). A burst of fetches, one per key stroke, thus delivers only the last
    one's rows, and always after fetch has returned.

    The rows are filtered and sorted on the source's own thread over the store's shared rows,
    so a large catalog costs the message thread only the hand-over.

    Message thread only (its thread is private). Deliveries still queued when the source is
    destroyed do nothing.
*/
class CommunityBrowserSource
{
public:
    using RowsCallback = std::function<void (std::vector<BrowserItem>)>;
    using ErrorCallback = std::function<void (const juce::String&)>;

    /** The store must outlive the source. */
    explicit CommunityBrowserSource (CommunityCatalogStore& storeToRead);
    ~CommunityBrowserSource();

    CommunityBrowserSource (const CommunityBrowserSource&) = delete;
    CommunityBrowserSource& operator= (const CommunityBrowserSource&) = delete;

    /** The cached rows matching the query, sorted by its order, to onRows later. The cache cannot
        fail, so onError is accepted for the browser's sake but never called. */
    void fetch (const BrowserQuery& query, RowsCallback onRows, ErrorCallback onError);

    /** Works out on the source's thread, over the rows the store holds now, the answer to a
        query asked later with fetchNow: a browser about to go online thus shows the rows it
        already has in the same frame, and the message thread only takes them over. Only the
        latest preparation is kept. */
    void prepare (const BrowserQuery& query);

    /** Whether fetchNow has rows for the query: the store has read its file, and rows were
        prepared for an equal query over the store's current rows. */
    bool canFetchNow (const BrowserQuery& query) const;

    /** The prepared rows for the query, or nothing when canFetchNow is false (fetch then).
        Counts as a fetch: any fetch still under way is not delivered. */
    std::optional<std::vector<BrowserItem>> fetchNow (const BrowserQuery& query);

    CommunityCatalogStore* const store;
    /** Number of the newest fetch. */
    std::atomic<juce::int32> generation { 0 };

private:
    static std::vector<BrowserItem> select (const std::vector<BrowserItem>& source, const BrowserQuery& query);

    struct Prepared
    {
        BrowserQuery query;
        std::shared_ptr<const std::vector<BrowserItem>> source;
        std::vector<BrowserItem> rows;
    };

    std::optional<Prepared> prepared;
    std::atomic<juce::int32> preparation { 0 };
    std::shared_ptr<char> lifetime = std::make_shared<char> (0);
    SerialJobThread thread;
};

} // namespace Service
