#include "plugin/editor/PresetBrowserOverlays.h"
#include "service/DelayedCall.h"
#include "service/FileLookups.h"
#include "service/UserFolderWork.h"

#include "gui/BrowserLauncher.h"
#include "gui/DeleteConfirmDialog.h"
#include "gui/PresetBrowserPanel.h"
#include "gui/PresetPanel.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/PresetLoadNotice.h"
#include "service/FactoryOverrideStore.h"
#include "service/PresetFileLimits.h"
#include "service/PresetManager.h"
#include "service/library/PresetBrowserController.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "transfer_function_editor/tools/PresetTool.h"

#include <optional>

namespace
{
using Controller = Service::PresetBrowserController;
using transfer_function_editor::TransferFunctionPanel;

bool isScanLayout (const TransferFunctionPanel& panel)
{
    const auto* mixer = panel.getLaneMixerPanel();
    return mixer != nullptr && mixer->isScanMode();
}

bool isInsideOrEqual (const juce::File& folder, const juce::File& root)
{
    return root.getFullPathName().isNotEmpty() && (folder == root || folder.isAChildOf (root));
}

PresetBrowserOverlays::SystemActions desktopActions (std::weak_ptr<char> alive, std::unique_ptr<juce::FileChooser>& chooser)
{
    PresetBrowserOverlays::SystemActions actions;
    // The file may lie on a share that does not answer: it is looked at off the message thread,
    // and the file manager opens once the look has answered.
    actions.reveal = [] (const juce::File& file)
    {
        if (! juce::File::isAbsolutePath (file.getFullPathName()))
            return false;
        Service::FileLookups::lookThen (file, [file] (Service::FileLookups::Kind kind)
        {
            using Kind = Service::FileLookups::Kind;
            if (kind != Kind::gone)
                Gui::startReapedProcess ({ "xdg-open", (kind == Kind::folder ? file : file.getParentDirectory()).getFullPathName() });
        });
        return true;
    };
    actions.copyText = [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); };
    actions.chooseFolder = [alive, &chooser] (const juce::String& title, std::function<void (const juce::File&)> answer)
    {
        if (alive.expired())
            return;

        // Kept by the overlays, since the dialog answers later; the next request replaces it.
        chooser = std::make_unique<juce::FileChooser> (title, juce::File(), juce::String(), true);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [alive, answer] (const juce::FileChooser& fc)
                              {
                                  if (! alive.expired() && answer)
                                      answer (fc.getResult());
                              });
    };
    return actions;
}
} // namespace

PresetBrowserOverlays::PresetBrowserOverlays (Host hostToUse)
    : host (std::move (hostToUse)),
      topLevel (host.services.getTopLevelController()),
      lane (host.services.getLaneController())
{
    systemActions = desktopActions (lifetime, folderChooser);
    installTopLevelObservers();
    installLaneObservers();
}

PresetBrowserOverlays::~PresetBrowserOverlays()
{
    lifetime.reset();
    clearObservers();

    if (auto* panel = host.presetPanel ? host.presetPanel() : nullptr)
    {
        panel->setOnSearchTextChanged ({});
        panel->setSearchEditorCallbacks ({}, {});
    }

    if (auto* tool = activePresetTool())
    {
        tool->setOnSearchTextChanged ({});
        tool->setSearchArrowKeyCallbacks ({}, {});
        tool->setSearchEscapeCallback ({});
    }

    if (auto* curves = host.transferFunctionPanel ? host.transferFunctionPanel() : nullptr)
        if (lanePanel != nullptr && curves->getEditorAreaOverlay() == lanePanel.get())
            curves->setEditorAreaOverlay (nullptr);

    if (topLevelPanel != nullptr)
        host.editor.removeChildComponent (topLevelPanel.get());

    folderChooser.reset();
    topLevelPanel.reset();
    lanePanel.reset();
}

