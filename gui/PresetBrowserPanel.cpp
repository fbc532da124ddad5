#include "gui/PresetBrowserPanel.h"

#include "ui_core/ShortenedLine.h"

#include "gui/BrowserText.h"
#include "gui/DeleteConfirmDialog.h"
#include "service/DelayedCall.h"
#include "service/FileLookups.h"
#include "service/PresetLoadFailure.h"
#include "service/PresetManager.h"
#include "service/UserFolderWork.h"
#include "service/WriteProblem.h"
#include "service/community/CommunityErrors.h"
#include "service/library/PresetBrowserController.h"
#include "service/library/PresetFileUtils.h"
#include "service/library/PresetLibraryIndex.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"

#include <any>
#include <cwctype>

namespace Gui
{

PresetBrowserPanel::PresetBrowserPanel (Service::PresetBrowserController& controllerToShow)
    : controller (controllerToShow)
{
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    initButton = std::make_unique<PresetBrowserInitButton>();
    initButton->setTooltip ("Initialize the plugin with the default configuration.");
    initButton->onClick = [this]
    {
        if (const auto init = onInitRequested)
            init();
    };
    addChildComponent (*initButton);

    searchField = std::make_unique<ui_core::TextEditor> ("presetBrowserSearch");
    searchField->setStyle (ui_core::theme::makeTextEditorStyle());
    searchField->setTextToShowWhenEmpty ("Search name, author, tag...", ui_core::theme::palette()[11]);
    searchField->onTextChange = [this] { controller.setSearchText (searchField->getText()); };
    searchField->onEscapePressed = [this]
    {
        if (searchField->getText().isNotEmpty())
            searchField->setText ({}, true);
        else
            closeBrowser();
    };
    searchField->onUpPressed = [this] { selectPreviousAndLoad(); };
    searchField->onDownPressed = [this] { selectNextAndLoad(); };
    searchField->onHomePressedWhenEmpty = [this] { selectEndAndLoad (false); };
    searchField->onEndPressedWhenEmpty = [this] { selectEndAndLoad (true); };
    addChildComponent (*searchField);

    treeView = std::make_unique<PresetBrowserTreeView>();
    treeView->onRowClicked = [this] (int row) { handleTreeRowClicked (row); };
    treeView->onRowRightClicked = [this] (int row) { handleTreeRowRightClicked (row); };
    addChildComponent (*treeView);

    sortButton = std::make_unique<PresetBrowserSortButton> (controller);
    sortButton->setTooltip ("Select the sorting preference.");
    addChildComponent (*sortButton);

    filterButton = std::make_unique<PresetBrowserFilterButton> (makeControllerFilterSource (controller), "Filter");
    filterButton->setTooltip ("Select categories to filter down the presets.");
    filterButton->onChanged = [this] { refreshFromController(); };
    addChildComponent (*filterButton);

    tagPills = std::make_unique<PresetBrowserActiveTagPills> (controller);
    tagPills->onChanged = [this] { refreshFromController(); };
    addChildComponent (*tagPills);

    listView = std::make_unique<PresetBrowserListView> (controller);
    listView->wireCallbacks();
    listView->onRowClicked = [this] (int row) { handleRowClicked (row); };
    listView->onIconSpotOfUnselectedRowClicked = [this] (int row) { controller.setSelectedIndex (row); };
    listView->onRowDoubleClicked = [this] (int row) { handleRowDoubleClicked (row); };
    listView->onEditClicked = [this] (int row) { openMetadataEdit (row, false); };
    listView->onPublishClicked = [this] (int row) { openMetadataEdit (row, true); };
    listView->onDownloadClicked = [this] (int row)
    {
        controller.setSelectedIndex (row);
        handleDownloadRequested();
    };
    listView->onDeleteClicked = [this] (int row) { handleTrashClicked (row); };
    listView->onRowRightClicked = [this] (int row) { handleRowRightClicked (row); };
    listView->onSearchOnlineClicked = [this] { controller.setOnlineMode (true); };
    listView->onSearchLocalClicked = [this] { controller.setOnlineMode (false); };
    listView->onRetryClicked = [this]
    {
        if (controller.catalog != nullptr)
            controller.catalog->maybeSync (Service::CommunityCatalogStore::SyncReason::Requested);
    };
    addChildComponent (*listView);

    spinner = std::make_unique<LoadingSpinner>();
    spinner->setText ("Searching online presets...");
    addChildComponent (*spinner);

    editPane = std::make_unique<PresetBrowserEditPane> (controller);
    editPane->onCancel = [this] { leaveEditMode(); };
    editPane->onSaved = [this]
    {
        const bool publish = publishPending;
        leaveEditMode();

        if (publish)
            if (const auto run = onPublishRequested)
                run();
    };
    editPane->onSaveToldLater = [this] (const juce::String& message) { tellOutcome (message); };
    addChildComponent (*editPane);

    okButton = std::make_unique<PresetBrowserOkButton>();
    okButton->onClick = [this] { closeBrowser(); };
    addAndMakeVisible (*okButton);

    updateChildVisibility();
    wireController();
    refreshFromController();
}

PresetBrowserPanel::~PresetBrowserPanel()
{
    controller.onResultsChanged = nullptr;
    controller.onSelectionChanged = nullptr;
    controller.onOnlineLoadingChanged = nullptr;
    controller.onOnlineError = nullptr;
    controller.onSyncStateChanged = nullptr;
    controller.onDeleteAnswered = nullptr;
    controller.onSettingsWriteRefused = nullptr;
    filterButton->closeDropdown();
    overlays.close();
}

//==============================================================================
void PresetBrowserPanel::wireController()
{
    controller.onResultsChanged = [this] { refreshFromController(); };
    controller.onSelectionChanged = [this]
    {
        listView->getContent().repaint();
        scrollSelectedRowIntoView();
    };
    controller.onOnlineLoadingChanged = [this] (bool loading)
    {
        if (loading)
            setStatusMessage ("Loading from HalvoCommunity...");

        spinner->setActive (loading);
        listView->setLoading (loading);
    };
    controller.onOnlineError = [this] (const juce::String& message)
    {
        statusMessage = "Online error: " + message;
        spinner->setActive (false);
        listView->setLoading (false);
        repaint();
    };
    // A delete whose file did not answer at once says how it ended once it has.
    controller.onDeleteAnswered = [this] (const juce::File&, const juce::String& problem)
    {
        if (problem.isNotEmpty())
            tellOutcome (problem);
        else if (const auto done = onOutcome)
            done(); // nothing to say but the new count
    };
    // A hide, an edit or a scan folder's change the settings folder refused once it answered.
    controller.onSettingsWriteRefused = [this] (const juce::String& problem) { tellOutcome (problem); };
    controller.onSyncStateChanged = [this] (Service::CommunityCatalogStore::SyncState state)
    {
        listView->setSyncState (state);

        if (controller.isOnlineMode() && ! controller.isOnlineLoading())
            showResultCount();
    };
}

void PresetBrowserPanel::refreshFromController()
{
    const auto query = controller.getQuery();

    if (controller.libraryIndex != nullptr)
    {
        const auto tree = controller.libraryIndex->buildFolderTree (query);
        treeView->setRoots (tree.roots, tree.total);
    }
    else
    {
        treeView->setRoots ({}, 0);
    }

    if (query.folder.isNotEmpty() && treeView->indexOfFolder ((int) query.library, query.folder, query.scanFolder) < 0)
    {
        // The folder the list was narrowed to has gone (a scan folder was removed, say).
        controller.setFolderFilter (Service::PresetType::Other, {});
        treeView->setSelectedRow (1);
    }

    showWhatFiltersTheList();

    sortButton->repaint();
    tagPills->refresh();

    if (filterButton->isDropdownOpen())
    {
        filterButton->getDropdown().refreshRows();
        filterButton->positionDropdown();
    }

    filterButton->repaint();
    updateChildVisibility();
    resized();
    listView->refresh();
    showResultCount();
}

void PresetBrowserPanel::showResultCount()
{
    const auto count = (int) controller.getResults().size();

    // Rows that could not be saved are lost at a restart unless a later write works: that
    // matters more than anything else the line could say.
    if (const auto* catalog = controller.catalog; catalog != nullptr && controller.isOnlineMode()
        && catalog->getSaveFailure().isNotEmpty())
    {
        setStatusMessage (catalog->getSaveFailure());
        return;
    }

    // Rows set aside as damaged are on their way back: say why the list is short meanwhile.
    if (const auto* catalog = controller.catalog; catalog != nullptr && controller.isOnlineMode()
        && catalog->getRepairNotice().isNotEmpty())
    {
        setStatusMessage (catalog->getRepairNotice());
        return;
    }

    // Rows of a sync that failed may be out of date: say so, and why.
    if (const auto* catalog = controller.catalog; catalog != nullptr && controller.isOnlineMode() && count > 0
        && catalog->getLastSyncFailure().isNotEmpty())
    {
        setStatusMessage ("Showing saved presets. Couldn't update: " + catalog->getLastSyncFailure());
        return;
    }

    setStatusMessage (juce::String (count) + " result" + (count == 1 ? "" : "s"));
}

void PresetBrowserPanel::updateChildVisibility()
{
    const bool browsing = ! editMode;

    for (auto* child : std::initializer_list<juce::Component*> { listView.get(), initButton.get(), treeView.get(),
                                                                 sortButton.get(), filterButton.get(), okButton.get() })
        child->setVisible (browsing);

    editPane->setVisible (editMode);
    tagPills->setVisible (browsing && ! controller.getQuery().tags.isEmpty());
    searchField->setVisible (browsing && controller.kind == Service::PresetBrowserController::Kind::TransferFunctions
                             && ! usesExternalSearch);
}

void PresetBrowserPanel::resized()
{
    auto area = getLocalBounds().reduced (inset);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    if (! editMode)
    {
        auto status = area.removeFromBottom (juce::jmin (getStatusRowBounds().getHeight(), area.getHeight()));

        if (okButton->isVisible())
            okButton->setBounds (status.removeFromRight (juce::jmin (okButtonWidth, status.getWidth()))
                                     .removeFromBottom (juce::jmin (statusRowHeight, status.getHeight())));

        area.removeFromBottom (juce::jmin (gap, area.getHeight()));
    }

    if (searchField->isVisible())
    {
        searchField->setBounds (area.removeFromTop (juce::jmin (searchFieldHeight, area.getHeight())));
        area.removeFromTop (juce::jmin (gap, area.getHeight()));
    }

    if (editMode)
    {
        editPane->setBounds (area);
        return;
    }

    auto toolbar = area.removeFromTop (juce::jmin (toolbarHeight, area.getHeight()));
    initButton->setBounds (toolbar.removeFromLeft (juce::jmin (initButtonWidth, toolbar.getWidth())));
    sortButton->setBounds (toolbar.removeFromRight (juce::jmin (PresetBrowserSortButton::idealWidth (sortButtonWidth), toolbar.getWidth())));
    toolbar.removeFromRight (juce::jmin (toolbarGap, toolbar.getWidth()));
    filterButton->setBounds (toolbar.removeFromRight (juce::jmin (filterButtonWidth, toolbar.getWidth())));
    area.removeFromTop (juce::jmin (gap, area.getHeight()));

    if (tagPills->isVisible())
    {
        const int height = controller.getQuery().tags.isEmpty() ? 0 : pillsHeight;
        tagPills->setBounds (area.removeFromTop (juce::jmin (height, area.getHeight())));
        area.removeFromTop (juce::jmin (gap, area.getHeight()));
    }

    treeView->setBounds (area.removeFromLeft (juce::jmin (treeWidth, area.getWidth())));
    area.removeFromLeft (juce::jmin (gap, area.getWidth()));
    listView->setBounds (area);
    spinner->setBounds (area);
}

juce::Rectangle<int> PresetBrowserPanel::getStatusRowBounds() const
{
    const int innerWidth = juce::jmax (0, getWidth() - 2 * inset);
    const int innerHeight = juce::jmax (0, getHeight() - 2 * inset);
    const int height = juce::jmin (statusRowHeightFor (innerWidth), innerHeight);
    return { inset, inset + innerHeight - height, innerWidth, height };
}

int PresetBrowserPanel::statusTextWidth (int rowWidth) const
{
    return juce::jmax (0, rowWidth - okButtonWidth - gap);
}

juce::String PresetBrowserPanel::statusShownIn (int rowWidth) const
{
    // Lines break between words only: a word wider than the text's width (a long name with no
    // blank in it) would run on under the OK button, so it is shortened in its middle to fit.
    const auto font = browser_text::smallFont();
    const auto width = (float) statusTextWidth (rowWidth);
    juce::String shown;
    auto rest = statusMessage.getCharPointer();
    while (! rest.isEmpty())
    {
        auto wordEnd = rest;
        while (! wordEnd.isEmpty() && ! wordEnd.isWhitespace())
            ++wordEnd;
        const juce::String word (rest, wordEnd);
        shown << (ui_core::lineWidth (font, word) > width ? ui_core::shortenedLine (word, font, width) : word);
        rest = wordEnd;
        while (! rest.isEmpty() && rest.isWhitespace())
            shown << juce::String::charToString (rest.getAndAdvance());
    }
    return shown;
}

bool PresetBrowserPanel::statusWraps (int rowWidth) const
{
    return browser_text::singleLineWidth (browser_text::smallFont(), statusShownIn (rowWidth)) > statusTextWidth (rowWidth);
}

juce::TextLayout PresetBrowserPanel::layOutWrappedStatus (int rowWidth) const
{
    juce::AttributedString text;
    text.append (statusShownIn (rowWidth), browser_text::smallFont(), ui_core::theme::palette()[11]);
    text.setJustification (juce::Justification::centredLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (text, (float) juce::jmax (1, statusTextWidth (rowWidth)));
    return layout;
}

int PresetBrowserPanel::statusRowHeightFor (int rowWidth) const
{
    // A message too long for one line beside the OK button (why a file could not be saved, with
    // its folder) takes as many lines as it needs: cut short it would not say why.
    if (! statusWraps (rowWidth))
        return statusRowHeight;

    return juce::jmax (statusRowHeight, (int) std::ceil (layOutWrappedStatus (rowWidth).getHeight()) + 6);
}

void PresetBrowserPanel::paint (juce::Graphics& g)
{
    const auto& palette = ui_core::theme::palette();
    g.fillAll (palette[5]);
    g.setColour (palette[17]);
    g.fillRect (0, 0, getWidth(), 1);

    if (editMode)
        return;

    const auto row = getStatusRowBounds();

    if (statusWraps (row.getWidth()))
    {
        layOutWrappedStatus (row.getWidth()).draw (g, row.withWidth (statusTextWidth (row.getWidth())).toFloat());
        return;
    }

    g.setColour (palette[11]);
    g.setFont (browser_text::smallFont());
    g.drawText (statusShownIn (row.getWidth()), row, juce::Justification::centredLeft, true);
}

//==============================================================================
void PresetBrowserPanel::tellOutcome (const juce::String& message)
{
    setStatusMessage (message);
    if (const auto done = onOutcome)
        done();
}

void PresetBrowserPanel::setStatusMessage (const juce::String& message)
{
    const auto rowBefore = getStatusRowBounds();
    statusMessage = message;

    if (getStatusRowBounds() != rowBefore)
    {
        // A message that takes another line makes the list shorter or taller, and nothing else:
        // the rows stay where they were, so the row under the pointer (the one a failure is
        // about, pressed a moment ago) is still the one a second click of a double click meets.
        auto& viewport = listView->getViewport();
        const auto position = viewport.getViewPosition();
        resized();
        viewport.setViewPosition (position);
    }

    repaint();
}

juce::String PresetBrowserPanel::getStatusText() const
{
    if (editMode)
        return "Editing preset metadata";

    if (listView->isVisible())
    {
        switch (listView->getContent().getHoveredAction())
        {
            case PresetBrowserListView::RowAction::Edit:     return "Edit Preset Metadata";
            case PresetBrowserListView::RowAction::Delete:   return "Delete Preset";
            case PresetBrowserListView::RowAction::Download: return "Download Preset";
            case PresetBrowserListView::RowAction::Publish:  return "Publish to HalvoCommunity";
            case PresetBrowserListView::RowAction::None:     break;
        }

        const int row = listView->rowUnderMouse();

        if (row >= 0 && row < (int) controller.getResults().size())
        {
            const auto& item = controller.getResults()[(size_t) row];
            return Service::PresetFileUtils::formatDisplayName (item.name, item.author, item.description);
        }
    }

    return "Preset Browser: (esc) to exit";
}

void PresetBrowserPanel::setUsesExternalSearch (bool shouldUseExternalSearch)
{
    if (shouldUseExternalSearch == usesExternalSearch)
        return;

    usesExternalSearch = shouldUseExternalSearch;
    updateChildVisibility();
    resized();
}

void PresetBrowserPanel::showWhatFiltersTheList()
{
    // Filters change from more places than the tree and the field (the list's online and local
    // buttons, "Clear all"): both are brought to the query, so they never show a stale scope.
    const auto& query = controller.getQuery();

    if (searchField->getText() != query.text)
        searchField->setText (query.text, false);

    const auto row = controller.isOnlineMode()   ? 0
                   : query.folder.isEmpty()      ? 1
                                                 : treeView->indexOfFolder ((int) query.library, query.folder, query.scanFolder);

    if (row >= 0 && row != treeView->getSelectedRow())
        treeView->setSelectedRow (row);
}

void PresetBrowserPanel::scrollSelectedRowIntoView()
{
    if (listView != nullptr)
        listView->scrollSelectedRowIntoView();
}

void PresetBrowserPanel::resetView()
{
    searchField->setText ({}, false);
    controller.setSearchText ({});
    treeView->setSelectedRow (1);
    editMode = false;
    publishPending = false;
    editPane->setPublishMode (false);
    updateChildVisibility();
    resized();
    refreshFromController();
}

void PresetBrowserPanel::refreshTheme()
{
    initButton->repaint();
    searchField->setStyle (ui_core::theme::makeTextEditorStyle());
    treeView->refreshTheme();
    sortButton->repaint();
    filterButton->repaint();
    listView->refreshTheme();
    editPane->refreshTheme();
    okButton->repaint();
    repaint();
}

//==============================================================================
void PresetBrowserPanel::closeBrowser()
{
    controller.isOpen = false;
    overlays.close(); // a dialog or menu of the browser goes with it
    closeDropdowns();

    if (const auto close = controller.onCloseRequested)
        close();
}

bool PresetBrowserPanel::closeTopmost()
{
    if (closeDropdowns())
        return true;
    if (! overlays.isOpen())
        return false;
    overlays.close();
    return true;
}

bool PresetBrowserPanel::closeDropdowns()
{
    bool wasOpen = false;
    for (auto* button : { filterButton.get(), &editPane->getTagsButton() })
    {
        wasOpen = wasOpen || button->isDropdownOpen();
        button->closeDropdown();
    }
    return wasOpen;
}

void PresetBrowserPanel::openMetadataEdit (int row, bool forPublishing)
{
    filterButton->closeDropdown();
    controller.setSelectedIndex (row);
    const auto* item = controller.getSelectedItem();

    if (item == nullptr)
        return;

    // Only a file that reads as a preset can be renamed and published: a pipe, a device, a
    // folder named like a preset, a file too large or damaged is said for what it is instead,
    // with the reason the browser knows (its icons are not offered). Nothing is asked of the
    // disk here (the file may lie on a share that stopped answering): the pane's Save looks.
    if (const auto refusal = controller.knownRefusalOf (*item))
    {
        tellOutcome (Service::presetFailureMessage (forPublishing ? "publish" : "edit", item->file, *refusal));
        return;
    }

    if (forPublishing)
    {
        const bool publishable = ! item->isRemote && ! item->isFactory
                              && (item->type == Service::PresetType::Plugin || item->type == Service::PresetType::TransferFunction);

        if (! publishable)
            return;

        publishPending = true;
        editPane->setPublishMode (true);
    }

    editMode = true;
    updateChildVisibility();
    resized();
    editPane->loadSelected();
}

void PresetBrowserPanel::leaveEditMode()
{
    publishPending = false;
    editMode = false;
    editPane->setPublishMode (false);
    updateChildVisibility();
    resized();
}

void PresetBrowserPanel::handleTreeRowClicked (int row)
{
    const auto& rows = treeView->getRows();

    if (row < 0 || row >= (int) rows.size())
        return;

    treeView->setSelectedRow (row);
    // Switching the mode refreshes the panel and rebuilds the rows: keep what is needed.
    const auto picked = rows[(size_t) row];

    if (picked.isOnline)
    {
        controller.setOnlineMode (true);
        return;
    }

    controller.setOnlineMode (false);

    if (picked.presetType == 2)
        controller.setFolderFilter (Service::PresetType::Other, {});
    else
        controller.setFolderFilter ((Service::PresetType) picked.presetType, picked.path, picked.scanFolder);
}

void PresetBrowserPanel::handleRowClicked (int row)
{
    controller.setSelectedIndex (row);
    const auto* item = controller.getSelectedItem();

    if (item == nullptr || ! item->isRemote)
    {
        controller.loadSelected();
        return;
    }

    tellOutcome ("Previewing...");
    std::weak_ptr<char> alive = lifetime;
    controller.previewSelected ([this, alive]
    {
        if (! alive.expired())
            showResultCount();
    },
    [this, alive] (const juce::String& message)
    {
        if (! alive.expired())
            tellOutcome ("Preview failed: " + message);
    });
}

void PresetBrowserPanel::handleRowDoubleClicked (int row)
{
    controller.setSelectedIndex (row);
    const auto* item = controller.getSelectedItem();

    if (item != nullptr && item->isRemote)
    {
        handleDownloadRequested();
        return;
    }

    // A refused file leaves the browser open over its row, so the message about it is seen.
    if (controller.loadSelected())
        closeBrowser();
}

void PresetBrowserPanel::handleDownloadRequested()
{
    const auto* item = controller.getSelectedItem();

    if (item == nullptr || ! item->isRemote)
        return;

    auto* manager = item->type == Service::PresetType::Plugin ? controller.pluginPresets : controller.transferFunctions;

    if (manager == nullptr)
        return;

    const auto row = *item;

    // A preset downloaded before is not taken twice: the copy on disk stands for it. The copy may
    // lie on a share that does not answer: it is looked at off the message thread, and one gone
    // since the library listed it is downloaded again.
    if (const auto local = controller.localCopyOf (row); local != juce::File())
    {
        auto answered = std::make_shared<bool> (false);
        const std::weak_ptr<char> alive = lifetime;
        Service::FileLookups::lookThen (local, [this, alive, answered, row, local] (Service::FileLookups::Kind kind)
        {
            if (std::exchange (*answered, true) || alive.expired())
                return;
            if (kind != Service::FileLookups::Kind::file)
            {
                downloadAfresh (row);
                return;
            }
            if (const auto current = controller.onCurrentFileChanged)
                current (local, row);
            tellOutcome ("Already downloaded: " + local.getFileName());
        });
        if (! *answered)
            Service::callAfterDelay (Service::UserFolderWork::answerTimeMs + 50, [this, alive, answered, local]
            {
                if (! alive.expired() && ! *answered)
                    tellOutcome ("The folder " + local.getParentDirectory().getFileName() + " does not answer");
            });
        return;
    }

    downloadAfresh (row);
}

void PresetBrowserPanel::downloadAfresh (const Service::BrowserItem& row)
{
    // The user's preset folder may lie on a share that does not answer: it is made off the
    // message thread, and the download is asked once it answered, so the community client never
    // stands in it either.
    const auto folder = controller.downloadFolderFor (row.type);
    inFolderThen (folder.getFullPathName() + "\nmake", folder,
                  [folder] (const Service::UserFolderWork::Progress& progress)
                  {
                      progress (folder.getFullPathName());
                      folder.createDirectory();
                      return std::any (true);
                  },
                  [this, row, folder] (const std::any&) { downloadInto (row, folder); });
}

void PresetBrowserPanel::downloadInto (const Service::BrowserItem& row, const juce::File& folder)
{
    std::weak_ptr<char> alive = lifetime;
    auto answered = std::make_shared<bool> (false);
    const bool asked = controller.download (row, folder, [this, alive, row, answered] (const juce::File& file)
    {
        *answered = true;
        if (! alive.expired())
            keepDownload (row, file);
    },
    [this, alive, answered] (const juce::String& message)
    {
        *answered = true;
        if (! alive.expired())
            tellOutcome ("Download failed: " + message);
    });

    if (! asked)
    {
        showResultCount();
        return;
    }

    sayOnceFolderWaits (folder, answered);
}

void PresetBrowserPanel::sayOnceFolderWaits (const juce::File& folder, std::shared_ptr<bool> answered)
{
    // The bytes come from the community first, then are written in the folder on a thread of
    // its own: once that write stands longer than a folder takes to answer, the folder is named.
    Service::callAfterDelay (Service::UserFolderWork::answerTimeMs + 50,
                                 [this, alive = std::weak_ptr<char> (lifetime), folder, answered]
                                 {
                                     if (alive.expired() || *answered)
                                         return;
                                     if (Service::UserFolderWork::isUnanswered (folder))
                                         tellOutcome ("The folder " + folder.getFileName() + " does not answer");
                                     else
                                         sayOnceFolderWaits (folder, answered);
                                 });
}

void PresetBrowserPanel::keepDownload (const Service::BrowserItem& row, const juce::File& file)
{
    // A copy that cannot remember where it came from is no finished download: the file was made
    // by this download under a free name, so taking it away loses nothing of the user's. Its
    // folder may have stopped answering since the write: the file is written off this thread.
    Service::UserFolderWork::Work work = [row, file] (const Service::UserFolderWork::Progress& progress)
    {
        progress (file.getFullPathName());
        if (int systemError = 0; ! Service::PresetFileUtils::updateRemoteSlug (file, row.remoteSlug, row.name, row.description,
                                                                               row.tags, row.author, &systemError))
        {
            // Why, before the copy goes: the folder's state is part of the answer.
            const auto why = Service::WriteProblem::sentence (Service::CommunityErrorText::writeFailed, file, systemError);
            file.deleteFile();
            return std::any (why);
        }
        return std::any (juce::String());
    };

    inFolderThen (file.getFullPathName() + "\nslug", file.getParentDirectory(), std::move (work),
                  [this, row, file] (const std::any& found)
                  {
                      if (const auto why = std::any_cast<juce::String> (found); why.isNotEmpty())
                      {
                          tellOutcome ("Download failed: " + why);
                          return;
                      }

                      auto current = [this, alive = std::weak_ptr<char> (lifetime), row, file]
                      {
                          if (alive.expired())
                              return;
                          if (const auto changed = controller.onCurrentFileChanged)
                              changed (file, row);
                      };
                      if (controller.libraryIndex != nullptr)
                          controller.libraryIndex->reindexFileThen (file, current);
                      else
                          current();

                      tellOutcome ("Downloaded: " + file.getFileName());
                  });
}

void PresetBrowserPanel::inFolderThen (const juce::String& key, const juce::File& folder, Service::UserFolderWork::Work work,
                                       std::function<void (const std::any&)> land)
{
    auto answered = std::make_shared<bool> (false);
    const std::weak_ptr<char> alive = lifetime;
    auto once = [answered, alive, land] (const std::any& found)
    {
        if (! alive.expired() && ! std::exchange (*answered, true))
            land (found);
    };
    // A key of its own each time: the work writes, so nothing found before stands for it.
    static juce::uint64 asks = 0;
    const auto ownKey = key + " " + juce::String (++asks);
    const auto known = Service::UserFolderWork::ask (ownKey, folder, Service::UserFolderWork::newRound(), work,
                                                     [ownKey, folder, work, once]
                                                     {
                                                         if (const auto found = Service::UserFolderWork::ask (ownKey, folder, 0, work, {}).fresh;
                                                             found.has_value())
                                                             once (*found);
                                                     });
    if (known.fresh.has_value())
    {
        once (*known.fresh);
        return;
    }

    Service::callAfterDelay (Service::UserFolderWork::answerTimeMs + 50, [this, alive, answered, folder]
    {
        if (! alive.expired() && ! *answered)
            tellOutcome ("The folder " + folder.getFileName() + " does not answer");
    });
}

void PresetBrowserPanel::handleTrashClicked (int row)
{
    filterButton->closeDropdown();

    if (row < 0 || row >= (int) controller.getResults().size())
        return;

    const auto& item = controller.getResults()[(size_t) row];
    const auto name = item.name;
    const auto file = item.file;
    const bool userFile = ! item.isFactory && ! item.isRemote;
    controller.setSelectedIndex (row);

    auto overlay = std::make_unique<DeleteConfirmDialogOverlay>();
    auto& dialog = overlay->dialog;
    deleteQuestion = std::make_shared<DeleteQuestion> (DeleteQuestion { file, name, userFile ? DeleteOutcome::Asking : DeleteOutcome::Hidden });
    dialog.setMessage (deleteConfirmationMessage (name, deleteQuestion->outcome));
    // Nothing is deleted before the question says where the file goes.
    dialog.deleteBtn->setEnabled (! userFile);
    // Deletes the preset the dialog names, wherever the selection or the list has moved since.
    dialog.onConfirm = [this, file, question = deleteQuestion]
    {
        if (question->outcome == DeleteOutcome::Asking)
            return;

        const auto withoutTrash = question->outcome == DeleteOutcome::ToTrash ? Service::PresetBrowserController::WithoutTrash::Keep
                                                                              : Service::PresetBrowserController::WithoutTrash::DeleteForGood;
        if (const int index = controller.indexOfFile (file); index >= 0)
        {
            controller.setSelectedIndex (index);

            if (juce::String problem; ! controller.deleteSelected (&problem, withoutTrash))
            {
                if (problem.isNotEmpty())
                    tellOutcome (problem);
            }
            else if (const auto done = onOutcome)
            {
                done(); // nothing to say but the new count
            }
        }
        dismissDeleteDialog();
    };
    dialog.onCancel = [this] { dismissDeleteDialog(); };

    // Covers the whole editor; a confirmation still open is replaced.
    overlays.show (std::move (overlay), topLevelAncestor (*this));

    if (userFile)
        askWhetherTrashTakes (deleteQuestion);
}

void PresetBrowserPanel::askWhetherTrashTakes (const std::shared_ptr<DeleteQuestion>& question)
{
    // The file's volume may not answer: it is asked on a thread of its own, and the question
    // says what it found once it lands (until then only Cancel works).
    const auto key = "trash for\n" + question->file.getFullPathName();
    const auto round = Service::UserFolderWork::newRound();
    const auto work = [probe = controller.canMoveToTrash, file = question->file] (const Service::UserFolderWork::Progress&)
    {
        return std::any (probe != nullptr && probe (file));
    };
    const auto answered = [key, round, work, weak = std::weak_ptr<DeleteQuestion> (question),
                           safeThis = juce::Component::SafePointer<PresetBrowserPanel> (this)]
    {
        const auto asked = weak.lock();
        if (safeThis == nullptr || asked == nullptr || safeThis->deleteQuestion != asked)
            return;
        const auto known = Service::UserFolderWork::ask (key, asked->file.getParentDirectory(), round, work, {});
        if (const auto* takes = known.fresh ? std::any_cast<bool> (&*known.fresh) : nullptr)
            safeThis->showTrashAnswer (*asked, *takes);
    };

    const auto known = Service::UserFolderWork::ask (key, question->file.getParentDirectory(), round, work, answered);
    if (const auto* takes = known.fresh ? std::any_cast<bool> (&*known.fresh) : nullptr)
        showTrashAnswer (*question, *takes);
}

void PresetBrowserPanel::showTrashAnswer (DeleteQuestion& question, bool trashTakesIt)
{
    auto* overlay = overlays.getAs<DeleteConfirmDialogOverlay>();
    if (overlay == nullptr || question.outcome != DeleteOutcome::Asking)
        return;

    question.outcome = trashTakesIt ? DeleteOutcome::ToTrash : DeleteOutcome::ForGood;
    overlay->dialog.setMessage (deleteConfirmationMessage (question.name, question.outcome));
    overlay->dialog.deleteBtn->setEnabled (true);
}

void PresetBrowserPanel::dismissDeleteDialog()
{
    deleteQuestion.reset();
    if (overlays.getAs<DeleteConfirmDialogOverlay>() != nullptr)
        overlays.close();
}

void PresetBrowserPanel::handleRowRightClicked (int row)
{
    const auto& results = controller.getResults();

    if (row < 0 || row >= (int) results.size())
        return;

    const auto& item = results[(size_t) row];
    auto items = buildRowContextMenu (item.file, item.type == Service::PresetType::TransferFunction ? controller.transferFunctions
                                                                                                     : controller.pluginPresets,
                                      menuActions);

    if (! items.empty())
        ContextMenuOverlay::show (overlays, *this, std::move (items), juce::Desktop::getMousePosition());
}

void PresetBrowserPanel::handleTreeRowRightClicked (int row)
{
    const auto& rows = treeView->getRows();

    if (row < 0 || row >= (int) rows.size())
        return;

    const int browserKind = controller.kind == Service::PresetBrowserController::Kind::TransferFunctions ? 1 : 0;
    auto items = buildFolderContextMenu (rows[(size_t) row], browserKind, controller.pluginPresets,
                                         controller.transferFunctions, menuActions);

    if (! items.empty())
        ContextMenuOverlay::show (overlays, *this, std::move (items), juce::Desktop::getMousePosition());
}

//==============================================================================
void PresetBrowserPanel::selectPreviousAndLoad()
{
    if (editMode)
        return;

    const int index = controller.getSelectedIndex() - 1;

    if (index >= 0)
        selectAndLoad (index, -1);
}

void PresetBrowserPanel::selectNextAndLoad()
{
    if (editMode)
        return;

    const int current = controller.getSelectedIndex();
    const int index = current < 0 ? 0 : current + 1;

    if (index < (int) controller.getResults().size())
        selectAndLoad (index, 1);
}

void PresetBrowserPanel::selectEndAndLoad (bool last)
{
    if (editMode)
        return;

    // A refused file at the end is passed inwards, towards the rest of the list.
    if (const int count = (int) controller.getResults().size(); count > 0)
        selectAndLoad (last ? count - 1 : 0, last ? -1 : 1);
}

void PresetBrowserPanel::selectAndLoad (int index, int direction)
{
    const auto loads = [this, index, direction] { controller.selectAndLoad (index, direction); };

    if (const auto asOne = runAsOneLoadAction)
        asOne (loads);
    else
        loads();

    scrollSelectedRowIntoView();
}

void PresetBrowserPanel::mouseDown (const juce::MouseEvent&)
{
    filterButton->closeDropdown();
    filterButton->repaint();
    grabKeyboardFocus();
}

void PresetBrowserPanel::parentHierarchyChanged()
{
    if (getParentComponent() == nullptr)
    {
        overlays.close();
        closeDropdowns();
    }
}

bool PresetBrowserPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plain = ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());

