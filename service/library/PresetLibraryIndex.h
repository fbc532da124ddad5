#pragma once

#include "service/BrowserMetadata.h"
#include "service/library/BrowserItem.h"
#include "service/library/BrowserQuery.h"
#include "service/PresetManager.h"
#include "service/library/PresetMetadataCache.h"
#include "service/UserFolderWork.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <mutex>

#include <functional>
#include <optional>
#include <memory>
#include <set>
#include <vector>

namespace Service
{

/**
    The in-memory list of every local preset that the preset browsers show: the plug-in presets of
    one preset manager and the transfer-function presets of the other, one BrowserItem row per file.
    It also answers the browser's read operations over those rows: filtered and sorted queries, tag
    counts and the folder tree. Queries work on copies; the rows themselves change only through
    rescan and reindexFile.

    The index never watches the folders. Message thread only; no lock.
*/
class PresetLibraryIndex
{
public:
    using MetadataProvider = std::function<BrowserMetadata (const juce::File&)>;

    struct TagCount
    {
        juce::String tag;
        juce::int32 count = 0;
    };

    struct FolderNode
    {
        /** The folder's own name; for a root, the library name. */
        juce::String name;
        /** The folder label ("" for a root), as rows carry it and folder filters take it. */
        juce::String path;
        PresetType presetType = PresetType::Other;
        /** Matching rows in this folder and all folders below it. */
        juce::int32 count = 0;
        /** Sorted by name, ignoring case. */
        std::vector<FolderNode> children;
        /** The extra scan folder the node lies in (empty elsewhere): two scan folders of one
            name are two nodes, each with its own folder. */
        juce::File scanFolder;
    };

    struct FolderTree
    {
        /** At most two: the plug-in library first, then the transfer-function library. */
        std::vector<FolderNode> roots;
        /** Rows matching the query without its folder filter. */
        juce::int32 total = 0;
    };

    /** Either manager may be null (it contributes no rows); a missing provider gives every file
        default metadata. Nothing is scanned until the first rescan. */
    PresetLibraryIndex (PresetManager* pluginPresets, PresetManager* transferFunctions,
                        MetadataProvider metadataProvider, juce::String pluginLibraryName,
                        juce::String transferFunctionLibraryName);

    /** Rescans both managers and rebuilds every row, sorted by name. A file whose path, size and
        times are unchanged since the last scan is not read again. Nothing here waits for a
        folder or a file: the managers list what their walks have found so far, and the files
        not read yet are read each on its own, off the message thread (UserFolderWork's reads of
        single files), listed by their names meanwhile (BrowserItem::detailsPending); as reads land the rows are built
        again and onRowsChanged tells. */
    void rescan();

    /** Builds the rows again from the managers' lists as they stand (a folder answered), reading
        only files not read yet. */
    void refreshRows();

    /** Called on the message thread when reads of files' details landed and the rows were built
        again. */
    std::function<void()> onRowsChanged;

    /** A file whose read has taken long enough to count as not answering (its folder's other
        files wait behind it); an empty File when none. */
    juce::File getUnansweredFile() const;

    /** Brings one file's row up to date after it was saved, edited, downloaded or deleted: replaced
        in place, removed when the file is gone or hidden, or appended with the list re-sorted. */
    void reindexFile (const juce::File& file);

    /** reindexFile for a file that may lie on a share that stopped answering: the file is looked
        at and read off the message thread, and its row brought up to date once that answered,
        when `landed` runs (on the message thread, only while this index exists). */
    void reindexFileThen (const juce::File& file, std::function<void()> landed);

    /** Takes the row of a file known to be gone (a delete that went) out, asking the disk nothing. */
    void dropFile (const juce::File& file);

    const std::vector<BrowserItem>& items() const noexcept { return rows; }
    /** False until the first rescan built the rows. */
    bool hasScanned() const noexcept { return detailsRound != 0; }

    //==============================================================================
    /** Copies of the matching rows in the query's order. */
    std::vector<BrowserItem> query (const BrowserQuery& query) const;

    /** The same, replacing the destination's rows. Its storage is reused, so a browser that
        re-runs its query on every keystroke does not allocate a new large list each time. */
    void query (const BrowserQuery& query, std::vector<BrowserItem>& destination) const;

    /** The row filter; tokens are query.searchTokens(), passed in so a list is tokenised once. */
    static bool matches (const BrowserItem& row, const BrowserQuery& query, const juce::StringArray& tokens);

