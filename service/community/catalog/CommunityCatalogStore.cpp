#include "service/community/catalog/CommunityCatalogStore.h"

#include "service/AppDataPaths.h"
#include "service/community/CommunityErrors.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/community/catalog/CatalogFiles.h"
#include "service/community/catalog/CatalogRows.h"
#include "service/library/StringHash.h"

#include <unordered_set>

namespace Service
{

namespace
{
    const juce::Identifier metaRoot { "CommunityCatalogMeta" };
    const juce::Identifier schemaVersionKey { "schemaVersion" };
    const juce::Identifier lastSyncIsoKey { "lastSyncIso" };
    const juce::Identifier lastPopularSyncIsoKey { "lastPopularSyncIso" };
    // Rows are read under one tag whatever their element is called; only attributes matter.
    const juce::Identifier rowElement { "preset" };

    constexpr const char* activeStatus = "active";

    /**
        Edits the row list by slug: replaces in place, appends, removes keeping the order of the
        rest. Lookups go through a map, so merging a listing of n presets into m rows costs
        n + m rather than n * m. Removed rows are only marked and dropped together at the end.
    */
    class RowEditor
    {
    public:
        explicit RowEditor (std::vector<BrowserItem>& rowsToEdit)
            : rows (rowsToEdit), removed (rowsToEdit.size(), false)
        {
            positions.reserve (rows.size());

            for (size_t i = 0; i < rows.size(); ++i)
                positions.emplace (rows[i].remoteSlug, i);
        }

        ~RowEditor()
        {
            if (! anyRemoved)
                return;

            size_t kept = 0;

            for (size_t i = 0; i < rows.size(); ++i)
                if (! removed[i])
                    rows[kept++] = std::move (rows[i]);

            rows.resize (kept);
        }

        void put (BrowserItem row)
        {
            if (const auto found = positions.find (row.remoteSlug); found != positions.end())
            {
                rows[found->second] = std::move (row);
                return;
            }

            positions.emplace (row.remoteSlug, rows.size());
            rows.push_back (std::move (row));
            removed.push_back (false);
        }

        void remove (const juce::String& slug)
        {
            if (const auto found = positions.find (slug); found != positions.end())
            {
                removed[found->second] = true;
                positions.erase (found);
                anyRemoved = true;
            }
        }

    private:
        std::vector<BrowserItem>& rows;
        std::vector<bool> removed;
        std::unordered_map<juce::String, size_t, StringHash> positions;
        bool anyRemoved = false;
    };

    CommunityListQuery listingQuery (const char* sort, int limit)
    {
        CommunityListQuery query;
        query.sort = sort;
        query.limit = limit;
        query.offset = 0;
        return query;
    }

