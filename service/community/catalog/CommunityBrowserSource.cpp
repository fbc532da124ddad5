#include "service/community/catalog/CommunityBrowserSource.h"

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
    lifetime.reset();
    thread.stop();
}

std::vector<BrowserItem> CommunityBrowserSource::select (const std::vector<BrowserItem>& source,
                                                         const BrowserQuery& query)
{
    const auto tokens = query.searchTokens();
    std::vector<BrowserItem> rows;

    for (const auto& row : source)
    {
        if (PresetLibraryIndex::matches (row, query, tokens))
        {
            rows.push_back (row);
            CatalogRows::trimStorage (rows.back());
        }
    }

    PresetLibraryIndex::sortItems (rows, query.sortOrder);
    return rows;
}

std::optional<std::vector<BrowserItem>> CommunityBrowserSource::fetchNow (const BrowserQuery& query)
{
    if (! store->isLoaded())
        return std::nullopt;

    ++generation;
    return select (*store->shareItems(), query);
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
