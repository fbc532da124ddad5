/*
 * Filters and sorts the store's shared rows on a private thread and brings the result back to the
 * message thread, either to a callback or into a prepared answer that fetchNow hands over at once.
 * Two counters, one for fetches and one for preparations, let a job or a delivery see that a newer
 * request has replaced it. Each job holds its own reference to the rows it reads, so the store can
 * replace them meanwhile.
 */
#include "service/community/catalog/CommunityBrowserSource.h"

#include "service/AppQuit.h"
#include "service/community/catalog/CatalogRows.h"
#include "service/community/catalog/CommunityCatalogStore.h"
#include "service/library/PresetLibraryIndex.h"

#include <juce_events/juce_events.h>

namespace Service
{

CommunityBrowserSource::CommunityBrowserSource (CommunityCatalogStore& storeToRead)
    : store (&storeToRead)
{
}

CommunityBrowserSource::~CommunityBrowserSource()
{
    // The token goes first, so messages already queued return before they touch this object. The
    // thread is stopped while the counters its jobs read are still there.
    lifetime.reset();
    thread.stop();
    AppQuit::leaveToExitWhenQuitting (prepared);
}

namespace
{
// A field of BrowserQuery that affects the rows must be compared here, or fetchNow could hand out
// rows prepared for another query.
bool sameQuery (const BrowserQuery& a, const BrowserQuery& b)
{
    return a.text == b.text && a.tags == b.tags && a.typeFilter == b.typeFilter && a.sortOrder == b.sortOrder
        && a.folder == b.folder && a.scanFolder == b.scanFolder && a.library == b.library;
}
} // namespace

std::vector<BrowserItem> CommunityBrowserSource::select (const std::vector<BrowserItem>& source,
                                                         const BrowserQuery& query)
{
    const auto tokens = query.searchTokens();
    std::vector<BrowserItem> rows;

    // i & 4095 is zero at rows 0, 4096, 8192 and so on, which keeps the stop check cheap. A
    // stopped pass returns an empty list that looks like a search without matches.
    for (size_t i = 0; i < source.size(); ++i)
    {
        // A closing editor does not wait for a selection nobody will see.
        if ((i & 4095) == 0 && SerialJobThread::currentJobShouldStop())
            return {};

        const auto& row = source[i];

        if (PresetLibraryIndex::matches (row, query, tokens))
        {
            rows.push_back (row);
            CatalogRows::trimStorage (rows.back());
        }
    }

    PresetLibraryIndex::sortItems (rows, query.sortOrder);
    return rows;
}

void CommunityBrowserSource::prepare (const BrowserQuery& query)
{
    const auto number = ++preparation;

    thread.post ([this, token = std::weak_ptr<char> (lifetime), number, query, source = store->shareItems()]() mutable
    {
        if (preparation.load() != number)
            return;

        auto rows = select (*source, query);

        juce::MessageManager::callAsync ([this, token, number, query, source = std::move (source),
                                          rows = std::move (rows)]() mutable
        {
            // Checked again because a newer preparation may have come while the rows were being
            // sorted. The token is tested first, since the counter belongs to an object that may
            // be gone.
            if (token.expired() || preparation.load() != number)
                return;

            // Set on the message thread, where fetchNow reads it, so it needs no lock. Keeping
            // source lets canFetchNow tell by pointer whether the store has changed its rows
            // since.
            prepared = Prepared { std::move (query), std::move (source), std::move (rows) };
        });
    });
}

bool CommunityBrowserSource::canFetchNow (const BrowserQuery& query) const
{
    // Before the store has read its file its rows say nothing: that is for a fetch to wait out.
    return store->isLoaded() && prepared.has_value() && prepared->source == store->shareItems()
        && sameQuery (prepared->query, query);
}

std::optional<std::vector<BrowserItem>> CommunityBrowserSource::fetchNow (const BrowserQuery& query)
{
    if (! canFetchNow (query))
        return std::nullopt;

    // If a fetch under way took number 5, this makes it 6 and that fetch's rows are dropped.
    ++generation;
    auto rows = std::move (prepared->rows);
    prepared.reset();
    return rows;
}

void CommunityBrowserSource::fetch (const BrowserQuery& query, RowsCallback onRows, ErrorCallback)
{
    const auto fetchGeneration = ++generation;

    thread.post ([this, token = std::weak_ptr<char> (lifetime), fetchGeneration, query,
                    source = store->shareItems(), onRows = std::move (onRows)]() mutable
    {
        // A later fetch has been made: its rows are the ones wanted.
        if (generation.load() != fetchGeneration)
            return;

        auto rows = select (*source, query);
        // Released here, so that if the store has moved on and this was the last reference, the
        // old rows are freed off the message thread.
        source.reset();

        juce::MessageManager::callAsync ([this, token, fetchGeneration, onRows = std::move (onRows),
                                          rows = std::move (rows)]() mutable
        {
            if (token.expired() || generation.load() != fetchGeneration || ! onRows)
                return;

            onRows (std::move (rows));
        });
    });
}

} // namespace Service