//==============================================================================
void PresetBrowserOverlays::installTopLevelObservers()
{
    auto& plugins = host.services.getPluginPresets();

    topLevel.onOpenRequested = [this] { ensureTopLevelBrowserOverlay(); };
    topLevel.onCloseRequested = [this] { closeTopLevelBrowserOverlay(); };
    topLevel.onLoadPresetFile = [this, &plugins] (const juce::File& file)
    {
        // The file is read off this thread: a read that lands at once (or the file in force
        // already) tells the browser now; one still on its way counts as taken, and what it ends
        // in is told as it lands.
        struct Pick
        {
            std::optional<bool> endedAtOnce;
            bool returned = false;
        };
        auto pick = std::make_shared<Pick>();
        const std::weak_ptr<char> alive = lifetime;
        // Its undo step is named as its row is.
        const int listedRow = topLevel.indexOfFile (file);
        const auto name = listedRow >= 0 ? topLevel.getResults()[(size_t) listedRow].name : juce::String();
        host.processor.pickPresetFile (file,
            [this, alive, pick, file, name, &plugins] (const plugin_core::PresetPickReads::Landed& landed)
            {
                if (! pick->returned)
                    pick->endedAtOnce = landed.loaded;
                if (alive.expired())
                    return;
                if (! landed.loaded && host.loadNotice != nullptr)
                    host.loadNotice->failed (file, landed.refusal.value_or (Service::PresetLoadFailure::missing));
                if (landed.loaded && landed.afterNotAnswering && host.loadNotice != nullptr)
                    host.loadNotice->loadedLate (name.isNotEmpty() ? name : file.getFileNameWithoutExtension());
                if (pick->returned)
                {
                    // What the browser did at the press, now that the read has landed: the row's
                    // credit for a load, the highlight back on what plays for a refusal.
                    if (const int row = topLevel.indexOfFile (file); landed.loaded && row >= 0)
                    {
                        const auto& item = topLevel.getResults()[(size_t) row];
                        plugins.currentArtist = item.author;
                        plugins.currentDescription = item.description;
                    }
                    if (! landed.loaded && topLevelPanel != nullptr)
                        selectCurrentFile (topLevel, *topLevelPanel, plugins.getCurrentPresetFile());
                }
                refreshPresetPanel();
            },
            [this, alive, file]
            {
                if (! alive.expired() && host.loadNotice != nullptr)
                    host.loadNotice->failed (file, Service::PresetLoadFailure::notAnswering);
            },
            name);
        pick->returned = true;
        if (pick->endedAtOnce.has_value())
            return *pick->endedAtOnce;
        refreshPresetPanel();
        return true;
    };
    topLevel.onItemLoaded = [this, &plugins] (const Service::BrowserItem& item)
    {
        // A file still being read gets its credit once it is loaded.
        if (! item.file.getFullPathName().isEmpty() && item.file == host.processor.pendingPresetPick())
            return;
        plugins.currentArtist = item.author;
        plugins.currentDescription = item.description;
        // A row that loads, even the one that already played, is the latest news: a failure
        // before it no longer applies (one passed on the way is told when the press ends).
        if (host.loadNotice != nullptr)
            host.loadNotice->clear();
        if (topLevelPanel != nullptr)
            topLevelPanel->showResultCount();
        refreshPresetPanel();
    };
    topLevel.onPreviewData = [this] (const juce::MemoryBlock& bytes, const Service::BrowserItem& item)
    {
        loadBrowserItem (bytes, item);
    };
    topLevel.onCurrentFileChanged = [this] (const juce::File& file, const Service::BrowserItem& row)
    {
        // A download names what plays only when it is the preview that plays (which it keeps);
        // any other download waits until it is loaded. A deleted or hidden current preset stays
        // current: the strip only marks it.
        if (row.isRemote)
            host.processor.keepPreviewAs (file, row.remoteSlug);
        refreshPresetPanel();
    };
}

void PresetBrowserOverlays::installLaneObservers()
{
    lane.onOpenRequested = [this] { ensureLaneBrowserOverlay(); };
    lane.onCloseRequested = [this] { closeLaneBrowserOverlay(); };
    lane.onLoadTransferFunctionFile = [this] (const juce::File& file) { return loadLaneFile (file); };
    lane.onPreviewData = [this] (const juce::MemoryBlock& bytes, const Service::BrowserItem& item)
    {
        loadLanePreview (bytes, item);
    };
    // Fired when a delete took the file of the current curve preset away: the curve stays, and
    // the strip and the Preset tool stop naming the file.
    lane.onCurrentFileChanged = [this] (const juce::File& file, const Service::BrowserItem&)
    {
        refreshPresetPanel();
        auto* curves = host.processor.transferFunctionPresets.get();

        if (activePresetTool() == nullptr || curves == nullptr || ! curves->isCurrent (file))
            return;

        // The folder may be on a share that stopped answering right after the delete: the look
        // is made off the message thread, and the tool forgets the name once it says "gone".
        Service::FileLookups::lookThen (file, [this, alive = std::weak_ptr<char> (lifetime), file] (Service::FileLookups::Kind kind)
        {
            if (alive.expired() || kind == Service::FileLookups::Kind::file)
                return;
            auto* manager = host.processor.transferFunctionPresets.get();
            if (auto* tool = activePresetTool(); tool != nullptr && manager != nullptr && manager->isCurrent (file))
                tool->setPresetName ({});
        });
    };
}

