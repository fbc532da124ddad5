#pragma once

#include "service/BrowserMetadata.h"
#include "service/library/BrowserItem.h"
#include "service/library/BrowserQuery.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace Service
{

class PresetLibraryIndex;
class PresetManager;
class HalvoCommunityClient;
class CommunityBrowserSource;
class CommunityCatalogStore;

/**
    The model behind one preset browser: the current query, the rows it yields, the selected row,
    and what the user does to that row (load, edit its metadata, delete, select a given file, add
    or drop a scan folder). Every change is reported through the observer callables, which the
    browser panel and the editor install; the controller never touches a component.

    Observers fire in this order: a new result list fires onResultsChanged, then
    onSelectionChanged when the selected index moved; loading a plug-in preset fires
    onLoadPresetFile, then onItemLoaded. Observers that are not set are skipped.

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

    PresetBrowserController (PresetLibraryIndex* libraryIndex, PresetManager* pluginPresets,
                             PresetManager* transferFunctions, Kind kind);

    //==============================================================================
    /** The browser should be shown. */
    std::function<void()> onOpenRequested;
    /** The browser should be closed; fired by whoever closes it, never by the controller. */
    std::function<void()> onCloseRequested;
    std::function<void (bool)> onOnlineLoadingChanged;
    std::function<void (const juce::String&)> onOnlineError;
    /** Kind 0: load this plug-in preset file. */
    std::function<void (const juce::File&)> onLoadPresetFile;
    /** Kind 1: load this transfer-function file into the selected lane. */
    std::function<void (const juce::File&)> onLoadTransferFunctionFile;
    std::function<void (const juce::MemoryBlock&, const BrowserItem&)> onPreviewData;
    /** This file became the current preset; fired by the browser panel after a download. */
    std::function<void (const juce::File&, const BrowserItem&)> onCurrentFileChanged;
    /** Kind 0: a row was loaded. */
    std::function<void (const BrowserItem&)> onItemLoaded;
    std::function<void()> onResultsChanged;
    std::function<void()> onSelectionChanged;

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

    /** Where deleted user presets go; the platform's trash by default. Tests replace it. */
    TrashFunction moveToTrash;

    //==============================================================================
    /** Rescans the library, resets the query to this kind's defaults, lists the rows and asks for
        the browser to be shown. */
    void open();

    void setSearchText (const juce::String& text);
    /** Removes a selected tag (ignoring case) or appends it. */
    void toggleTag (const juce::String& tag);
    bool isTagSelected (const juce::String& tag) const;
    /** A folder label and the library it belongs to; Other with an empty folder shows everything. */
    void setFolderFilter (PresetType library, const juce::String& folder);
    void setSortOrder (BrowserSortOrder order);
    /** Empties text, tags and folder, shows both libraries and sorts A-Z; the kind filter stays. */
    void clearFilters();

    /** An index outside the results selects nothing. */
    void setSelectedIndex (int index);
    /** The selected row, or null; valid until the results change. */
    const BrowserItem* getSelectedItem() const;

    /** Hands the selected local row to the load observer of this kind; false without a selection,
        for a remote row or without that observer. */
    bool loadSelected();

    /** Edits the selected row's name, description, tags (comma-separated) and author: a user
        preset is rewritten in place, a factory preset gets display overrides (no author). */
    bool saveSelectedMetadata (const BrowserMetadata& metadata);

    /** A user preset goes to the trash (deleted outright when there is none); a factory preset is
        hidden and its file left alone. */
    bool deleteSelected();

    /** Selects a file, clearing the filters when they hide it; false when it is not in the
        library. */
    bool selectFile (const juce::File& file);

    /** Index of the file in the results (paths compared ignoring case), -1 when absent. */
    int indexOfFile (const juce::File& file) const;

    /** Adds a scan folder of a kind: remembered for later sessions and scanned at once. False
        for a path that is not a folder or cannot be stored. */
    bool addScanFolder (PresetType type, const juce::File& folder);

    /** Drops exactly this scan folder of a kind (other folders of the same name stay), then
        rescans. */
    void removeScanFolder (PresetType type, const juce::File& folder);

    /** The scan folders of a kind, for choosing one to drop. */
    juce::Array<juce::File> getScanFolders (PresetType type) const;

    //==============================================================================
    const BrowserQuery& getQuery() const noexcept { return query; }
    const std::vector<BrowserItem>& getResults() const noexcept { return results; }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    bool isOnlineMode() const noexcept { return onlineMode; }

    /** The kind filter a browser of this kind starts with. */
    static BrowserTypeFilter defaultTypeFilter (Kind kind);

private:
    BrowserQuery query;
    std::vector<BrowserItem> results;
    int selectedIndex = -1;
    bool onlineMode = false;

    void requery();
    /** Brings the list up to date after a filter change. */
    void refreshAfterFilterChange();
    /** Empties text, tags and folder, both libraries, A-Z; true when anything changed. */
    bool resetFilters();
    /** Clears the selection without an event; the caller fires onSelectionChanged later. */
    void dropSelectionSilently() { selectedIndex = -1; }
    PresetManager* managerFor (PresetType type) const;

    bool saveFactoryMetadata (const BrowserItem& row, const BrowserMetadata& metadata);
    bool saveUserMetadata (const BrowserItem& row, const BrowserMetadata& metadata);
    bool hideFactoryRow (const BrowserItem& row);
    bool removeUserFile (const BrowserItem& row);

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserController)
};

} // namespace Service
