#pragma once

#include "service/BrowserMetadata.h"
#include "service/FactoryOverrideStore.h"
#include "service/PresetLoadFailure.h"
#include "service/SettingsWriter.h"
#include "service/community/CommunityResults.h"
#include "service/community/catalog/CommunityCatalogStore.h"
#include "service/library/BrowserItem.h"
#include "service/library/BrowserQuery.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Service
{

class PresetLibraryIndex;
class PresetManager;
class HalvoCommunityClient;
class CommunityBrowserSource;

/**
    The model behind one preset browser: the current query, the rows it yields, the selected row,
    and what the user does to that row (load, edit its metadata, delete, select a given file, add
    or drop a scan folder). Every change is reported through the observer callables, which the
    browser panel and the editor install; the controller never touches a component.

    Observers fire in this order: a new result list fires onResultsChanged, then
    onSelectionChanged when the selected index moved; loading a plug-in preset fires
    onLoadPresetFile, then onItemLoaded. Observers that are not set are skipped.

    In online mode the rows are the community catalogue's (remote rows from the catalogue cache,
    filtered and sorted like local ones); the selected remote row can be previewed or downloaded,
    and a local user row published. Replies of the community client arrive as posted calls and
    are dropped once the controller is gone.

    Message thread only; no lock. The index and managers are shared and outlive the controller.
*/
class PresetBrowserController
{
public:
    enum class Kind : juce::int32
    {
        PluginPresets = 0,
        TransferFunctions = 1
    };

    /** Moves a file to the platform's trash; false when there is none or the move failed. */
    using TrashFunction = std::function<bool (const juce::File&)>;
    /** Whether a trash would take a file, asked before the user is: false means deleting it is
        for good. May wait on the file's volume: asked off the message thread. */
    using TrashProbe = std::function<bool (const juce::File&)>;

    /** What a user preset's delete does when no trash takes the file. */
    enum class WithoutTrash
    {
        DeleteForGood, // the user was told it would be
        Keep           // the user was told it goes to the trash
    };

    PresetBrowserController (PresetLibraryIndex* libraryIndex, PresetManager* pluginPresets,
                             PresetManager* transferFunctions, Kind kind);
    /** A quitting app leaves the result rows to the process's exit (AppQuit). */
    ~PresetBrowserController();

    //==============================================================================
    /** The browser should be shown. */
    std::function<void()> onOpenRequested;
    /** The browser should be closed; fired by whoever closes it, never by the controller. */
    std::function<void()> onCloseRequested;
    std::function<void (bool)> onOnlineLoadingChanged;
    std::function<void (const juce::String&)> onOnlineError;
    /** The catalogue's sync state, forwarded by the owner; never fired by the controller. */
    std::function<void (CommunityCatalogStore::SyncState)> onSyncStateChanged;
    /** Kind 0: load this plug-in preset file; false when it could not be loaded (what played
        still plays). */
    std::function<bool (const juce::File&)> onLoadPresetFile;
    /** Kind 1: load this transfer-function file into the selected lane; false when it could not
        be loaded (the lane keeps its curve). */
    std::function<bool (const juce::File&)> onLoadTransferFunctionFile;
    std::function<void (const juce::MemoryBlock&, const BrowserItem&)> onPreviewData;
    /** This file became the current preset; fired by the browser panel after a download, and
        after a delete took the current preset's file away (the file then no longer exists). */
    std::function<void (const juce::File&, const BrowserItem&)> onCurrentFileChanged;
    /** Kind 0: a row was loaded. */
    std::function<void (const BrowserItem&)> onItemLoaded;
    std::function<void()> onResultsChanged;
    std::function<void()> onSelectionChanged;
    /** A delete of a user preset that had not answered when it was asked (deleteSelected) landed
        (`problem` empty) or failed (`problem` says what and why). */
    std::function<void (const juce::File&, const juce::String& problem)> onDeleteAnswered;
    /** A settings write a change here handed over (a factory preset hidden or its details
        edited, a scan folder added or removed) was refused: `problem` says what and why. The
        change stays for this session. */
    std::function<void (const juce::String& problem)> onSettingsWriteRefused;

    PresetLibraryIndex* const libraryIndex;
    PresetManager* const pluginPresets;
    PresetManager* const transferFunctions;
    const Kind kind;

    /** The browser is shown: set by open, cleared by whoever closes the browser. */
    bool isOpen = false;

    /** The community side, set by the owner; unused while the browser shows local rows. */
    HalvoCommunityClient* client = nullptr;
    CommunityBrowserSource* onlineSource = nullptr;
    CommunityCatalogStore* catalog = nullptr;

    /** Where deleted user presets go; the desktop's trash by default. Tests replace it. Called
        off the message thread (the file may lie on a share that does not answer). */
    TrashFunction moveToTrash;
    /** Asks the desktop's trash by default; tests replace it with moveToTrash. */
    TrashProbe canMoveToTrash;

    //==============================================================================
    /** Rescans the library, resets the query to this kind's defaults but for the sort order and
        the selected tags last chosen, lists the rows and asks for the browser to be shown. */
    void open();

    void setSearchText (const juce::String& text);
    /** Removes a selected tag (ignoring case) or appends it. */
    void toggleTag (const juce::String& tag);
    bool isTagSelected (const juce::String& tag) const;
    /** A folder label and the library it belongs to; Other with an empty folder shows everything.
        A folder of an extra scan folder names that scan folder too (others may share its name). */
    void setFolderFilter (PresetType library, const juce::String& folder, const juce::File& scanFolder = {});
    void setSortOrder (BrowserSortOrder order);
    /** Empties text, tags and folder, shows both libraries and sorts A-Z; the kind filter stays. */
    void clearFilters();

    /** An index outside the results selects nothing. */
    void setSelectedIndex (int index);
    /** The selected row, or null; valid until the results change. */
    const BrowserItem* getSelectedItem() const;

    /** Hands the selected local row to the load observer of this kind; false without a selection,
        for a remote row, without that observer, or when the load was refused: the refused row
        then stays selected (the row the user pressed) and onItemLoaded does not fire. */
    bool loadSelected();

    /** Selects the row and loads it. A row whose file is refused is passed for the next one in
        `direction` (+1 or -1), wrapping at the ends when asked, until a row loads or every row
        was tried, so that a run of damaged files never holds the keys; true when a row loaded.
        When rows were passed and none loaded, the row of the preset that plays is selected
        again (none when it is not listed). */
    bool selectAndLoad (int index, int direction, bool wrap = false);

    /** When a folder of either preset kind had an entry added, removed or renamed since the last
        scan: rescans the library and lists the rows again, keeping the selected file. Cheap
        otherwise (a stat per folder, off the message thread: a change found later reaches the
        rows through the managers' and the library's answers and refreshRows). */
    void followDisk();

    /** Lists the library's rows again, keeping the selected file (they changed as a folder or a
        read answered); with none selected, the plug-in browser selects the preset that plays once
        it is listed. */
    void refreshRows();

    // The changes below that write a file give, when the write failed, what could not be done
    // and why in `problem` ("Couldn't add the folder "Kits": the disk is full"); the file on disk
    // then stays as it was and so does the library shown.

    /** Edits the selected row's name, description, tags (comma-separated) and author: a user
        preset is rewritten in place, a factory preset gets display overrides (no author). A
        failure is worded with what the user asked: "Couldn't save the changes to "B.plvpreset"",
        or, given `asked` ("publish"), "Couldn't publish B". */
    bool saveSelectedMetadata (const BrowserMetadata& metadata, juce::String* problem = nullptr, const juce::String& asked = {});

    /** What a save of a row's details came to. */
    struct MetadataSaveOutcome
    {
        bool saved = false;
        /** What stands at the path when it is no preset (nothing was written then). */
        std::optional<PresetLoadFailure> refusal;
        /** What could not be done and why, when the write failed. */
        juce::String problem;
    };
    using MetadataSaveCallback = std::function<void (const MetadataSaveOutcome&)>;

    /** saveSelectedMetadata for a row whose file may lie on a share that stopped answering: a
        user preset's file is looked at and rewritten off the message thread, and `done` runs on
        the message thread once that answered (only while this exists); true when it ran before
        this returned. A save asked while one of the same file is under way waits for it and goes
        on after it; a later one takes its place (its `done` never runs): one write to a file at a
        time, the last one asked landing last. A factory preset's details are shown at once and
        written to its overrides in the background (the settings folder may not answer); `done`
        runs once that write ended, and a refused one is forgotten again. */
    bool saveSelectedMetadataThen (const BrowserMetadata& metadata, const juce::String& asked, MetadataSaveCallback done);

    /** True while a save of the file's details has not answered. */
    bool isSavingMetadata (const juce::File& file) const;

    /** The folder a save of the row's details writes in: the settings folder for a factory
        preset (its overrides), else folderOf. */
    juce::File folderSavedTo (const BrowserItem& row) const;

    /** The folder a row's file lies in as the browser walks it: its scan folder, else its
        kind's user folder. */
    juce::File folderOf (const BrowserItem& row) const;

    /** Why the row's file cannot be loaded as a preset, as this browser knows it: what stands at
        the path (one stat, remembered as a refusal), a load of it this browser refused, or what
        the library read of it.
        None for a file that reads as a preset and for remote rows: only those may be edited or
        published. */
    std::optional<PresetLoadFailure> refusalOf (const BrowserItem& row) const;
    /** The same without the stat: a refused load and what the library read. */
    std::optional<PresetLoadFailure> knownRefusalOf (const BrowserItem& row) const;

    /** A user preset goes to the trash (deleted outright when there is none, unless told to keep
        it then); a factory preset is hidden and its file left alone. A refusal (a read-only
        folder, a trash that did not take a file said to go there) leaves the reason in `problem`.
        The user preset's file is moved off the message thread: when that has not answered at
        once, this returns false with no problem, the row stays listed meanwhile (isDeleting), and
        onDeleteAnswered tells how it ended. */
    bool deleteSelected (juce::String* problem = nullptr, WithoutTrash withoutTrash = WithoutTrash::DeleteForGood);

    /** True while a delete of the file has not answered. */
    bool isDeleting (const juce::File& file) const;

    /** Selects a file, clearing the filters when they hide it; false when it is not in the
        library. */
    bool selectFile (const juce::File& file);

    /** selectFile for a file just written, which may lie on a share that stopped answering: the
        file is looked at and its row read off the message thread, and selected once that
        answered; `done` runs then, on the message thread, only while this exists, with whether
        the file's row was selected. */
    void selectFileThen (const juce::File& file, std::function<void (bool)> done = {});

    /** Index of the file in the results (paths compared ignoring case), -1 when absent. */
    int indexOfFile (const juce::File& file) const;

    /** Adds a scan folder of a kind: remembered for later sessions and scanned at once. False
        for a path that is not a folder or cannot be stored. */
    bool addScanFolder (PresetType type, const juce::File& folder, juce::String* problem = nullptr);

    /** Drops exactly this scan folder of a kind (other folders of the same name stay), then
        rescans. False when the stored list could not be written: the folder then stays. */
    bool removeScanFolder (PresetType type, const juce::File& folder, juce::String* problem = nullptr);

    /** Removes the overrides of one factory library (hidden presets come back, edited ones show
        their own metadata again) at once, then rescans; the file is written in the background
        after the changes asked before it, and a refused write is told by onSettingsWriteRefused. */
    bool restoreFactoryPresets (const juce::String& factoryFolderName);

    /** Rescans the library and re-runs the current query (after the factory overrides were
        restored, say); the selection is dropped and onSelectionChanged fires last. */
    void rescanLibrary();

    /** The scan folders of a kind, for choosing one to drop. */
    juce::Array<juce::File> getScanFolders (PresetType type) const;

    /** "The folder <name> does not answer" for the first folder whose walk has not answered in
        good time (it lies on a mount that does not answer), else "The file <name> does not
        answer" for a file whose read has not; empty when everything answered. The rows of the
        rest are listed meanwhile. */
    juce::String getFolderNotice() const;

    //==============================================================================
    // Online operations.

    using SlugCallback = std::function<void (const juce::String&)>;
    using UploadErrorCallback = std::function<void (int httpStatus, const juce::String& message)>;
    using FileCallback = std::function<void (const juce::File&)>;
    using MessageCallback = std::function<void (const juce::String&)>;
    using DoneCallback = std::function<void()>;

    /** What an upload's reply needs, copied when the request is sent. */
    struct UploadClosure
    {
        juce::File file;
        juce::String name, description;
        juce::StringArray tags;
        juce::String author;
        SlugCallback onSlug;
        UploadErrorCallback onError;
    };

    struct DownloadClosure
    {
        FileCallback onDone;
        MessageCallback onError;
    };

    struct PreviewClosure
    {
        PresetBrowserController* controller = nullptr;
        juce::uint64 number = 0;
        BrowserItem row;
        DoneCallback onDone;
        MessageCallback onError;
    };

    /** Switches between the local library and the community catalogue. Entering empties the
        list, drops the folder filter, sorts by downloads, asks the catalogue to sync and lists
        the cached rows at once (so the catalogue is browsable offline too): in the same call
        when they were prepared while local, else through a fetch; leaving
        drops any fetch under way, restores A-Z when the order was "Most Downloaded", and selects
        the local copy of the remote row that was selected, when there is one. */
    void setOnlineMode (bool online);

    /** Fetches the catalogue rows for the current query (the owner calls it when the catalogue
        changed). */
    void refreshOnlineResults();

    /** While local: has the source work out, off the message thread, the rows going online would
        list, so that entering shows them at once. Every local query calls it; the owner calls it
        when the catalogue changed. */
    void prepareOnlineResults();

    /** Publishes the selected local user preset. On success the slug is written into the file
        before onSlug runs. False, with no callable called, when there is no such row, its file
        is missing, or there is no client. */
    bool uploadSelected (SlugCallback onSlug, UploadErrorCallback onError);

    /** Downloads the selected remote row into the folder (the browser passes
        downloadFolderFor the row's type). False without a remote selection or a client. */
    bool downloadSelected (const juce::File& targetFolder, FileCallback onDone, MessageCallback onError);
    /** The same for a remote row, wherever the selection has moved since it was chosen. */
    bool download (const BrowserItem& remote, const juce::File& targetFolder, FileCallback onDone, MessageCallback onError);

    /** The local file downloaded (or published) earlier from the same community preset as the
        remote row, when the library lists one not known to be gone (the disk is not asked: the
        caller looks at it off the message thread); an empty File otherwise. */
    juce::File localCopyOf (const BrowserItem& remote) const;

    /** Fetches the selected remote row's bytes for onPreviewData. Only the latest preview's reply
        is handled. False without a remote selection or a client. */
    bool previewSelected (DoneCallback onDone, MessageCallback onError);

    /** Why previewed bytes of a kind cannot be a preset, or empty when they may be: the same
        size cap as a preset file and the format's own guarded parse. Previews failing it reach
        the error callback and never onPreviewData; downloads failing it write nothing. */
    static juce::String checkPreviewBytes (const juce::MemoryBlock& bytes, PresetType type);

    /** The "Downloads" sub-folder of the user preset folder of a kind. */
    juce::File downloadFolderFor (PresetType type) const;

    /** The message for a failed transfer: what happened (describeFailure: unreachable, too slow,
        the service's error, a damaged reply, a local failure), else the fallback ("Upload
        failed", ...) when nothing is known. */
    static juce::String failureMessage (int errorKind, int httpStatus, const juce::String& error, const juce::String& fallback);

    bool isOnlineLoading() const noexcept { return onlineLoading; }
    juce::uint64 getPreviewGeneration() const noexcept { return previewGeneration; }

    //==============================================================================
    const BrowserQuery& getQuery() const noexcept { return query; }
    const std::vector<BrowserItem>& getResults() const noexcept { return results; }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    bool isOnlineMode() const noexcept { return onlineMode; }

    /** The kind filter a browser of this kind starts with. */
    static BrowserTypeFilter defaultTypeFilter (Kind kind);

private:
    /** Selects the listed row of `file`, clearing the filters when they hide it. */
    bool selectListed (const juce::File& file);

    enum class RowLoad { loaded, refused, notAFile };
    RowLoad loadSelectedRow();
    RowLoad noteLoad (const juce::File& file, bool loaded);

    BrowserQuery query;
    std::vector<BrowserItem> results;
    /** Files whose load this browser refused, by path, with the reason it gave; forgotten when
        the file loads or the library is read again. */
    std::map<juce::String, PresetLoadFailure> mutable refusedLoads;
    int selectedIndex = -1;
    bool onlineMode = false;
    bool onlineLoading = false;
    juce::uint64 previewGeneration = 0;

    /** Reply callbacks hold a weak reference to this: once the controller is gone they do
        nothing. */
    std::shared_ptr<char> lifetime = std::make_shared<char> (0);

    /** Tells onSettingsWriteRefused on the message thread when the write fails. */
    SettingsWriter::Written tellRefusal (const juce::String& what, const juce::File& file);

    void requery();
    /** Empties the list and fills it with the catalogue's rows for the query (cached rows at
        once when there are any, else after a fetch). */
    void showOnlineRowsAfresh();
    /** Brings the list up to date after a filter change. */
    void refreshAfterFilterChange();
    /** Empties text, tags and folder, both libraries, A-Z; true when anything changed. */
    bool resetFilters();
    /** Clears the selection without an event; the caller fires onSelectionChanged later. */
    void dropSelectionSilently() { selectedIndex = -1; }
    PresetManager* managerFor (PresetType type) const;

    /** Each leaves the reason in words in `why` when the write failed. */
    bool saveFactoryMetadata (const BrowserItem& row, const BrowserMetadata& metadata, juce::String& why);
    /** saveSelectedMetadataThen for a factory row: its overrides kept at once and written by the
        settings writer; `done` runs once the write ended. */
    bool saveFactoryMetadataThen (const BrowserItem& row, const BrowserMetadata& metadata, const juce::String& asked,
                                  MetadataSaveCallback done);
    /** On the message thread once the write that carried save `number` ended. */
    void factoryMetadataSaveAnswered (const juce::File& file, const juce::String& key, const FactoryOverrideStore::Override& values,
                                      juce::uint64 number, const MetadataSaveOutcome& outcome);
    bool saveUserMetadata (const BrowserItem& row, const BrowserMetadata& metadata, juce::String& why);
    bool hideFactoryRow (const BrowserItem& row, juce::String& why);
    /** Off the message thread. */
    static bool removeUserFile (const juce::File& file, const TrashFunction& moveToTrash, WithoutTrash withoutTrash,
                                juce::String& why);
    /** What follows a delete that went: the row leaves the list, the managers forget the file. */
    void deleteLanded (const BrowserItem& row);
    /** Deletes under way, by path. */
    juce::StringArray deletesUnderWay;

    struct MetadataSave
    {
        BrowserItem row;
        BrowserMetadata metadata;
        juce::String asked;
        MetadataSaveCallback done;
    };
    void startMetadataSave (MetadataSave save);
    void metadataSaveAnswered (const MetadataSave& save, const MetadataSaveOutcome& outcome);
    /** Saves of rows' details under way, by path, with the one asked since, which goes next. */
    std::map<juce::String, std::optional<MetadataSave>> metadataSavesUnderWay;
    /** The last save of a factory row's details whose write has not ended, by path. */
    struct FactorySave
    {
        juce::uint64 number = 0;
        MetadataSaveCallback done;
    };
    std::map<juce::String, FactorySave> factorySavesUnderWay;

    void onOnlineResults (std::vector<BrowserItem> rows);
    void handleOnlineError (const juce::String& message);
    static void onUploadResult (const UploadClosure& closure, const CommunityUploadResult& result, bool controllerAlive);
    static void onDownloadResult (const DownloadClosure& closure, const CommunityDownloadResult& result);
    void onPreviewResult (const PreviewClosure& closure, const CommunityFetchResult& result);

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserController)
};

} // namespace Service