    /** True when a folder label lies in the folder itself or below it, ignoring case: "User/Bass"
        admits "User/Bass" and "User/Bass/Sub", not "User/Bassline". An empty folder admits all. */
    static bool isInFolder (const juce::String& label, const juce::String& folder);

    /** Sorts in place; rows of one name in an order by their paths. An order outside the five
        leaves the rows untouched. */
    static void sortItems (std::vector<BrowserItem>& rows, BrowserSortOrder order);

    /** Tag counts of the rows matching the query without its tag filter; every selected tag is
        present (0 when no row has it). Most frequent first, ties by tag ignoring case. */
    std::vector<TagCount> countTags (const BrowserQuery& query) const;

    /** Every folder holding a row that matches the query apart from its folder filter, with counts
        that include sub-folders. */
    FolderTree buildFolderTree (const BrowserQuery& query) const;

    //==============================================================================
    /** The tags the tag editors offer: 30 for every kind, 41 for plug-in presets. */
    static juce::StringArray getSoundCharacterTags (PresetType type);

    /** Name, author, description, tags and type tags joined with blanks, in lower case. */
    static juce::String buildSearchText (const BrowserItem& row);

    /** Splits comma-separated tag text: trimmed, empty pieces and exact repeats dropped. */
    static juce::StringArray parseTags (const juce::String& tagText);

    PresetManager* const pluginPresets;
    PresetManager* const transferFunctions;
    const juce::String pluginLibraryName;
    const juce::String transferFunctionLibraryName;

private:
    /** Puts the row of `file` as `metadata` (read already) says, or takes it out when the file is
        gone. */
    void placeRow (const juce::File& file, const std::optional<BrowserMetadata>& metadata);

    MetadataProvider metadataProvider;
    std::vector<BrowserItem> rows;
    PresetMetadataCache metadataCache;

    /** What rows are built from besides each file: kept rows are reused only while it is equal. */
    struct RowInputs
    {
        juce::ValueTree overrides;
        juce::Array<juce::File> pluginExtraFolders;
        juce::Array<juce::File> transferFunctionExtraFolders;
    };

    RowInputs lastRowInputs;

    /** Whether rows are still what the last rescan made of lastScanFileCount listed files. */
    bool rowsAreLastScans = false;
    size_t lastScanFileCount = 0;

    struct ListedFile
    {
        const PresetManager::PresetEntry* entry;
        PresetType type;
        const BrowserItem* kept; // the row kept for the unchanged file, if any
    };

    void listFiles (PresetManager* manager, PresetType type, std::vector<ListedFile>& listed);

    PresetManager* managerFor (PresetType type) const;
    /** `read`: the metadata is what a read of the file found, not a stand-in until it lands. */
    BrowserItem makeItem (const juce::File& file, PresetType type, bool isFactory, const juce::ValueTree& overrides,
                          BrowserMetadata metadata, bool read);
    void rebuildRows();
    void readDetails (const std::vector<ListedFile>& listed);
    juce::File rootFolderOf (const juce::File& file, PresetType type, bool isFactory) const;

    /** What a read of one file found, off the message thread. */
    struct DetailsRead
    {
        juce::File file;
        FileStamp stamp;
        BrowserMetadata metadata;
        juce::int64 createdAtMs = 0;
    };

    /** Reads that have landed, until the rows take them: UserFolderWork keeps what work found for
        a bounded number of keys only, and a library of thousands of files would lose reads to it
        (and read those files again) before the rows are built again. */
    struct LandedDetails
    {
        std::mutex lock;
        std::vector<DetailsRead> reads; // under the lock
    };
    const std::shared_ptr<LandedDetails> landedDetails = std::make_shared<LandedDetails>();
    void takeLandedDetails();

    juce::uint64 detailsRound = 0;
    std::set<juce::String> awaitedDetails; // reads under way that tell when they land
    bool rowsChangePending = false;   // a read landed; the rows are built again once for all that did
    UserFolderWork::User readsUser;
    /** Late answers hold it weakly: once the index is gone they do nothing. */
    std::shared_ptr<char> lifetime = std::make_shared<char> (0);
    std::function<void()> whenOverridesRead();
    void applyFactoryOverride (BrowserItem& row, BrowserMetadata& metadata, const juce::File& file,
                               const PresetManager& manager, const juce::ValueTree& overrides);
    static juce::String folderPathFor (const juce::File& file, const juce::File& root, bool isFactory, bool isCustomFolder);
    static bool isHiddenFactoryRow (const BrowserItem& row, const juce::ValueTree& overrides);

    JUCE_DECLARE_NON_COPYABLE (PresetLibraryIndex)
};

} // namespace Service