void PresetBrowserOverlays::clearObservers()
{
    for (auto* browser : { &topLevel, &lane })
    {
        browser->onOpenRequested = nullptr;
        browser->onCloseRequested = nullptr;
        browser->onLoadPresetFile = nullptr;
        browser->onLoadTransferFunctionFile = nullptr;
        browser->onItemLoaded = nullptr;
        browser->onPreviewData = nullptr;
        browser->onCurrentFileChanged = nullptr;
    }
}

void PresetBrowserOverlays::refreshPresetPanel()
{
    if (auto* panel = host.presetPanel ? host.presetPanel() : nullptr)
    {
        panel->getPresetMenu().updatePresetLabel();
        panel->updatePresetInfo();
    }
}

//==============================================================================
bool PresetBrowserOverlays::loadBrowserItem (const juce::MemoryBlock& bytes, const Service::BrowserItem& item)
{
    const auto name = item.name.isNotEmpty() ? item.name : juce::String ("Untitled");
    const auto size = (int) juce::jmin (bytes.getSize(), (size_t) Service::maxPresetFileBytes);
    // The preview plays under the row's name, credited as the row is, until it is kept.
    const Service::PresetManager::LoadMetadata credit { item.author, item.description };
    const bool loaded = bytes.getSize() <= (size_t) Service::maxPresetFileBytes
                     && (item.type == Service::PresetType::Plugin
                             ? host.processor.loadPluginPreset (bytes.getData(), size, {}, name, credit, item.remoteSlug)
                             : host.processor.loadTransferFunctionWithUndo (bytes.getData(), size, {}, name));

    // A curve preview is kept by its download as a plug-in preview is.
    if (loaded && item.type != Service::PresetType::Plugin)
        host.processor.setPresetInForce ({}, name, item.remoteSlug);

    if (! loaded)
    {
        // The preview's own success message follows this call; the refusal is shown after it.
        std::weak_ptr<char> alive = lifetime;
        juce::MessageManager::callAsync ([this, alive]
        {
            if (! alive.expired() && topLevelPanel != nullptr)
                topLevelPanel->tellOutcome ("Preview failed: Not a valid preset");
        });
        return false;
    }

    refreshPresetPanel();
    return true;
}

bool PresetBrowserOverlays::loadLaneFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! host.loadIntoSelectedLane)
        return false;

    // The file may lie on a mount that does not answer: it is read off this thread and loaded as
    // it lands (the newest load wins); a read still under way when it counts as not answering is
    // named as such meanwhile.
    const auto number = ++laneFileLoads;
    const std::weak_ptr<char> alive = lifetime;
    const auto landed = curveReads.readWithin (file, plugin_core::PresetCreditReader::Look::credit, Service::UserFolderWork::patienceMs(),
                                               [this, alive, number, file] (const plugin_core::PresetCreditReader::Answer& answer)
                                               {
                                                   if (! alive.expired() && number == laneFileLoads)
                                                       landLaneFile (file, answer);
                                               });
    if (landed.has_value())
        return landLaneFile (file, *landed);

    Service::callAfterDelay (Service::UserFolderWork::answerTimeMs + 50, [this, alive, number, file]
    {
        if (! alive.expired() && number == laneFileLoads && ! laneFileLanded && host.loadNotice != nullptr)
            host.loadNotice->failed (file, Service::PresetLoadFailure::notAnswering);
    });
    laneFileLanded = false;
    return true;
}