    juce::ValueTree attributesAsTree (const juce::XmlElement& element)
    {
        juce::ValueTree tree (rowElement);

        for (int i = 0; i < element.getNumAttributes(); ++i)
            tree.setProperty (element.getAttributeName (i), element.getAttributeValue (i), nullptr);

        return tree;
    }
}

//==============================================================================
CommunityCatalogStore::CommunityCatalogStore (HalvoCommunityClient& clientToUse)
    : CommunityCatalogStore (clientToUse, Options())
{
}

CommunityCatalogStore::CommunityCatalogStore (HalvoCommunityClient& clientToUse, Options options)
    : client (clientToUse),
      folder (options.folder != juce::File() ? options.folder : AppDataPaths::userFolder()),
      wallClock (options.wallClock ? std::move (options.wallClock) : WallClock (juce::Time::currentTimeMillis))
{
    loadFromDisk();
}

CommunityCatalogStore::~CommunityCatalogStore()
{
    // Every change was saved when it was merged; results still on their way find the token gone.
    lifetime.reset();
}

juce::int64 CommunityCatalogStore::now() const
{
    return wallClock();
}

std::function<void (const CommunityListResult&)>
CommunityCatalogStore::whileAlive (void (CommunityCatalogStore::*handler) (const CommunityListResult&))
{
    return [this, token = std::weak_ptr<char> (lifetime), handler] (const CommunityListResult& result)
    {
        if (isAlive (token))
            (this->*handler) (result);
    };
}

//==============================================================================
void CommunityCatalogStore::loadFromDisk()
{
    items.clear();
    lastSyncIso.clear();
    lastSyncTime = 0;
    lastPopularSyncTime = 0;

    CatalogFiles::removeStaleTemporaries (getCatalogFile());
    CatalogFiles::removeStaleTemporaries (getMetaFile());

    if (const auto meta = CatalogFiles::readXmlFile (getMetaFile()))
    {
        // Another layout: start empty, so a cold sync rebuilds the cache and the next save
        // replaces both files.
        if (! meta->hasTagName (metaRoot.toString()) || meta->getIntAttribute (schemaVersionKey) != schemaVersion)
            return;

        lastSyncIso = meta->getStringAttribute (lastSyncIsoKey);
        lastSyncTime = CatalogRows::parseServiceTime (lastSyncIso).value_or (0);

        if (const auto popular = meta->getStringAttribute (lastPopularSyncIsoKey); popular.isNotEmpty())
            lastPopularSyncTime = CatalogRows::parseServiceTime (popular).value_or (0);
    }

    const auto catalog = CatalogFiles::readXmlFile (getCatalogFile());

    if (catalog == nullptr || ! catalog->hasTagName (CatalogRows::catalogRoot.toString()))
        return;

    items.reserve ((size_t) catalog->getNumChildElements());
    // A slug is a row's key: a file holding one twice (edited by hand) keeps the first.
    std::unordered_set<juce::String, StringHash> slugs;

    for (const auto* element : catalog->getChildIterator())
    {
        if (element->isTextElement())
            continue;

        if (auto row = CatalogRows::catalogTreeToItem (attributesAsTree (*element)))
            if (slugs.insert (row->remoteSlug).second)
                items.push_back (std::move (*row));
    }
}

void CommunityCatalogStore::saveToDisk()
{
    juce::ValueTree catalog (CatalogRows::catalogRoot);

    for (const auto& row : items)
        catalog.appendChild (CatalogRows::catalogItemToTree (row), nullptr);

    CatalogFiles::writeTreeAsXmlFile (getCatalogFile(), catalog);

    juce::ValueTree meta (metaRoot);
    meta.setProperty (schemaVersionKey, schemaVersion, nullptr);
    meta.setProperty (lastSyncIsoKey, lastSyncIso, nullptr);

    if (lastPopularSyncTime > 0)
        meta.setProperty (lastPopularSyncIsoKey, juce::Time (lastPopularSyncTime).toISO8601 (true), nullptr);

    CatalogFiles::writeTreeAsXmlFile (getMetaFile(), meta);
}

//==============================================================================
bool CommunityCatalogStore::maybeSync (SyncReason reason)
{
    if (syncInFlight.load())
        return false;

    const auto elapsed = now() - lastSyncTime;

    // Never synced, or the clock went back behind the last sync: whatever the reason.
    const bool due = [&]
    {
        if (lastSyncTime == 0 || elapsed < 0)
            return true;

        switch (reason)
        {
            case SyncReason::Opened:
            case SyncReason::Requested:     return true;
            case SyncReason::QueryChanged:  return elapsed >= queryChangedIntervalMs;
            case SyncReason::NoResults:     return elapsed >= noResultsIntervalMs;
        }

        return false;
    }();

    if (! due)
        return false;

    dispatchSync();
    return true;
}

void CommunityCatalogStore::dispatchSync()
{
    syncInFlight.exchange (true);

    const std::weak_ptr<char> token = lifetime;
    setSyncState (SyncState::Syncing);

    if (! isAlive (token))
        return;

    if (lastSyncIso.isNotEmpty())
        dispatchDeltaSync();
    else
        dispatchColdSync();
}

void CommunityCatalogStore::dispatchDeltaSync()
{
    // Every page, not only the first: more than one page of changes since the last sync is
    // normal after a long break.
    auto query = listingQuery ("newest", listingPageSize);
    query.since = lastSyncIso;
    client.paginatedListPresets (std::move (query), whileAlive (&CommunityCatalogStore::onDeltaListing));
}

void CommunityCatalogStore::onDeltaListing (const CommunityListResult& result)
{
    if (result.error.isNotEmpty())
    {
        endChainWithError (result);
        return;
    }

    const std::weak_ptr<char> token = lifetime;
    applySyncResult (result);

    if (isAlive (token))
        maybeRefreshPopular();
}

void CommunityCatalogStore::maybeRefreshPopular()
{
    const auto sincePopular = now() - lastPopularSyncTime;

    if (lastPopularSyncTime != 0 && sincePopular >= 0 && sincePopular < popularRefreshIntervalMs)
    {
        syncInFlight = false;
        setSyncState (SyncState::Idle);
        return;
    }

    client.listPresets (listingQuery ("popular", popularLimit),
                        whileAlive (&CommunityCatalogStore::onRefreshedPopularListing));
}

void CommunityCatalogStore::onRefreshedPopularListing (const CommunityListResult& result)
{
    syncInFlight = false;
    const std::weak_ptr<char> token = lifetime;

    // A failed popular listing is no reason to report the whole sync as failed.
    if (result.error.isEmpty())
    {
        lastPopularSyncTime = now();

        // Nothing merged means nothing saved; the new popular time must still reach the file.
        if (! mergeActivePresets (result.presets))
            saveToDisk();

        if (! isAlive (token))
            return;
    }

    setSyncState (SyncState::Idle);
}

void CommunityCatalogStore::dispatchColdSync()
{
    client.listPresets (listingQuery ("popular", popularLimit),
                        whileAlive (&CommunityCatalogStore::onColdPopularListing));
}

void CommunityCatalogStore::onColdPopularListing (const CommunityListResult& result)
{
    const std::weak_ptr<char> token = lifetime;

    // The popular rows are shown while the full listing is still on its way.
    if (result.error.isEmpty())
    {
        lastPopularSyncTime = now();
        mergeActivePresets (result.presets);

        if (! isAlive (token))
            return;
    }

    client.paginatedListPresets (listingQuery ("newest", listingPageSize),
                                 whileAlive (&CommunityCatalogStore::onFullListing));
}

void CommunityCatalogStore::onFullListing (const CommunityListResult& result)
{
    if (result.error.isNotEmpty())
    {
        endChainWithError (result);
        return;
    }

    syncInFlight = false;
    const std::weak_ptr<char> token = lifetime;
    applySyncResult (result);

    if (isAlive (token))
        setSyncState (SyncState::Idle);
}

void CommunityCatalogStore::endChainWithError (const CommunityListResult& result)
{
    // Rows and sync times stay as they were, so a later sync picks up where this one failed.
    syncInFlight = false;
    setSyncState (result.errorKind == communityErrorNetwork ? SyncState::Offline : SyncState::Error);
}

//==============================================================================
void CommunityCatalogStore::applySyncResult (const CommunityListResult& result)
{
    auto newest = lastSyncIso;

    {
        RowEditor editor (items);

        for (const auto& preset : result.presets)
        {
            // Presets of every status count: a removal is a change the next delta need not see again.
            if (CatalogRows::isLaterUpdate (preset.updatedAt, newest))
                newest = preset.updatedAt;

            if (preset.status == activeStatus)
            {
                if (auto row = CatalogRows::communityPresetToItem (preset))
                    editor.put (std::move (*row));
            }
            else
            {
                editor.remove (preset.slug);
            }
        }
    }

    lastSyncIso = newest;
    lastSyncTime = now();
    saveToDisk();
    announceCatalogChanged();
}

bool CommunityCatalogStore::mergeActivePresets (const std::vector<CommunityPreset>& presets)
{
    bool changed = false;

    {
        RowEditor editor (items);

        for (const auto& preset : presets)
        {
            if (preset.status != activeStatus)
                continue;

            if (auto row = CatalogRows::communityPresetToItem (preset))
            {
                editor.put (std::move (*row));
                changed = true;
            }
        }
    }

    if (changed)
    {
        saveToDisk();
        announceCatalogChanged();
    }

    return changed;
}

void CommunityCatalogStore::setSyncState (SyncState newState)
{
    if (newState == syncState)
        return;

    syncState = newState;

    if (onSyncStateChanged)
        onSyncStateChanged (newState);
}

void CommunityCatalogStore::announceCatalogChanged()
{
    if (onCatalogChanged)
        onCatalogChanged();
}

//==============================================================================
bool CommunityCatalogStore::requestSearchFallback (const juce::String& text, const juce::StringArray& tags)
{
    if (text.isEmpty() && tags.isEmpty())
        return false;

    // The tags in the caller's order: another order is another key.
    const auto key = (text + "|" + tags.joinIntoString (",")).toStdString();
    const auto time = now();

    if (const auto previous = searchFallbackTimes.find (key); previous != searchFallbackTimes.end())
        if (time - previous->second < searchFallbackIntervalMs)
            return false;

    searchFallbackTimes[key] = time;

    auto query = listingQuery ("newest", searchFallbackLimit);
    query.q = text;
    query.tags = tags;
    client.listPresets (std::move (query), whileAlive (&CommunityCatalogStore::onSearchFallbackListing));
    return true;
}

void CommunityCatalogStore::onSearchFallbackListing (const CommunityListResult& result)
{
    // A failed fallback is not worth a message: the browser already shows its empty result.
    if (result.error.isEmpty())
        mergeActivePresets (result.presets);
}

} // namespace Service
