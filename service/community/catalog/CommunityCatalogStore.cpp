#include "service/community/catalog/CommunityCatalogStore.h"

#include "service/AppDataPaths.h"
#include "service/AppQuit.h"
#include "service/HeapTrim.h"
#include "service/SettingsFolderCache.h"
#include "service/TemporaryFiles.h"
#include "service/community/CommunityErrors.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/community/catalog/CatalogFiles.h"
#include "service/community/catalog/CatalogRowSet.h"
#include "service/community/catalog/CatalogRows.h"

#include <juce_events/juce_events.h>

#include <utility>

namespace Service
{

namespace
{
    const juce::Identifier metaRoot { "CommunityCatalogMeta" };
    const juce::Identifier schemaVersionKey { "schemaVersion" };
    const juce::Identifier lastSyncIsoKey { "lastSyncIso" };
    const juce::Identifier lastPopularSyncIsoKey { "lastPopularSyncIso" };
    const juce::Identifier rowCountKey { "rowCount" };

    /** Where a catalog file that could not be used is moved, so nothing is lost by rebuilding it. */
    constexpr const char* setAsideSuffix = ".damaged";

    CommunityListQuery listingQuery (const char* sort, int limit)
    {
        CommunityListQuery query;
        query.sort = sort;
        query.limit = limit;
        query.offset = 0;
        return query;
    }

    juce::ValueTree metaTree (const juce::String& lastSyncIso, juce::int64 lastPopularSyncTime, size_t rowCount)
    {
        juce::ValueTree meta (metaRoot);
        meta.setProperty (schemaVersionKey, CommunityCatalogStore::schemaVersion, nullptr);
        meta.setProperty (lastSyncIsoKey, lastSyncIso, nullptr);

        if (lastPopularSyncTime > 0)
            meta.setProperty (lastPopularSyncIsoKey, juce::Time (lastPopularSyncTime).toISO8601 (true), nullptr);

        // The rows the catalog file held when this was written: a file that holds others was
        // damaged or replaced behind the store's back.
        meta.setProperty (rowCountKey, (juce::int64) rowCount, nullptr);

        return meta;
    }

    bool shouldStop()
    {
        return SerialJobThread::currentJobShouldStop();
    }
}

/** The rows and files as the store's thread keeps them. */
struct CommunityCatalogStore::Disk
{
    CatalogRowSet rows;
    juce::File catalogFile, metaFile;
    /** The sync times the meta file holds, so an unchanged file is not written again. */
    juce::String writtenSyncIso;
    juce::int64 writtenPopularTime = -1;
    juce::int64 writtenRowCount = -1;
    /** The catalog file was set aside: until a full listing has rebuilt the rows, no sync time is
        stored, since a delta from it would never bring back what the file lost. */
    bool rebuilding = false;
    /** The rows in memory differ from the catalog file: a write failed or was abandoned. Read
        by the message thread when the store goes. */
    std::atomic<bool> rowsUnsaved { false };