    // An open drop-down lies on top of the browser: Escape closes it alone, wherever the focus
    // went when a tag was ticked.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && closeDropdowns())
        return true;

    // While a dialog or menu of the browser is open nothing beneath it acts on keys; Escape closes
    // that topmost thing first (its own cancel).
    if (overlays.isOpen())
    {
        if (key.getKeyCode() == juce::KeyPress::escapeKey)
            overlays.close();
        return ! key.isKeyCode (juce::KeyPress::tabKey);
    }

    if (key.getKeyCode() == juce::KeyPress::escapeKey && plain)
    {
        if (editMode)
            leaveEditMode();
        else
            closeBrowser();

        return true;
    }

    if (editMode)
        return false;

    if (key.getKeyCode() == juce::KeyPress::downKey && plain)
    {
        selectNextAndLoad();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::upKey && plain)
    {
        selectPreviousAndLoad();
        return true;
    }

    if ((key.getKeyCode() == juce::KeyPress::homeKey || key.getKeyCode() == juce::KeyPress::endKey) && plain)
    {
        selectEndAndLoad (key.getKeyCode() == juce::KeyPress::endKey);
        return true;
    }

    const auto character = key.getTextCharacter();

    if (character != 0 && std::iswprint ((wint_t) character))
    {
        const juce::String typed = juce::String::charToString (character);

        if (searchField->isVisible())
        {
            searchField->grabKeyboardFocus();
            searchField->insertTextAtCaret (typed);
        }
        else if (const auto forward = onSearchTextTyped)
        {
            forward (typed);
        }

        return true;
    }

    return false;
}

} // namespace Gui
