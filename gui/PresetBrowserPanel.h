#pragma once

#include "gui/DeleteConfirmDialog.h"
#include "gui/LoadingSpinner.h"
#include "gui/OverlaySlot.h"
#include "gui/PresetBrowserMenus.h"
#include "gui/PresetBrowserButtons.h"
#include "gui/PresetBrowserEditPane.h"
#include "gui/PresetBrowserListView.h"
#include "gui/PresetBrowserTagFilter.h"
#include "gui/PresetBrowserTreeView.h"
#include "service/UserFolderWork.h"
#include "ui_core/TextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <any>
#include <functional>
#include <memory>

namespace Service
{
class PresetBrowserController;
}

namespace Gui
{

/**
    The whole preset browser over one browser controller: toolbar (Init, Filter, Sort), the active
    tag pills, the folder tree, the result list with its loading spinner, the metadata edit pane
    and a status line with the OK button. The widgets follow the controller through the observers
    the panel installs; the panel empties them again when it goes.
*/
class PresetBrowserPanel : public juce::Component
{
public:
    static constexpr int inset = 14;
    static constexpr int statusRowHeight = 22;
    static constexpr int okButtonWidth = 50;
    static constexpr int gap = 8;
    static constexpr int searchFieldHeight = 28;
    static constexpr int toolbarHeight = 24;
    static constexpr int initButtonWidth = 60;
    static constexpr int sortButtonWidth = 100;
    static constexpr int filterButtonWidth = 100;
    static constexpr int toolbarGap = 4;
    static constexpr int pillsHeight = 22;
    static constexpr int treeWidth = 160;

    explicit PresetBrowserPanel (Service::PresetBrowserController& controllerToShow);
    ~PresetBrowserPanel() override;

    std::function<void()> onInitRequested;
    std::function<void (const juce::String&)> onSearchTextTyped;
    std::function<void()> onPublishRequested;
    /** Runs the loads of one key press (Up or Down, which pass rows that cannot be loaded) as one
        action, so that whoever tells load failures tells them after the press, as one message
        that the row finally loaded does not wipe. Without it the loads just run. */
    std::function<void (const std::function<void()>& loads)> runAsOneLoadAction;
    /** What the right-click menus' items do; the host sets them. */
    PresetBrowserMenuActions menuActions;

    /** Back to the start view before the browser is shown again. */
    void resetView();
    void refreshTheme();
    void scrollSelectedRowIntoView();
    void setStatusMessage (const juce::String& message);
    const juce::String& getStatusMessage() const noexcept { return statusMessage; }
    /** Says on the status row how something the user did in the browser went (a preview, a
        download, an edit or publish refused, a delete that failed): the latest news, so onOutcome
        follows. */
    void tellOutcome (const juce::String& message);
    /** After the outcome of something the user did in the browser (told, or a delete that
        worked): news said elsewhere before it, a load that failed, no longer applies. */
    std::function<void()> onOutcome;
    /** The status row's plain state: how many rows the list shows (or why the online list is
        short). Also what follows a preset that loaded, so no earlier failure lingers there. */
    void showResultCount();
    /** The hint for the editor's status line. */
    juce::String getStatusText() const;
    void setUsesExternalSearch (bool shouldUseExternalSearch);

    bool isEditMode() const noexcept { return editMode; }
    bool isPublishPending() const noexcept { return publishPending; }

    /** Closes what lies on top of the browser, a tag drop-down first, then its dialog or menu;
        false when nothing was open (Escape then closes the browser itself). */
    bool closeTopmost();

    /** Entering the metadata edit from a row's edit icon (publish false) or publish icon. */
    void openMetadataEdit (int row, bool forPublishing);

    PresetBrowserInitButton& getInitButton() noexcept { return *initButton; }
    ui_core::TextEditor& getSearchField() noexcept { return *searchField; }
    PresetBrowserTreeView& getTreeView() noexcept { return *treeView; }
    PresetBrowserSortButton& getSortButton() noexcept { return *sortButton; }
    PresetBrowserFilterButton& getFilterButton() noexcept { return *filterButton; }
    PresetBrowserActiveTagPills& getTagPills() noexcept { return *tagPills; }
    PresetBrowserListView& getListView() noexcept { return *listView; }
    LoadingSpinner& getSpinner() noexcept { return *spinner; }
    PresetBrowserEditPane& getEditPane() noexcept { return *editPane; }
    PresetBrowserOkButton& getOkButton() noexcept { return *okButton; }