    /** Writes what differs from the files; why a write failed, empty when none did. The meta
        file is written only once the rows it describes are on disk: a sync time newer than the
        rows would hide what the rows miss from every later delta. */
    juce::String save (bool rowsChanged, const juce::String& syncIso, juce::int64 popularTime)
    {
        if (rowsChanged)
            rowsUnsaved = true;

        if (rowsUnsaved)
        {
            if (const auto written = CatalogFiles::writeCatalogRows (catalogFile, rows.rows(), shouldStop); ! written)
                return CatalogFiles::describeWriteProblem (catalogFile, written.systemError);

            rowsUnsaved = false;
        }

        const auto storedSyncIso = rebuilding ? juce::String() : syncIso;
        const auto rowCount = (juce::int64) rows.rows().size();

        if (storedSyncIso == writtenSyncIso && popularTime == writtenPopularTime && rowCount == writtenRowCount)
            return {};

        const auto meta = metaTree (storedSyncIso, popularTime, (size_t) rowCount);
        if (const auto written = CatalogFiles::writeTreeAsXmlFile (metaFile, meta); ! written)
            return CatalogFiles::describeWriteProblem (metaFile, written.systemError);

        // Known from now on, over a read of the file begun before.
        SettingsFolderCache::noteWritten (metaFile, meta.toXmlString());

        writtenSyncIso = storedSyncIso;
        writtenPopularTime = popularTime;
        writtenRowCount = rowCount;
        return {};
    }
};

//==============================================================================
CommunityCatalogStore::CommunityCatalogStore (HalvoCommunityClient& clientToUse)
    : CommunityCatalogStore (clientToUse, Options())
{
}

// The product's own preset folders, where presets are saved, renamed and edited, in sub-folders
// too. A scan folder of the user's is swept only where a write of ours went (TemporaryFiles).
static juce::Array<juce::File> ownPresetFolders()
{
    return { AppDataPaths::userPluginPresets(), AppDataPaths::userTransferFunctionPresets() };
}

CommunityCatalogStore::CommunityCatalogStore (HalvoCommunityClient& clientToUse, Options options)
    : client (clientToUse),
      folder (options.folder != juce::File() ? options.folder : AppDataPaths::userFolder()),
      downloadFolders (! options.downloadFolders.isEmpty()
                           ? options.downloadFolders
                           : juce::Array<juce::File> { AppDataPaths::userPluginPresets().getChildFile (AppDataPaths::downloadsFolderName),
                                                       AppDataPaths::userTransferFunctionPresets().getChildFile (AppDataPaths::downloadsFolderName) }),
      presetFolders (! options.presetFolders.isEmpty() ? options.presetFolders : ownPresetFolders()),
      wallClock (options.wallClock ? std::move (options.wallClock) : WallClock (juce::Time::currentTimeMillis)),
      disk (std::make_shared<Disk>())
{
    // A large catalogue's rows and file text are freed and made again at every sync.
    HeapTrim::keepLargeBlocksOutOfArenas();

    disk->catalogFile = getCatalogFile();
    disk->metaFile = getMetaFile();
    sweepLeftBehindTemporaries();
    readMetaThenLoadRows();
}

void CommunityCatalogStore::readMetaThenLoadRows()
{
    // The settings folder may not answer: the meta file is read on a thread of its own, and the
    // rows (and every sync, which starts from the meta's times) wait for it. A read begun anew,
    // so what another process wrote since is known.
    const auto file = getMetaFile();
    Service::SettingsFolderCache::refresh (file, [this, token = std::weak_ptr<char> (lifetime)]
    {
        if (isAlive (token))
            metaRead();
    }, this);

    if (! Service::SettingsFolderCache::isReading (file))
        metaRead();
}

void CommunityCatalogStore::metaRead()
{
    if (metaKnown)
        return;

    const auto text = Service::SettingsFolderCache::known (getMetaFile());
    if (! text.has_value())
        return;

    metaKnown = true;
    loadRows (readMeta (*text));

    if (const auto reason = std::exchange (syncOwed, std::nullopt))
        maybeSync (*reason);
}

void CommunityCatalogStore::sweepLeftBehindTemporaries()
{
    // A write cut short by a quit or a crash leaves its temporary file: the community files and
    // the plug-in's settings files (themes, factory overrides) are written in the settings folder,
    // a download into its folder, a preset anywhere below its kind's folder, and a preset edited
    // in a scan folder where the record of such writes says. (The Standalone's settings live in
    // ~/.config; the Standalone sweeps their temporary files itself.) On a thread that neither
    // the store's end nor the editor's close waits for: any of these may lie on a mount that
    // does not answer.
    std::vector<TemporaryFiles::SweepPlace> places { { folder, false } };

    for (const auto& downloads : downloadFolders)
        places.push_back ({ downloads, false });

    for (const auto& presets : presetFolders)
        places.push_back ({ presets, true });

    TemporaryFiles::sweepInBackground (sweepThread, std::move (places));
}

CommunityCatalogStore::~CommunityCatalogStore()
{
    // Results still on their way find the token gone.
    lifetime.reset();

    // A sweep still looking through a folder (one that does not answer, say) is left to end on its
    // own; one that has ended is joined, so nothing of it keeps the module loaded.
    sweepThread.leaveBehind (LeftBehindThreads::AtExit::abandon);

    // A quitting app waits for no write: one under way is abandoned or, held up in the disk,
    // left to end on its own. Either way the catalogue file stays the old or the new one whole
    // (the write goes through a temporary file renamed in one step), a temporary file left at
    // the exit is cleared at the next start, and the meta file, never ahead of the rows on disk,
    // has the next sync list again what the file misses.
    if (AppQuit::isQuitting())
    {
        thread.leaveBehind();
        AppQuit::leaveToExitWhenQuitting (items);
        AppQuit::leaveToExitWhenQuitting (disk);
        return;
    }

    // Rows whose write failed get one more try when that is quick, so closing neither loses
    // them nor hangs on a disk that keeps refusing or on a large catalogue.
    if (disk->rowsUnsaved && items->size() <= quitSaveMaxRows)
    {
        auto done = std::make_shared<juce::WaitableEvent>();
        thread.post ([d = disk, done, syncIso = lastSyncIso, popular = lastPopularSyncTime]
        {
            d->save (false, syncIso, popular);
            done->signal();
        });
        done->wait (quitSaveTimeoutMs);
    }

    // A write still under way is abandoned, leaving the previous file.
    thread.stop();
}

juce::int64 CommunityCatalogStore::now() const
{
    return wallClock();
}

std::function<void (CommunityListResult&&)>
CommunityCatalogStore::whileAlive (void (CommunityCatalogStore::*handler) (CommunityListResult&&))
{
    return [this, token = std::weak_ptr<char> (lifetime), handler] (CommunityListResult&& result)
    {
        if (isAlive (token))
            (this->*handler) (std::move (result));
    };
}

//==============================================================================
CommunityCatalogStore::StoredMeta CommunityCatalogStore::readMeta (const juce::String& text)
{
    const auto meta = text.isEmpty() ? nullptr : juce::XmlDocument (text).getDocumentElement();

    // No meta file: the rows stay, the next sync is a cold one.
    if (meta == nullptr)
        return { true, -1 };

    // Another layout: start empty, so a cold sync rebuilds the cache and the next save
    // replaces both files.
    if (! meta->hasTagName (metaRoot.toString()) || meta->getIntAttribute (schemaVersionKey) != schemaVersion)
        return { false, -1 };

    lastSyncIso = meta->getStringAttribute (lastSyncIsoKey);
    lastSyncTime = CatalogRows::parseServiceTime (lastSyncIso).value_or (0);

    if (const auto popular = meta->getStringAttribute (lastPopularSyncIsoKey); popular.isNotEmpty())
        lastPopularSyncTime = CatalogRows::parseServiceTime (popular).value_or (0);

    const auto rowCount = meta->hasAttribute (rowCountKey) ? meta->getStringAttribute (rowCountKey).getLargeIntValue() : -1;

    disk->writtenSyncIso = lastSyncIso;
    disk->writtenPopularTime = lastPopularSyncTime;
    disk->writtenRowCount = rowCount;
    return { true, lastSyncIso.isNotEmpty() ? rowCount : -1, lastSyncIso.isNotEmpty() };
}

void CommunityCatalogStore::loadRows (StoredMeta meta)
{
    // Queued first, so every merge a sync brings applies to the loaded rows.
    mergeThen ([meta] (Disk& d)
    {
        // Temporaries of the two files by the names earlier versions gave them, beside the files
        // this thread reads anyway.
        CatalogFiles::removeStaleTemporaries (d.catalogFile);
        CatalogFiles::removeStaleTemporaries (d.metaFile);

        MergeOutcome outcome;

        if (! meta.usable)
            return outcome;

        // The file's text and the reading's working set are transient.
        HeapTrim::noteTransient ((size_t) juce::jmax ((juce::int64) 0, d.catalogFile.getSize()));
        auto rows = CatalogFiles::readCatalogRows (d.catalogFile, shouldStop);

        if (shouldStop())
            return outcome;

        // A sync was recorded, yet its rows are missing, unreadable or not the ones recorded:
        // set the file aside and rebuild from a full listing; deltas alone would never bring
        // the lost rows back.
        // (No file is no damage where none was recorded: a sync of an empty catalog writes none.)
        const bool unreadable = ! rows.has_value() && d.catalogFile.exists();
        const auto rowsFound = rows.has_value() ? (juce::int64) rows->size() : 0;

        if (meta.synced && (unreadable || (meta.rowCount >= 0 && rowsFound != meta.rowCount)))
        {
            if (d.catalogFile.existsAsFile())
                d.catalogFile.moveFileTo (d.catalogFile.getSiblingFile (d.catalogFile.getFileName() + setAsideSuffix));

            d.rebuilding = true;
            d.writtenRowCount = -1;
            outcome.catalogSetAside = true;
            return outcome;
        }

        if (rows.has_value() && ! rows->empty())
        {
            d.rows = CatalogRowSet (std::move (*rows));
            outcome.changedRows = d.rows.share();
        }

        return outcome;
    },
    [this] (const MergeOutcome& outcome)
    {
        loaded = true;

        if (outcome.catalogSetAside)
        {
            repairNotice = repairNoticeText;
            startOverCold();
        }
    });
}

void CommunityCatalogStore::startOverCold()
{
    lastSyncIso.clear();
    lastSyncTime = 0;

    // A chain under way (a delta begun before the rows were read) ends first, then this.
    if (syncInFlight.load())
        coldSyncOwed = true;
    else
        dispatchSync();
}

void CommunityCatalogStore::mergeThen (Merge merge, std::function<void (const MergeOutcome&)> then)
{
    thread.post ([d = disk, merge = std::make_shared<Merge> (std::move (merge)), then = std::move (then),
                    token = std::weak_ptr<char> (lifetime), this]() mutable
    {
        auto outcome = (*merge) (*d);

        // The listing goes with the merge; the heap it leaves goes back to the system (see
        // HeapTrim) once it is freed, not at the next large reply.
        merge.reset();
        HeapTrim::releaseIfNoted();

        // Left behind by a quitting store: nobody takes the outcome.
        if (shouldStop())
            return;

        juce::MessageManager::callAsync ([token, outcome = std::move (outcome), then, this]
        {
            if (! isAlive (token))
                return;

            takeOver (outcome);

            if (isAlive (token) && then)
                then (outcome);
        });
    });
}

void CommunityCatalogStore::takeOver (const MergeOutcome& outcome)
{
    saveFailure = outcome.saveProblem.isEmpty() ? juce::String()
                                                : juce::String (saveFailurePrefix) + outcome.saveProblem;

    if (outcome.changedRows == nullptr)
        return;

    auto previous = std::exchange (items, outcome.changedRows);
    announceCatalogChanged();

    // The rows replaced are released on the store's thread: freeing a large catalogue row by
    // row would hold up the message thread, and its heap is handed back there afterwards.
    if (previous->size() >= largeCatalogRows)
        thread.post ([previous = std::move (previous)]() mutable
        {
            const bool lastHolder = previous.use_count() == 1;
            previous.reset();

            if (lastHolder)
                HeapTrim::release();
        });
}

//==============================================================================
bool CommunityCatalogStore::maybeSync (SyncReason reason)
{
    // The sync times are not known yet: the sync is owed until they are (the user's own ask
    // going first).
    if (! metaKnown)
    {
        if (! syncOwed.has_value() || *syncOwed != SyncReason::Requested)
            syncOwed = reason;
        return false;
    }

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

void CommunityCatalogStore::onDeltaListing (CommunityListResult&& result)
{
    if (result.error.isNotEmpty())
    {
        endChainWithError (result);
        return;
    }

    applySyncResult (std::move (result), false, [this] { maybeRefreshPopular(); });
}

void CommunityCatalogStore::maybeRefreshPopular()
{
    const auto sincePopular = now() - lastPopularSyncTime;

    if (lastPopularSyncTime != 0 && sincePopular >= 0 && sincePopular < popularRefreshIntervalMs)
    {
        endChain();
        return;
    }

    client.listPresets (listingQuery ("popular", popularLimit),
                        whileAlive (&CommunityCatalogStore::onRefreshedPopularListing));
}

void CommunityCatalogStore::onRefreshedPopularListing (CommunityListResult&& result)
{
    // A failed popular listing is no reason to report the whole sync as failed.
    if (result.error.isNotEmpty())
    {
        endChain();
        return;
    }

    // An empty or unchanged listing still stores its time.
    lastPopularSyncTime = now();
    mergeActivePresets (std::move (result.presets), [this] { endChain(); });
}

void CommunityCatalogStore::dispatchColdSync()
{
    client.listPresets (listingQuery ("popular", popularLimit),
                        whileAlive (&CommunityCatalogStore::onColdPopularListing));
}

void CommunityCatalogStore::onColdPopularListing (CommunityListResult&& result)
{
    const auto listEverything = [this]
    {
        client.paginatedListPresets (listingQuery ("newest", listingPageSize),
                                     whileAlive (&CommunityCatalogStore::onFullListing));
    };

    // The popular rows are shown while the full listing is still on its way.
    if (result.error.isNotEmpty())
    {
        listEverything();
        return;
    }

    lastPopularSyncTime = now();
    mergeActivePresets (std::move (result.presets), listEverything);
}

void CommunityCatalogStore::onFullListing (CommunityListResult&& result)
{
    if (result.error.isNotEmpty())
    {
        endChainWithError (result);
        return;
    }

    // Every row the service lists: a cached row it does not name is gone.
    applySyncResult (std::move (result), true, [this] { endChain(); });
}

void CommunityCatalogStore::endChainWithError (const CommunityListResult& result)
{
    // Rows and sync times stay as they were, so a later sync picks up where this one failed;
    // one owed a cold start begins cold.
    syncInFlight = false;
    coldSyncOwed = false;
    lastSyncFailure = describeFailure (result.errorKind, result.httpStatus, result.error);
    setSyncState (result.errorKind == communityErrorNetwork ? SyncState::Offline : SyncState::Error);
}

void CommunityCatalogStore::endChain()
{
    syncInFlight = false;
    lastSyncFailure.clear();
    setSyncState (SyncState::Idle);

    if (std::exchange (coldSyncOwed, false))
        startOverCold();
}

//==============================================================================
void CommunityCatalogStore::applySyncResult (CommunityListResult listing, bool complete, std::function<void()> then)
{
    // Held shared: the job is copied on its way to the store's thread, the listing never.
    mergeThen ([presets = std::make_shared<const std::vector<CommunityPreset>> (std::move (listing.presets)),
                listedAsOf = std::move (listing.listedAsOf), complete,
                current = lastSyncIso, popular = lastPopularSyncTime] (Disk& d) mutable
    {
        HeapTrim::noteTransient (presets->size() * HeapTrim::bytesPerListedRow);
        MergeOutcome outcome;
        auto newestListed = current;
        const bool changed = d.rows.applySyncListing (*presets, newestListed, complete);

        // The next delta starts where this listing's last walk began: what changed after that
        // moment may have slipped past its pages. A listing that says nothing of its start
        // (a single page) started at its newest row.
        outcome.newest = listedAsOf.isEmpty() ? newestListed
                       : CatalogRows::isLaterUpdate (listedAsOf, current) ? listedAsOf : current;
        if (complete)
            d.rebuilding = false;

        outcome.saveProblem = d.save (changed, outcome.newest, popular);

        if (changed)
            outcome.changedRows = d.rows.share();

        return outcome;
    },
    [this, complete, then = std::move (then)] (const MergeOutcome& outcome)
    {
        if (! coldSyncOwed)
        {
            lastSyncIso = outcome.newest;
            lastSyncTime = now();
        }

        if (complete && ! coldSyncOwed)
            repairNotice.clear();

        then();
    });
}

void CommunityCatalogStore::mergeActivePresets (std::vector<CommunityPreset> presets, std::function<void()> then)
{
    mergeThen ([presets = std::make_shared<const std::vector<CommunityPreset>> (std::move (presets)),
                syncIso = lastSyncIso, popular = lastPopularSyncTime] (Disk& d)
    {
        HeapTrim::noteTransient (presets->size() * HeapTrim::bytesPerListedRow);
        MergeOutcome outcome;
        const bool changed = d.rows.mergeActive (*presets);
        outcome.saveProblem = d.save (changed, syncIso, popular);

        if (changed)
            outcome.changedRows = d.rows.share();

        return outcome;
    },
    [then = std::move (then)] (const MergeOutcome&)
    {
        if (then)
            then();
    });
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
    // Its merge would be saved before the stored rows were loaded over it.
    if ((text.isEmpty() && tags.isEmpty()) || ! metaKnown)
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

void CommunityCatalogStore::onSearchFallbackListing (CommunityListResult&& result)
{
    // A failed fallback is not worth a message: the browser already shows its empty result.
    if (result.error.isEmpty())
        mergeActivePresets (std::move (result.presets), {});
}

} // namespace Service