bool PresetBrowserOverlays::landLaneFile (const juce::File& file, const plugin_core::PresetCreditReader::Answer& answer)
{
    laneFileLanded = true;
    // A file read but refused as a curve is named as damaged, as a refused read is named with
    // its own reason: either way the lane keeps its curve and the user is told which file failed.
    const auto& bytes = answer.bytes;
    if (bytes == nullptr || answer.outcome != Service::FileReadOutcome::read
        || ! host.loadIntoSelectedLane (bytes->getData(), (int) bytes->getSize(), file))
    {
        if (host.loadNotice != nullptr)
            host.loadNotice->failed (file, answer.refusal.value_or (answer.outcome == Service::FileReadOutcome::missing
                                                                        ? Service::PresetLoadFailure::missing
                                                                        : Service::PresetLoadFailure::damaged));
        return false;
    }

    // What the lane plays now is no longer the curve a notice was about.
    if (host.loadNotice != nullptr)
        host.loadNotice->clear();
    if (lanePanel != nullptr)
        lanePanel->showResultCount();
    updatePresetToolFromLaneFile (file);
    return true;
}

void PresetBrowserOverlays::loadLanePreview (const juce::MemoryBlock& bytes, const Service::BrowserItem& item)
{
    // A plug-in preset previewed here is no lane curve.
    if (item.type != Service::PresetType::TransferFunction || ! host.loadIntoSelectedLane
        || bytes.getSize() > (size_t) Service::maxPresetFileBytes)
        return;

    if (! host.loadIntoSelectedLane (bytes.getData(), (int) bytes.getSize(), {}))
        return;

    if (auto* tool = activePresetTool())
    {
        tool->setPresetName (item.name);
        tool->setPresetAuthor (item.author);
    }
}

void PresetBrowserOverlays::updatePresetToolFromLaneFile (const juce::File& file)
{
    if (auto* tool = activePresetTool())
    {
        tool->setPresetName (file.getFileNameWithoutExtension());
        const auto* selected = lane.getSelectedItem();
        tool->setPresetAuthor (selected != nullptr ? selected->author : juce::String());
    }
}

transfer_function_editor::PresetTool* PresetBrowserOverlays::activePresetTool() const
{
    auto* curves = host.transferFunctionPanel ? host.transferFunctionPanel() : nullptr;
    auto* tools = curves != nullptr ? curves->getToolCoordinator() : nullptr;

    if (tools == nullptr)
        return nullptr;

    return dynamic_cast<transfer_function_editor::PresetTool*> (tools->getActiveTool());
}

//==============================================================================
juce::Rectangle<int> PresetBrowserOverlays::getTopLevelBrowserBounds() const
{
    const auto& editor = host.editor;
    int bottom = editor.getHeight() - bottomBandHeight;

    if (auto* curves = host.transferFunctionPanel ? host.transferFunctionPanel() : nullptr)
    {
        const auto handle = curves->getResizeHandleBounds();

        if (! handle.isEmpty() && handle.getY() >= 1)
            bottom = juce::jmin (bottom, editor.getLocalPoint (curves, handle.getPosition()).y);
    }

    return { 0, topBarHeight, editor.getWidth(), juce::jmax (0, bottom - topBarHeight) };
}

void PresetBrowserOverlays::layoutChanged()
{
    if (topLevelPanel != nullptr && topLevelPanel->isVisible() && topLevelPanel->getParentComponent() != nullptr)
        topLevelPanel->setBounds (getTopLevelBrowserBounds());
}

