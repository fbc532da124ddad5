#pragma once

#include "service/LeavableThread.h"
#include "service/SerialJobThread.h"
#include "service/community/CommunityResults.h"
#include "service/library/BrowserItem.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Service
{

class HalvoCommunityClient;

/**
    The local copy of the community catalog: every active community preset as one remote
    BrowserItem row, kept in memory and in two XML files ("community-catalog.xml" and
    "community-catalog.meta.xml") in the user's settings folder.

    The browser's online mode searches these rows locally and only asks the store to bring
    itself up to date (maybeSync). A sync is a chain of listing requests through the community
    client: a cold sync lists the popular presets and then every page of the newest; a delta
    sync lists what changed since the newest update time seen, and once a day the popular
    presets again.

    The rows are read, merged and written on the store's own thread, so a catalog of hundreds of
    thousands of rows never holds up the message thread: a merge that changed rows is saved
    there and then handed over (with onCatalogChanged); one that changed nothing writes nothing
    and announces nothing. The rows loaded at start arrive the same way.

    Message thread only (its thread is private). Results of requests still under way when the
    store is destroyed are dropped.
*/
class CommunityCatalogStore
{
public:
    enum class SyncState : juce::uint8
    {
        Idle = 0,
        Syncing = 1,
        Error = 2,    // the service answered with an error or an unusable reply
        Offline = 3   // the service could not be reached
    };

    /** Why a sync is asked for; selects its throttle. */
    enum class SyncReason : juce::uint8
    {
        Opened = 0,        // the browser entered online mode
        QueryChanged = 1,  // search text or a tag filter changed
        NoResults = 2,     // an online query with empty text and no tags found nothing
        Requested = 3      // the user pressed retry, or an upload finished
    };

    static constexpr int schemaVersion = 4;
    static constexpr const char* catalogFileName = "community-catalog.xml";
    static constexpr const char* metaFileName = "community-catalog.meta.xml";

    static constexpr juce::int64 queryChangedIntervalMs = 300000;
    static constexpr juce::int64 noResultsIntervalMs = 30000;
    static constexpr juce::int64 popularRefreshIntervalMs = 86400000;
    static constexpr juce::int64 searchFallbackIntervalMs = 5000;

    static constexpr const char* saveFailurePrefix = "Couldn't save the community catalogue: ";
    static constexpr const char* repairNoticeText = "The saved community catalogue was damaged: it was set aside "
                                                    "and is being downloaded again";
    /** How long the store waits, when it goes (unless the app is quitting: see the destructor),
        for a last write of rows that failed before. */
    static constexpr int quitSaveTimeoutMs = 3000;
    /** Only a catalogue up to this size gets that last write (a few milliseconds); a larger one
        would hold up closing, and nothing is lost without it: the meta file stays behind the
        rows on disk, so the next session's sync lists the missing changes again. */
    static constexpr size_t quitSaveMaxRows = 20000;

    /** Replaced rows of a catalogue this large are released on the store's thread. */
    static constexpr size_t largeCatalogRows = 20000;

    static constexpr int popularLimit = 500;
    static constexpr int listingPageSize = 1000;
    static constexpr int searchFallbackLimit = 100;

    /** Wall-clock milliseconds since 1970. */
    using WallClock = std::function<juce::int64()>;

    struct Options
    {
        juce::File folder;     // empty: the user settings folder of AppDataPaths
        WallClock wallClock;   // empty: juce::Time::currentTimeMillis
        /** Where community downloads are written; empty: the downloads folder of each preset
            kind (AppDataPaths). */
        juce::Array<juce::File> downloadFolders;
        /** Where presets are saved, in sub-folders too; empty: the user preset folder of each
            kind (AppDataPaths). A scan folder the user added is swept only where a write of ours
            went (TemporaryFiles::noteWriteInto). */
        juce::Array<juce::File> presetFolders;
    };

    /** Begins reading the sync times (the meta file, on a thread of its own), then loads the
        rows; a sync asked for before the times are known waits for them. Starts clearing, on a thread
        nothing waits for, what writes cut short by an exit or a crash left: the temporary files
        whose writer has gone of the catalogue and the settings beside it, of downloads and of
        presets (TemporaryFiles::sweepInBackground). The client must outlive the store. */
    explicit CommunityCatalogStore (HalvoCommunityClient& client);
    CommunityCatalogStore (HalvoCommunityClient& client, Options options);
    ~CommunityCatalogStore();

    CommunityCatalogStore (const CommunityCatalogStore&) = delete;
    CommunityCatalogStore& operator= (const CommunityCatalogStore&) = delete;

    /** Called after the rows changed and were saved. */
    std::function<void()> onCatalogChanged;
    /** Called when the sync state changes. */
    std::function<void (SyncState)> onSyncStateChanged;

    /** Starts a sync chain when one is due for this reason; true when it started one. */
    bool maybeSync (SyncReason reason);

    /** Asks the service once for presets matching a query that the cached rows could not answer,
        at most once per 5 seconds for the same text and tags, and merges the active ones. True
        when a request was sent. Independent of the sync chain. */
    bool requestSearchFallback (const juce::String& text, const juce::StringArray& tags);

    /** The cached rows in merge order (never sorted here); empty until the rows are loaded. */
    const std::vector<BrowserItem>& getItems() const noexcept   { return *items; }
    /** The same rows as a shared immutable list, which other threads may read. */
    std::shared_ptr<const std::vector<BrowserItem>> shareItems() const noexcept { return items; }
    /** True once the rows of the cache file have arrived. */
    bool isLoaded() const noexcept                               { return loaded; }

    SyncState getSyncState() const noexcept                      { return syncState; }
    /** Why the last sync failed, in the words a user reads (empty after a sync that worked). */
    const juce::String& getLastSyncFailure() const noexcept      { return lastSyncFailure; }
    /** "Couldn't save the community catalogue: " and why, while the rows in memory are not on
        disk (they are written again at every sync and when the store goes); empty otherwise. */
    const juce::String& getSaveFailure() const noexcept          { return saveFailure; }
    /** Set while a damaged catalog file is rebuilt by a full listing (repairNoticeText); empty
        otherwise. */
    const juce::String& getRepairNotice() const noexcept         { return repairNotice; }
    bool isSyncInFlight() const noexcept                         { return syncInFlight.load(); }
    const juce::String& getLastSyncIso() const noexcept          { return lastSyncIso; }
    juce::int64 getLastSyncTime() const noexcept                 { return lastSyncTime; }
    juce::int64 getLastPopularSyncTime() const noexcept          { return lastPopularSyncTime; }

    juce::File getCatalogFile() const                            { return folder.getChildFile (catalogFileName); }
    juce::File getMetaFile() const                               { return folder.getChildFile (metaFileName); }

private:
    struct Disk;
    /** What a merge on the store's thread hands back: the rows when they changed. */
    struct MergeOutcome
    {
        std::shared_ptr<const std::vector<BrowserItem>> changedRows;
        juce::String newest;
        juce::String saveProblem;   // why the files could not be written; empty when they were
        bool catalogSetAside = false;  // the loaded catalog file was damaged and moved away
    };
    /** What the meta file says of the catalog file. */
    struct StoredMeta
    {
        bool usable = true;           // false: another layout, the rows are not read
        juce::int64 rowCount = -1;    // the rows the catalog file held when written; -1 unknown
        bool synced = false;          // a sync time was recorded
    };
    using Merge = std::function<MergeOutcome (Disk&)>;

    HalvoCommunityClient& client;
    std::shared_ptr<const std::vector<BrowserItem>> items = std::make_shared<const std::vector<BrowserItem>>();
    bool loaded = false;
    juce::String lastSyncIso;
    juce::int64 lastSyncTime = 0;
    juce::int64 lastPopularSyncTime = 0;
    std::atomic<bool> syncInFlight { false };
    SyncState syncState = SyncState::Idle;
    juce::String lastSyncFailure;
    juce::String saveFailure;
    juce::String repairNotice;
    bool coldSyncOwed = false;
    bool metaKnown = false;                  // the meta file's read has ended
    std::optional<SyncReason> syncOwed;      // asked for before that
    juce::File folder;
    juce::Array<juce::File> downloadFolders;
    juce::Array<juce::File> presetFolders;
    std::unordered_map<std::string, juce::int64> searchFallbackTimes;
    WallClock wallClock;
    std::shared_ptr<Disk> disk;
    SerialJobThread thread;
    /** Clears what writes cut short left; never waited for. */
    LeavableThread sweepThread;

    /** Request callbacks hold a weak reference to this: once the store is gone they do nothing. */
    std::shared_ptr<char> lifetime = std::make_shared<char> (0);

    juce::int64 now() const;
    std::function<void (CommunityListResult&&)> whileAlive (void (CommunityCatalogStore::*handler) (CommunityListResult&&));
    static bool isAlive (const std::weak_ptr<char>& token)  { return ! token.expired(); }

    void sweepLeftBehindTemporaries();
    void readMetaThenLoadRows();
    void metaRead();
    StoredMeta readMeta (const juce::String& text);
    void loadRows (StoredMeta meta);
    /** Forgets the sync times and starts a cold sync, after the chain under way when one is. */
    void startOverCold();
    /** Runs the merge on the store's thread, saves what changed, then on the message thread
        takes over the rows, announces a change and calls `then`. */
    void mergeThen (Merge merge, std::function<void (const MergeOutcome&)> then);
    void takeOver (const MergeOutcome& outcome);

    void dispatchSync();
    void dispatchDeltaSync();
    void dispatchColdSync();
    void maybeRefreshPopular();

    void onDeltaListing (CommunityListResult&& result);
    void onRefreshedPopularListing (CommunityListResult&& result);
    void onColdPopularListing (CommunityListResult&& result);
    void onFullListing (CommunityListResult&& result);
    void onSearchFallbackListing (CommunityListResult&& result);

    void endChainWithError (const CommunityListResult& result);
    void endChain();
    void applySyncResult (CommunityListResult listing, bool complete, std::function<void()> then);
    void mergeActivePresets (std::vector<CommunityPreset> presets, std::function<void()> then);
    void setSyncState (SyncState newState);
    void announceCatalogChanged();
};

} // namespace Service