    /** The delete confirmation or context menu the browser shows over its window, if any. */
    OverlaySlot& getOverlaySlot() noexcept { return overlays; }

    /** The status row's rectangle (the status text's, the OK button drawn over its right end);
        taller than one line while the message needs more. */
    juce::Rectangle<int> getStatusRowBounds() const;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    /** Taken out of its window (closed), the browser closes its dialog, menu or drop-down too. */
    void parentHierarchyChanged() override;

private:
    void wireController();
    void refreshFromController();
    /** Puts the query's text in the search field and highlights the tree row of its scope. */
    void showWhatFiltersTheList();
    void updateChildVisibility();
    void selectPreviousAndLoad();
    void selectNextAndLoad();
    /** Home and End: the list's first or last preset, as Up and Down step onto one. */
    void selectEndAndLoad (bool last);
    void selectAndLoad (int index, int direction);
    void leaveEditMode();
    void closeBrowser();
    /** The status text's width in a status row of this width: left of the OK button. */
    int statusTextWidth (int rowWidth) const;
    /** The status message as drawn in a row of this width: its words no wider than the text. */
    juce::String statusShownIn (int rowWidth) const;
    /** True when the status message does not fit on one line beside the OK button. */
    bool statusWraps (int rowWidth) const;
    juce::TextLayout layOutWrappedStatus (int rowWidth) const;
    int statusRowHeightFor (int rowWidth) const;
    /** Closes the tag drop-downs (the filter's and the edit pane's); true when one was open. */
    bool closeDropdowns();

    void handleTreeRowClicked (int row);
    void handleRowClicked (int row);
    void handleRowDoubleClicked (int row);
    void handleDownloadRequested();
    void downloadAfresh (const Service::BrowserItem& row);
    void downloadInto (const Service::BrowserItem& row, const juce::File& folder);
    void keepDownload (const Service::BrowserItem& row, const juce::File& file);
    void sayOnceFolderWaits (const juce::File& folder, std::shared_ptr<bool> answered);
    /** Does `work` in the folder off the message thread; `land` gets what it found, on the
        message thread, while the panel lives (in this call when it answered at once). Meanwhile,
        once the folder counts as not answering, the status line says so. */
    void inFolderThen (const juce::String& key, const juce::File& folder, Service::UserFolderWork::Work work,
                       std::function<void (const std::any&)> land);
    /** The delete confirmation shown: the preset it names and what confirming does to it. */
    struct DeleteQuestion
    {
        juce::File file;
        juce::String name;
        DeleteOutcome outcome;
    };

    void handleTrashClicked (int row);
    void askWhetherTrashTakes (const std::shared_ptr<DeleteQuestion>& question);
    void showTrashAnswer (DeleteQuestion& question, bool trashTakesIt);
    void dismissDeleteDialog();
    void handleRowRightClicked (int row);
    void handleTreeRowRightClicked (int row);

    Service::PresetBrowserController& controller;
    std::unique_ptr<PresetBrowserInitButton> initButton;
    std::unique_ptr<ui_core::TextEditor> searchField;
    std::unique_ptr<PresetBrowserTreeView> treeView;
    std::unique_ptr<PresetBrowserSortButton> sortButton;
    std::unique_ptr<PresetBrowserFilterButton> filterButton;
    std::unique_ptr<PresetBrowserActiveTagPills> tagPills;
    std::unique_ptr<PresetBrowserListView> listView;
    std::unique_ptr<LoadingSpinner> spinner;
    std::unique_ptr<PresetBrowserEditPane> editPane;
    bool editMode = false;
    bool usesExternalSearch = false;
    bool publishPending = false;
    juce::String statusMessage;
    std::unique_ptr<PresetBrowserOkButton> okButton;
    std::shared_ptr<DeleteQuestion> deleteQuestion;

    /** Replies of previews and downloads hold this weakly and do nothing once the panel is gone. */
    std::shared_ptr<char> lifetime = std::make_shared<char> (0);
    /** Last member: the open overlay goes first when the panel is destroyed, before the children
        its callbacks reach. */
    OverlaySlot overlays;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowserPanel)
};

} // namespace Gui