void PresetBrowserOverlays::ensureTopLevelBrowserOverlay()
{
    if (lane.isOpen)
    {
        openingTopLevelBrowser = true;
        lane.isOpen = false;

        if (const auto close = lane.onCloseRequested)
            close();

        openingTopLevelBrowser = false;
    }

    if (topLevelPanel == nullptr)
    {
        topLevelPanel = std::make_unique<Gui::PresetBrowserPanel> (topLevel);
        topLevelPanel->menuActions = makeMenuActions (topLevel);
        topLevelPanel->onInitRequested = [this]
        {
            host.processor.initializePreset();
            topLevel.isOpen = false;

            if (const auto close = topLevel.onCloseRequested)
                close();
        };
        topLevelPanel->onSearchTextTyped = [this] (const juce::String& text)
        {
            auto* panel = host.presetPanel ? host.presetPanel() : nullptr;

            if (panel == nullptr || ! panel->getPresetMenu().isInSearchMode())
                return;

            auto& field = panel->getPresetMenu().getSearchEditor();
            field.grabKeyboardFocus();
            field.insertTextAtCaret (text);
        };
        topLevelPanel->runAsOneLoadAction = [this] (const std::function<void()>& loads) { runAsOneLoadAction (loads); };
        topLevelPanel->onOutcome = [this] { outcomeInBrowser(); };
        topLevelPanel->onPublishRequested = [this]
        {
            if (host.requestUpload)
                host.requestUpload (topLevel, *topLevelPanel);
        };
    }

    topLevelPanel->resetView();

    if (auto* curves = host.transferFunctionPanel ? host.transferFunctionPanel() : nullptr)
    {
        curves->browserSavedMixerHeight = curves->mixerHeight;
        curves->browserSavedToolHeight = curves->toolAreaHeight;
        curves->browserSavedScanMode = isScanLayout (*curves);
        curves->minimumMixerHeight = minimumLaneMixerHeight;
        curves->animateLayoutTo (juce::jmax (curves->mixerHeight, minimumLaneMixerHeight), 0);
    }

    topLevelPanel->setBounds (getTopLevelBrowserBounds());
    topLevelPanel->setVisible (true);
    host.editor.addAndMakeVisible (*topLevelPanel);
    topLevelPanel->toFront (false);

    if (auto* panel = host.presetPanel ? host.presetPanel() : nullptr)
    {
        panel->setOnSearchTextChanged ([this] (const juce::String& text) { topLevel.setSearchText (text); });
        panel->setSearchMode (true);
        panel->setSearchEditorCallbacks (
            [this]
            {
                if (const int index = topLevel.getSelectedIndex() - 1; index >= 0)
                    selectAndLoad (topLevel, topLevelPanel.get(), index, -1);
            },
            [this]
            {
                if (const int index = topLevel.getSelectedIndex() + 1; index < (int) topLevel.getResults().size())
                    selectAndLoad (topLevel, topLevelPanel.get(), index, 1);
            });
    }

    selectCurrentFile (topLevel, *topLevelPanel, host.services.getPluginPresets().getCurrentPresetFile());
}

void PresetBrowserOverlays::closeTopLevelBrowserOverlay()
{
    if (topLevelPanel != nullptr)
        host.editor.removeChildComponent (topLevelPanel.get());

    if (auto* curves = host.transferFunctionPanel ? host.transferFunctionPanel() : nullptr)
    {
        curves->minimumMixerHeight = 0;

        if (curves->getLaneMixerPanel() != nullptr && isScanLayout (*curves) != curves->browserSavedScanMode)
            curves->animateToDefaultLayout();
        else
            curves->animateLayoutTo (curves->browserSavedMixerHeight.value_or (curves->mixerHeight),
                                     curves->browserSavedToolHeight.value_or (curves->getDefaultToolAreaHeight()));

        curves->browserSavedMixerHeight.reset();
        curves->browserSavedToolHeight.reset();
        curves->browserSavedScanMode = false;
    }

    if (auto* panel = host.presetPanel ? host.presetPanel() : nullptr)
    {
        panel->setSearchMode (false);
        panel->setOnSearchTextChanged ({});
        panel->setSearchEditorCallbacks ({}, {});
    }

    refreshPresetPanel();
}

void PresetBrowserOverlays::ensureLaneBrowserOverlay()
{
    if (lanePanel == nullptr)
    {
        lanePanel = std::make_unique<Gui::PresetBrowserPanel> (lane);
        lanePanel->menuActions = makeMenuActions (lane);
        lanePanel->runAsOneLoadAction = [this] (const std::function<void()>& loads) { runAsOneLoadAction (loads); };
        lanePanel->onOutcome = [this] { outcomeInBrowser(); };
        lanePanel->onPublishRequested = [this]
        {
            if (host.requestUpload)
                host.requestUpload (lane, *lanePanel);
        };
    }

    lanePanel->setUsesExternalSearch (true);
    lanePanel->resetView();

    if (auto* curves = host.transferFunctionPanel ? host.transferFunctionPanel() : nullptr)
    {
        const auto& style = curves->getStyle();
        curves->laneBrowserSavedMixerHeight = curves->mixerHeight;
        curves->laneBrowserSavedToolHeight = curves->toolAreaHeight;
        curves->laneBrowserSavedScanMode = isScanLayout (*curves);
        curves->laneBrowserOpen = true;

        int mixer = style.compactLaneMixerHeight;

        if (curves->minimumMixerHeight > 0)
            mixer = juce::jmax (mixer, curves->minimumMixerHeight);

        const bool laneSelected = host.curveController != nullptr && host.curveController->hasValidSelectedLane();
        const int inner = juce::jmax (0, curves->getHeight() - 2 * style.margin);
        const int tool = laneSelected ? juce::jmax (style.margin + 216 + 4,
                                                    inner - style.visualizerHeaderHeight - style.margin
                                                        - style.compactLaneMixerHeight - 146)
                                      : 0;
        curves->animateLayoutTo (mixer, tool);
        curves->setEditorAreaOverlay (lanePanel.get());
    }

    if (auto* tool = activePresetTool())
    {
        tool->setOnSearchTextChanged ([this] (const juce::String& text) { lane.setSearchText (text); });
        tool->setSearchArrowKeyCallbacks ([this] { moveLaneBrowserSelection (-1); },
                                          [this] { moveLaneBrowserSelection (1); });
        std::weak_ptr<char> alive = lifetime;
        tool->setSearchEscapeCallback ([this, alive]
        {
            // Posted: the tool's own key handling is still running.
            juce::MessageManager::callAsync ([this, alive]
            {
                if (alive.expired() || ! lane.isOpen)
                    return;

                lane.isOpen = false;

                if (const auto close = lane.onCloseRequested)
                    close();
            });
        });
        tool->setSearchMode (true);
    }

    if (host.curveController != nullptr && host.curveController->hasValidSelectedLane())
    {
        const auto& lanes = host.curveController->getLaneMixer().lanes;
        const auto index = (size_t) host.curveController->getSelectedLane();

        if (index < lanes.size())
        {
            const auto& path = lanes[index].presetSourcePath;

            if (path.isNotEmpty() && juce::File::isAbsolutePath (path))
                selectCurrentFile (lane, *lanePanel, juce::File (path));
        }
    }
}

void PresetBrowserOverlays::closeLaneBrowserOverlay()
{
    auto* curves = host.transferFunctionPanel ? host.transferFunctionPanel() : nullptr;

    if (curves == nullptr)
        return;

    if (auto* tool = activePresetTool())
    {
        tool->setSearchMode (false);
        tool->setOnSearchTextChanged ({});
        tool->setSearchArrowKeyCallbacks ({}, {});
        tool->setSearchEscapeCallback ({});
    }

    curves->setEditorAreaOverlay (nullptr);
    curves->laneBrowserOpen = false;
    restoreCurvePanelLayout (openingTopLevelBrowser);
    curves->laneBrowserSavedMixerHeight.reset();
    curves->laneBrowserSavedToolHeight.reset();
    curves->laneBrowserSavedScanMode = false;
}

void PresetBrowserOverlays::restoreCurvePanelLayout (bool snap)
{
    auto* curves = host.transferFunctionPanel();
    const bool scanChanged = curves->getLaneMixerPanel() != nullptr && isScanLayout (*curves) != curves->laneBrowserSavedScanMode;
    const int mixer = curves->laneBrowserSavedMixerHeight.value_or (curves->mixerHeight);
    const int tool = curves->laneBrowserSavedToolHeight.value_or (curves->getDefaultToolAreaHeight());

    if (! snap)
    {
        if (scanChanged)
            curves->animateToDefaultLayout();
        else
            curves->animateLayoutTo (mixer, tool);
        return;
    }

    if (scanChanged)
    {
        curves->snapToDefaultLayout();
        return;
    }

    // A step still pending lands on these same heights and ends the animation.
    curves->mixerHeight = curves->fromMixer = curves->toMixer = mixer;
    curves->toolAreaHeight = curves->fromTool = curves->toTool = tool;
    curves->progress = 1.0;
    curves->resized();
}

//==============================================================================
void PresetBrowserOverlays::selectCurrentFile (Controller& browser, Gui::PresetBrowserPanel& panel, const juce::File& file)
{
    // The highlight is what plays, or nothing: a row left selected from before (its file
    // renamed or removed meanwhile, or another preset loaded) must not pass for it. Catalogue
    // rows carry no file; a previewed one keeps its highlight.
    if (browser.isOnlineMode())
        return;

    // A restored preset file that has not answered yet is not asked whether it exists.
    const bool unanswered = host.services.getPluginPresets().isAwaitingAnswer (file);
    // Nor is a folder that has not answered asked whether it is there.
    const bool there = ! unanswered && host.services.getPluginPresets().isThere (file);
    browser.setSelectedIndex (there ? browser.indexOfFile (file) : -1);
    panel.scrollSelectedRowIntoView();
}

void PresetBrowserOverlays::selectAndLoad (Controller& browser, Gui::PresetBrowserPanel* panel, int index, int direction, bool wrap)
{
    // Rows passed on the way are told after the press, as the preset strip's arrows tell them.
    runAsOneLoadAction ([&] { browser.selectAndLoad (index, direction, wrap); });

    if (panel != nullptr)
        panel->scrollSelectedRowIntoView();
}

void PresetBrowserOverlays::outcomeInBrowser()
{
    // What the user did in the browser since is later news than a failure the notice holds.
    if (host.loadNotice != nullptr)
        host.loadNotice->clear();
}

void PresetBrowserOverlays::runAsOneLoadAction (const std::function<void()>& loads)
{
    std::optional<PresetLoadNotice::Batch> oneNotice;
    if (host.loadNotice != nullptr)
        oneNotice.emplace (*host.loadNotice);
    loads();
}

void PresetBrowserOverlays::moveLaneBrowserSelection (int delta)
{
    const int index = lane.getSelectedIndex() + delta;

    // Curves passed on the way are named once the key is done, as the arrows name them, and a
    // curve that loads after them does not wipe the news (selectAndLoad runs it as one action).
    if (index >= 0 && index < (int) lane.getResults().size())
        selectAndLoad (lane, lanePanel.get(), index, delta);
}

int PresetBrowserOverlays::getOpenBrowserKind() const
{
    if (topLevel.isOpen)
        return 0;

    return lane.isOpen ? 1 : -1;
}

bool PresetBrowserOverlays::passEscapeToOpenBrowser (const juce::KeyPress& key)
{
    if (! key.isKeyCode (juce::KeyPress::escapeKey))
        return false;

    const int kind = getOpenBrowserKind();
    auto* panel = kind == 0 ? topLevelPanel.get() : kind == 1 ? lanePanel.get() : nullptr;
    // The panel is only taken out of the editor when it closes, never deleted: it outlives its
    // own key handler.
    return panel != nullptr && panel->keyPressed (key);
}

bool PresetBrowserOverlays::moveOpenBrowserSelection (int delta, bool wrap)
{
    const int kind = getOpenBrowserKind();

    if (kind < 0 || delta == 0)
        return false;

    auto& browser = kind == 0 ? topLevel : lane;
    const int count = (int) browser.getResults().size();

    if (count == 0)
        return false;

    const int current = browser.getSelectedIndex();
    int index = current < 0 ? (delta > 0 ? delta - 1 : count + delta) : current + delta;

    if (wrap)
        index = ((index % count) + count) % count;
    else if (index < 0 || index >= count)
        return true;

    selectAndLoad (browser, kind == 0 ? topLevelPanel.get() : lanePanel.get(), index, delta, wrap);
    return true;
}

juce::String PresetBrowserOverlays::getOpenBrowserFolder() const
{
    const int kind = getOpenBrowserKind();
    return kind < 0 ? juce::String() : (kind == 0 ? topLevel : lane).getQuery().folder;
}

bool PresetBrowserOverlays::selectFileInOpenBrowser (const juce::File& file)
{
    const int kind = getOpenBrowserKind();

    if (kind < 0)
        return false;

    auto& browser = kind == 0 ? topLevel : lane;

    if (! browser.selectFile (file))
        return false;

    if (auto* panel = kind == 0 ? topLevelPanel.get() : lanePanel.get())
        panel->scrollSelectedRowIntoView();

    return true;
}

//==============================================================================
Gui::PresetBrowserMenuActions PresetBrowserOverlays::makeMenuActions (Controller& browser)
{
    std::weak_ptr<char> alive = lifetime;
    Gui::PresetBrowserMenuActions actions;

    actions.revealFile = [this, alive] (const juce::File& file)
    {
        if (! alive.expired() && systemActions.reveal)
            systemActions.reveal (file);
    };
    actions.copyPath = [this, alive] (const juce::File& file)
    {
        if (! alive.expired() && systemActions.copyText)
            systemActions.copyText (file.getFullPathName());
    };
    actions.addFolder = [this, alive, &browser] (int presetType)
    {
        if (alive.expired() || ! systemActions.chooseFolder)
            return;

        systemActions.chooseFolder (folderChooserTitle, [this, alive, &browser, presetType] (const juce::File& folder)
        {
            if (! alive.expired())
                addScanFolder (browser, presetType, folder);
        });
    };
    actions.removeFolder = [this, alive, &browser] (int presetType, const juce::File& folder)
    {
        if (juce::String problem; ! alive.expired() && ! browser.removeScanFolder ((Service::PresetType) presetType, folder, &problem))
            tellProblem (browser, problem);
    };
    actions.restoreFactoryPresets = [this, alive, &browser] (const juce::String& factoryFolderName)
    {
        if (! alive.expired())
            askToRestoreFactoryPresets (browser, factoryFolderName);
    };
    return actions;
}

void PresetBrowserOverlays::askToRestoreFactoryPresets (Controller& browser, const juce::String& factoryFolderName)
{
    auto* panel = &browser == &topLevel ? topLevelPanel.get() : lanePanel.get();
    if (panel == nullptr)
        return;

    // Hidden presets come back and edits go: nothing of it happens before the user agrees.
    auto overlay = std::make_unique<RestoreFactoryConfirmOverlay>();
    auto& dialog = overlay->dialog;
    dialog.setMessage (restoreFactoryConfirmationMessage (factoryFolderName,
                                                          Service::FactoryOverrideStore::listLibrary (factoryFolderName)));

    std::weak_ptr<char> alive = lifetime;
    const juce::Component::SafePointer<Gui::PresetBrowserPanel> shownIn (panel);
    const auto* shown = overlay.get();
    const auto close = [shownIn, shown]
    {
        if (shownIn != nullptr)
            shownIn->getOverlaySlot().closeIfHolding (shown);
    };
    dialog.onConfirm = [this, alive, &browser, factoryFolderName, close]
    {
        close();
        // Undone at once; a refused write is told on the status line (onSettingsWriteRefused).
        if (! alive.expired())
            browser.restoreFactoryPresets (factoryFolderName);
    };
    dialog.onCancel = close;

    panel->getOverlaySlot().show (std::move (overlay), Gui::topLevelAncestor (*panel));
}

void PresetBrowserOverlays::tellProblem (Controller& browser, const juce::String& problem)
{
    // On the status row of the browser the user acted in.
    if (auto* panel = &browser == &topLevel ? topLevelPanel.get() : lanePanel.get(); panel != nullptr && problem.isNotEmpty())
        panel->tellOutcome (problem);
}

void PresetBrowserOverlays::addScanFolder (Controller& browser, int presetType, const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return;

    // The folder may lie on a mount that does not answer: it is looked at off this thread, the
    // add goes on once it answers, and meanwhile the browser says what it waits for.
    auto answered = std::make_shared<bool> (false);
    const std::weak_ptr<char> alive = lifetime;
    Service::FileLookups::lookThen (folder, [this, alive, answered, &browser, presetType, folder] (Service::FileLookups::Kind kind)
    {
        *answered = true;
        if (! alive.expired() && kind == Service::FileLookups::Kind::folder)
            addLookedAtScanFolder (browser, presetType, folder);
    });
    if (*answered)
        return;
    Service::callAfterDelay (Service::UserFolderWork::answerTimeMs + 50, [this, alive, answered, &browser, folder]
    {
        if (! alive.expired() && ! *answered)
            tellProblem (browser, "The folder " + folder.getFileName() + " does not answer");
    });
}

void PresetBrowserOverlays::addLookedAtScanFolder (Controller& browser, int presetType, const juce::File& folder)
{
    auto* manager = presetType == 0 ? browser.pluginPresets : browser.transferFunctions;

    if (manager == nullptr)
        return;

    // Folders the library scans already, at any depth, would list their presets twice.
    if (isInsideOrEqual (folder, manager->factoryDirectory) || isInsideOrEqual (folder, manager->userDirectory))
        return;

    for (const auto& known : manager->extraFolders)
        if (known.getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
            return;

    if (juce::String problem; ! browser.addScanFolder (presetType == 0 ? Service::PresetType::Plugin : Service::PresetType::TransferFunction,
                                                       folder, &problem))
        tellProblem (browser, problem);
}
