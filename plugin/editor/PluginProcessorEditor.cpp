#include "plugin/editor/PluginProcessorEditor.h"

#include "gui/ArtistSettings.h"
#include "gui/PresetBrowserPanel.h"
#include "gui/PresetPanel.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/PluginSettingsCommands.h"
#include "service/UserFolderWork.h"
#include "plugin/editor/EditorAccountFlows.h"
#include "plugin/editor/EditorLayout.h"
#include "plugin/editor/EditorPresetServices.h"
#include "plugin/editor/PresetBrowserOverlays.h"
#include "plugin/editor/EditorWidgets.h"
#include "service/AppDataPaths.h"
#include "service/DelayedCall.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "transfer_function_editor/EditingToolBase.h"
#include "transfer_function_editor/HalvoSkiGameOverlay.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "transfer_function_editor/events/Events.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "transfer_function_editor/tools/PresetTool.h"
#include "ui_core/KeptComponentPicture.h"
#include "ui_core/OverlayHost.h"
#include "ui_core/visualizer/WaveformVisualizer.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeSettings.h"

#include <algorithm>

namespace
{
constexpr int buttonSize = 24;
constexpr juce::uint8 dragHighlightAlpha = 38;
constexpr int defaultSettleIntervalMs = 16;

// Fills `points` in place: a moving curve is shown 30 times a second, and its two buffers of
// 1024 points each were allocated and freed again every time.
void fillDisplayPoints (std::vector<juce::Point<double>>& points, const double* values, int count)
{
    points.resize ((size_t) std::max (count, 0));
    for (int i = 0; i < count; ++i)
        points[(size_t) i] = { 2.0 * i / (count - 1) - 1.0, values[i] };
}
} // namespace

PluginProcessorEditor::PluginProcessorEditor (PluginAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      processorRef (processor),
      inputFifo (&processor.inputFifo),
      controller (processor.controller.get())
{
    // Overlays of the children cover the editor, not the window it sits in.
    ui_core::markAsOverlayHost (*this);
    // paint covers every pixel with the palette's opaque background: the window around the editor
    // (a host's wrapper) need not fill what lies beneath it in each repaint.
    setOpaque (true);
    loadThemeSettings();
    buildPresetLibraryIndex();

    // Every editor opens with no lane selected.
    if (controller != nullptr)
        controller->setSelectedLane (-1);

    createTopPanel();
    createTransferFunctionPanel();
    createSettingsPanel();
    createOverlaysAndTooltip();
    createFileDropHandler();
    wireCallbacks();
    installTickDuties();
    presetPathLastInForce = processorRef.currentPresetPath;
    tellRefusedPresetInForce(); // found before this editor opened

    if (processorRef.transferFunction != nullptr)
        if (auto* dispatcher = processorRef.transferFunction->getVisualizerDispatcher())
            dispatcher->refreshNow();

    setResizable (true, false);
    setResizeLimits (editor_layout::minimumWidth, editor_layout::minimumHeight,
                     editor_layout::maximumWidth, editor_layout::maximumHeight);
    setSize (editor_layout::initialWidth, editor_layout::initialHeight);

    transferFunctionPanel->snapToDefaultLayout();

    addKeyListener (this);
    addMouseListener (&pointerActivity, true);
    setWantsKeyboardFocus (true);
    tickWaker = std::make_unique<EditorTickWaker> ([this] { if (tickAsleep) wakeTick(); });
    processorRef.hostActivity = [waker = tickWaker.get()] { waker->noteActivity(); };
    startTimer (timerIntervalMs);
}

PluginProcessorEditor::~PluginProcessorEditor()
{
    // An open popup menu draws with a look owned by a panel or a button of this editor and points
    // at one of its components: it is closed before any of them goes. Its result callback, posted,
    // finds its owner gone and does nothing. (JUCE keeps one list of open menus per process, as its
    // own combo boxes do when they go.)
    juce::PopupMenu::dismissAllActiveMenus();

    stopTimer();
    // The host's threads stop calling into the editor before its waker goes.
    processorRef.hostActivity = nullptr;
    tickAsleep = false;
    tickWaker.reset();
    removeMouseListener (&pointerActivity);
    editorTick.clear();

    // Nothing the processor still holds may call into this editor once members start to go.
    if (processorRef.transferFunction != nullptr)
        processorRef.transferFunction->setVisualizerCallback ({});
    if (auto* undoManager = sharedUndoManager())
        undoManager->removeChangeListener (this);
    processorRef.changeBroadcaster.removeChangeListener (this);
    processorRef.onPresetLoaded = nullptr;
    processorRef.onPresetFileAnswered = nullptr;
    for (auto* manager : { processorRef.pluginPresets.get(), processorRef.transferFunctionPresets.get() })
        if (manager != nullptr)
            manager->onFileAnswered = nullptr;
    if (presetServices != nullptr)
        presetServices->onTitleRead = nullptr;
    processorRef.onMixerModeChanged = nullptr;

    detachParameterListeners();
    detachModulatorSlotListeners();
    clearWidgetCallbacks();
    shutdownOverlays();

    removeKeyListener (this);
}

//==============================================================================
// Construction steps

void PluginProcessorEditor::loadThemeSettings()
{
    // What is known now (the defaults before the file's first read has ended: the settings
    // folder may not answer); a read begun anew shows what another instance wrote. A missing file
    // or key gives that key's default; applying clamps what is out of range, while the file keeps
    // what it holds until the colour panel's OK writes it.
    editor_theme::readThemeSettingsEarly();
    ArtistSettings::readEarly();
    editor_theme::applyToTheme (editor_theme::readThemeSettings ([safeThis = juce::Component::SafePointer<PluginProcessorEditor> (this)]
    {
        if (safeThis != nullptr)
            safeThis->themeSettingsRead();
    }, this));
    themeAppliedAtOpen = editor_theme::currentThemeValues();
}

void PluginProcessorEditor::themeSettingsRead()
{
    // Colours previewed or chosen since the editor opened stand; otherwise the file's are shown.
    if (editor_theme::currentThemeValues() != themeAppliedAtOpen)
        return;
    editor_theme::applyToTheme (editor_theme::readThemeSettings());
    themeAppliedAtOpen = editor_theme::currentThemeValues();
    refreshTheme();
    repaint();
}

void PluginProcessorEditor::buildPresetLibraryIndex()
{
    // A rebuild replaces the whole set; the old browser models go before the library they use.
    accountFlows.reset();
    presetServices.reset();
    presetServices = std::make_unique<EditorPresetServices> (*processorRef.pluginPresets,
                                                             *processorRef.transferFunctionPresets,
                                                             &processorRef.accountStore());
    accountFlows = std::make_unique<EditorAccountFlows> (*this, *presetServices);
}

void PluginProcessorEditor::createTopPanel()
{
    topPanel = std::make_unique<ui_panels::HorizontalStrip>();
    topPanel->setStyle (editor_widgets::makeTopBarStripStyle());

    using Align = ui_panels::HorizontalStrip::Align;

    auto menu = editor_widgets::makeMenuButton();
    menu->setSize (buttonSize, buttonSize);
    menuButton = menu.get();
    topPanel->addItem (std::move (menu), false, false, Align::Centre);

    auto presets = std::make_unique<Gui::PresetPanel> (*processorRef.pluginPresets);
    presets->getPresetMenu().titleOf = [services = presetServices.get()] (const juce::File& file)
    {
        return services != nullptr ? services->titleOf (file) : juce::String();
    };
    presets->getPresetMenu().updatePresetLabel();
    presets->setPanelStyle (editor_widgets::makePresetPanelStyle());
    wirePresetPanelNavCallbacks (*presets);
    presetPanel = presets.get();
    topPanel->addItem (std::move (presets), true, false, Align::Centre);

    auto undo = editor_widgets::makeUndoButton();
    undo->setSize (buttonSize, buttonSize);
    undoButton = undo.get();
    topPanel->addItem (std::move (undo), false, false, Align::Centre);

    auto redo = editor_widgets::makeRedoButton();
    redo->setSize (buttonSize, buttonSize);
    redoButton = redo.get();
    topPanel->addItem (std::move (redo), false, false, Align::Centre);

    addAndMakeVisible (*topPanel);
}

void PluginProcessorEditor::createTransferFunctionPanel()
{
    transferFunctionPanel = std::make_unique<transfer_function_editor::TransferFunctionPanel> (*controller);
    transferFunctionPanel->applyStyle (editor_widgets::makeTransferFunctionPanelStyle());
    addAndMakeVisible (*transferFunctionPanel);

    // Emptied first thing in the destructor, so the processor never calls a dead editor.
    if (processorRef.transferFunction != nullptr)
        processorRef.transferFunction->setVisualizerCallback ([this] { showDisplayCurves(); });

    // The lane trace follows the selected lane from now on.
    if (processorRef.transferFunction != nullptr)
        processorRef.transferFunction->setSelectedLane (controller->getSelectedLane());
    laneSelectionSubscription = controller->laneSelectionChanged.subscribe (
        [this] (const tfe::events::LaneSelectionChanged& event) { onLaneSelectionChanged (event); });

    restoreEditingTool();
    transferFunctionPanel->refreshEditingModeUi();
    wireToolCoordinator();
    wireTransferFunctionMixerPanel();
}

void PluginProcessorEditor::restoreEditingTool()
{
    auto* coordinator = transferFunctionPanel->getToolCoordinator();
    if (coordinator == nullptr)
        return;

    // The coordinator's tool-changed callback is not installed yet, so restoring the tool does not
    // write it back (nor close a browser).
    const auto saved = static_cast<transfer_function_editor::EditingTool> (juce::jlimit (0, 4, processorRef.editingMode));
    if (saved != coordinator->getCurrentTool())
        coordinator->setActiveTool (saved);
    else
        coordinator->refreshActiveTool();
}

void PluginProcessorEditor::wireToolCoordinator()
{
    auto* coordinator = transferFunctionPanel != nullptr ? transferFunctionPanel->getToolCoordinator() : nullptr;
    if (coordinator == nullptr)
        return;

    coordinator->onToolChanged = [this] (transfer_function_editor::EditingTool tool) { onToolChanged (tool); };
    // A drag on the visualizer is one host gesture on "morph" and records no undo step.
    coordinator->onMorphDragBegin = [this] { morphGesture.begin(); };
    coordinator->onMorphDragDelta = [this] (float delta) { morphGesture.moveBy (delta); };
    coordinator->onMorphDragEnd = [this] { morphGesture.end(); };

    curvePresetSaver->activePresetTool = [this] { return activePresetTool(); };
    curvePresetSaver->onWaiting = [this] (const juce::String& message) { loadNotice.say (message); };
    // A Preset tool restored as the last tool works at once, without a tool change.
    wirePresetToolCallbacks();
}

void PluginProcessorEditor::wireTransferFunctionMixerPanel()
{
    auto* mixerPanel = transferFunctionPanel != nullptr ? transferFunctionPanel->getLaneMixerPanel() : nullptr;
    if (mixerPanel == nullptr)
        return;

    using MixerMode = dsp_core::LaneMixer::MixerMode;
    mixerPanel->onMixerModeChanged = [this] (int mode)
    { processorRef.setMixerModeWithUndo (static_cast<MixerMode> (juce::jlimit (0, 2, mode))); };
    mixerPanel->getMixerMode = [this]
    { return processorRef.transferFunction != nullptr ? processorRef.transferFunction->laneMixer.mixerMode.load() : 0; };

    auto& knob = mixerPanel->getMorphKnob();
    if (morphDragListener != nullptr)
        knob.removeListener (morphDragListener.get());
    morphAttachment.reset();
    morphAttachment = std::make_unique<ui_panels::RealtimeSafeSliderAttachment> (processorRef.parameters, "morph", knob);
    // A drag of the knob is one undo step.
    morphDragListener = std::make_unique<ParameterDragListener> (processorRef, "morph", "Adjust Morph");
    knob.addListener (morphDragListener.get());

    mixerPanel->onMorphValueChanged = [this] (double value) { morphGesture.set (value); };
    // The solo's undo step outlives this editor: its Morph share holds the parameter only.
    mixerPanel->onSoloResetsMorph = [this]() -> std::unique_ptr<juce::UndoableAction>
    {
        auto* morph = processorRef.parameters.getParameter ("morph");
        return morph != nullptr ? Commands::setParameterAsUserEdit (*morph, 0.0f, "Solo Lane") : nullptr;
    };

    // Undo, the host or a load changed the mode: the selector follows, and the mix curve with it.
    processorRef.onMixerModeChanged = [this] (dsp_core::LaneMixer::MixerMode mode)
    {
        if (transferFunctionPanel != nullptr)
            if (auto* panel = transferFunctionPanel->getLaneMixerPanel())
                panel->setMixerModeDisplay ((int) mode);
        showDisplayCurves();
    };
    mixerPanel->setMixerModeDisplay (mixerPanel->getMixerMode());
}

void PluginProcessorEditor::onToolChanged (transfer_function_editor::EditingTool tool)
{
    // Saved with the plug-in state, so the next editor opens with it.
    processorRef.setEditingMode ((int) tool);
    if (tool != transfer_function_editor::EditingTool::Preset)
        postLaneBrowserClose();
    else
        wirePresetToolCallbacks();
    if (transferFunctionPanel != nullptr)
        transferFunctionPanel->refreshEditingModeUi();
}

void PluginProcessorEditor::onLaneSelectionChanged (const tfe::events::LaneSelectionChanged& event)
{
    if (processorRef.transferFunction != nullptr)
        processorRef.transferFunction->setSelectedLane (event.laneIndex);
    if (event.laneIndex < 0)
        postLaneBrowserClose();
}

void PluginProcessorEditor::postLaneBrowserClose()
{
    juce::Component::SafePointer<PluginProcessorEditor> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr)
            safeThis->presetNavigator->closeLaneBrowser();
    });
}

transfer_function_editor::PresetTool* PluginProcessorEditor::activePresetTool() const
{
    auto* coordinator = transferFunctionPanel != nullptr ? transferFunctionPanel->getToolCoordinator() : nullptr;
    return coordinator != nullptr ? dynamic_cast<transfer_function_editor::PresetTool*> (coordinator->getActiveTool()) : nullptr;
}

void PluginProcessorEditor::wirePresetToolCallbacks()
{
    auto* tool = activePresetTool();
    if (tool == nullptr)
        return;
    tool->onPrevious = [this] { presetNavigator->stepLanePreset (-1); };
    tool->onNext = [this] { presetNavigator->stepLanePreset (1); };
    tool->onBrowse = [this] { presetNavigator->browseLanePresets(); };
    tool->onSave = [this] { curvePresetSaver->saveSelectedLaneCurve(); };
}

void PluginProcessorEditor::wirePresetPanelNavCallbacks (Gui::PresetPanel& panel)
{
    presetNavigator->onPresetStepped = [this] { refreshPresetPanel(); };
    panel.onNextPreset = [this] { return presetNavigator->stepPreset (1); };
    panel.onPreviousPreset = [this] { return presetNavigator->stepPreset (-1); };
    panel.onPresetMenuClicked = [this] { presetNavigator->togglePresetBrowser(); };
    panel.onWaiting = [this] (const juce::String& message) { loadNotice.say (message); };
    panel.onPresetSaved = [this] (const juce::File& file)
    {
        clearLoadFailure(); // what plays is the file just saved
        presetNavigator->presetSaved (file);
    };
}

void PluginProcessorEditor::syncPresetToolName()
{
    auto* tool = activePresetTool();
    auto* curves = processorRef.transferFunctionPresets.get();
    if (tool == nullptr || curves == nullptr)
        return;
    const auto current = curves->getCurrentPresetFile();
    // A restored file that has not answered yet is not asked whether it exists.
    const auto* plugins = processorRef.pluginPresets.get();
    const bool unanswered = plugins != nullptr && plugins->isAwaitingAnswer (current);
    tool->setPresetName (current.getFullPathName().isNotEmpty() && ! unanswered && curves->isThere (current) ? current.getFileNameWithoutExtension()
                                                                                                            : juce::String());
}

void PluginProcessorEditor::refreshPresetPanel()
{
    if (presetPanel != nullptr)
    {
        presetPanel->getPresetMenu().updatePresetLabel();
        presetPanel->updatePresetInfo();
    }
}

bool PluginProcessorEditor::loadTransferFunctionIntoSelectedLane (const void* data, size_t size, const juce::File& source)
{
    namespace tfunc = Service::TransferFunctionPresetSerializer;
    if (controller == nullptr || data == nullptr || size > (size_t) std::numeric_limits<int>::max())
        return false;

    auto read = tfunc::deserialize (data, (int) size, tfunc::tableSamples);
    if (! read.ok)
        return false;

    controller->loadCurveDataIntoSelectedLane (std::move (read.table), source.getFullPathName());
    if (auto* tool = activePresetTool())
        tool->setPresetAuthor (tfunc::readMetadata (data, (int) size).artist);
    return true;
}

void PluginProcessorEditor::createSettingsPanel()
{
    logoButton = editor_widgets::makeLogoButton();
    logoButton->setTooltip (juce::String ("Halvo Instruments Pellucite Vivuzedude v") + "1.1.0");
    logoButtonAlias = logoButton.get();
    logoButton->setSize (58, 58);
    addAndMakeVisible (*logoButton);

    settingsPanel = std::make_unique<ui_panels::HorizontalStrip>();
    settingsPanel->setSize (600, 40);
    styleSettingsPanel();
    // Wide editors keep the strip's groups together rather than pushing them to the far edges.
    settingsPanel->setMaximumGroupGap (48);

    indicatorPill = std::make_unique<ui_core::MixerIndicatorPillbox>();
    indicatorPillAlias = indicatorPill.get();

    auto* laneMixer = transferFunctionPanel != nullptr ? transferFunctionPanel->getLaneMixerPanel() : nullptr;
    settingsStrip = std::make_unique<SettingsStrip> (
        processorRef, SettingsStrip::Parts { *this, *settingsPanel, *indicatorPill, logoButtonAlias, laneMixer },
        [safeThis = juce::Component::SafePointer<PluginProcessorEditor> (this)] {
            if (safeThis != nullptr)
                safeThis->resized();
        });

    addAndMakeVisible (*indicatorPill);
    addAndMakeVisible (*settingsPanel);
}

void PluginProcessorEditor::styleSettingsPanel()
{
    // The strip lies on the bottom band: filled with the band's colour it looks the same and covers
    // itself. The glow running past the curve view's bottom edge repaints part of it in every
    // frame of a moving curve: the opaque strip keeps its picture, so that such a repaint copies
    // it instead of painting each control beneath the glow again. A control's own repaint renews
    // its part of the picture.
    auto style = editor_widgets::makeSettingsStripStyle();
    style.backgroundColour = ui_core::theme::palette()[1];
    style.backgroundAlpha = 1.0f;
    settingsPanel->setStyle (style);
    ui_core::KeptComponentPicture::keepWhileOpaque (*settingsPanel);
}

void PluginProcessorEditor::createOverlaysAndTooltip()
{
    createGlowSpillOverlays();

    // Idle until the logo hold starts a game; it draws nothing and takes no clicks meanwhile.
    // Above the curve panel, but not kept on top: a browser opened later covers it.
    if (processorRef.transferFunction != nullptr)
    {
        skiGameOverlay = std::make_unique<transfer_function_editor::HalvoSkiGameOverlay> (*processorRef.transferFunction,
                                                                                          transferFunctionPanel.get());
        skiGameOverlay->setInterceptsMouseClicks (false, false);
        // Above whatever opens later (the browsers come to the front when shown). Hidden until a
        // game starts: a shown overlay would be visited by every repaint beneath it.
        skiGameOverlay->setAlwaysOnTop (true);
        addChildComponent (*skiGameOverlay);
    }

    tooltipPanel = std::make_unique<ui_core::TooltipDisplayPanel>();
    tooltipPanel->setStyle (editor_widgets::makeStatusLineStyle());
    tooltipPanel->rootComponent = this;
    installStatusLineSources();
    tooltipPanel->tooltipProvider = [this] { return statusSources.text(); };
    addAndMakeVisible (*tooltipPanel);

    PresetBrowserOverlays::Host browserHost { *this, processorRef, *presetServices };
    browserHost.presetPanel = [this] { return presetPanel; };
    browserHost.transferFunctionPanel = [this] { return transferFunctionPanel.get(); };
    browserHost.curveController = controller;
    browserHost.loadNotice = &loadNotice;
    browserHost.loadIntoSelectedLane = [this] (const void* data, int size, const juce::File& file)
    {
        return size >= 0 && loadTransferFunctionIntoSelectedLane (data, (size_t) size, file);
    };
    browserHost.requestUpload = [this] (Service::PresetBrowserController& browserController, Gui::PresetBrowserPanel& panel)
    {
        requestUpload (browserController, &panel);
    };
    browserOverlays = std::make_unique<PresetBrowserOverlays> (std::move (browserHost));
    presetNavigator->topLevelBrowser = [this] { return presetServices != nullptr ? &presetServices->getTopLevelController() : nullptr; };
    presetNavigator->topLevelBrowserPanel = [this] { return browserOverlays != nullptr ? browserOverlays->getTopLevelBrowserPanel() : nullptr; };
    presetNavigator->laneBrowser = [this] { return presetServices != nullptr ? &presetServices->getLaneController() : nullptr; };
    presetNavigator->library = [this] { return presetServices != nullptr ? &presetServices->getLibrary() : nullptr; };
    presetNavigator->loadNotice = &loadNotice;
    // The open browser's own status row says it too.
    loadNotice.onShown = [this] (const juce::String& message)
    {
        if (auto* panel = browserOverlays != nullptr ? browserOverlays->getTopLevelBrowserPanel() : nullptr)
            panel->setStatusMessage (message);
        if (auto* panel = browserOverlays != nullptr ? browserOverlays->getLaneBrowserPanel() : nullptr)
            panel->setStatusMessage (message);
    };
    transferFunctionPanel->onLayoutChanged = [this]
    {
        if (browserOverlays != nullptr)
            browserOverlays->layoutChanged();
    };
    logoMenu = std::make_unique<LogoMenu> (*this);
    themeCustomisation = std::make_unique<ThemeCustomisation> (*this, [this] { refreshTheme(); });
}

void PluginProcessorEditor::createGlowSpillOverlays()
{
    auto* visualizer = transferFunctionPanel != nullptr ? transferFunctionPanel->getVisualizer() : nullptr;
    if (visualizer == nullptr)
        return;

    glowBelow = std::make_unique<GlowSpillOverlay> (visualizer, GlowSpillOverlay::below);
    glowAbove = std::make_unique<GlowSpillOverlay> (visualizer, GlowSpillOverlay::above);
    addAndMakeVisible (*glowBelow);
    addAndMakeVisible (*glowAbove);

    visualizer->onContentChanged = [this] {
        if (glowBelow != nullptr)
            glowBelow->glowChanged();
        if (glowAbove != nullptr)
            glowAbove->glowChanged();
    };
}

void PluginProcessorEditor::installStatusLineSources()
{
    using Source = StatusLineSources::Source;
    statusSources.setWindow (this);
    statusSources.set (Source::loadNotice, StatusLineSources::whenNotEmpty ([this] { return loadNotice.text(); }));

    // The popups and slot panels take their places as they are built; the browsers and the
    // editing area's sources are here from the start.
    const auto browserPanel = [this] (bool topLevel) -> Gui::PresetBrowserPanel* {
        if (browserOverlays == nullptr)
            return nullptr;
        return topLevel ? browserOverlays->getTopLevelBrowserPanel() : browserOverlays->getLaneBrowserPanel();
    };
    for (bool topLevel : { true, false })
        statusSources.set (topLevel ? Source::pluginBrowser : Source::laneBrowser,
                           statusSources.browser ([browserPanel, topLevel] { return (juce::Component*) browserPanel (topLevel); },
                                                  [browserPanel, topLevel] {
                                                      auto* panel = browserPanel (topLevel);
                                                      return panel != nullptr ? panel->getStatusText() : juce::String();
                                                  },
                                                  ! topLevel));
    // The settings strip's popups and slot panels come first, each while it shows.
    if (settingsStrip != nullptr)
    {
        const auto& w = settingsStrip->getWidgets();
        auto* hysteresis = w.hysteresisPanel;
        auto* surge = w.surgePanel;
        auto* mixer = w.mixerPanel;
        statusSources.set (Source::hysteresisPopup,
                           statusSources.popup ([hysteresis] { return (juce::Component*) hysteresis; },
                                                [hysteresis] { return hysteresis != nullptr ? hysteresis->getKnob().getActiveTooltip() : juce::String(); }));
        statusSources.set (Source::surgePopup,
                           statusSources.popup ([surge] { return (juce::Component*) surge; },
                                                [surge] { return surge != nullptr ? surge->getKnob().getActiveTooltip() : juce::String(); }));
        statusSources.set (Source::mixerPopup,
                           statusSources.popup ([mixer] { return (juce::Component*) mixer; },
                                                [mixer] { return mixer != nullptr ? mixer->getActiveTooltip() : juce::String(); }));
        for (int slot = 0; slot < 2; ++slot)
        {
            auto* panel = w.slotPanels[(size_t) slot];
            statusSources.set (slot == 0 ? Source::slot1Panel : Source::slot2Panel,
                               statusSources.popup ([panel] { return (juce::Component*) panel; },
                                                    [panel] { return panel != nullptr ? panel->getActiveTooltip() : juce::String(); }));
        }
    }
    statusSources.set (Source::laneMixer, StatusLineSources::whenNotEmpty ([this] {
        auto* mixer = transferFunctionPanel != nullptr ? transferFunctionPanel->getLaneMixerPanel() : nullptr;
        return mixer != nullptr ? mixer->getStatusText() : juce::String();
    }));
    statusSources.set (Source::activeTool, StatusLineSources::whenNotEmpty ([this] {
        auto* tools = transferFunctionPanel != nullptr ? transferFunctionPanel->getToolCoordinator() : nullptr;
        auto* tool = tools != nullptr ? tools->getActiveTool() : nullptr;
        return tool != nullptr ? tool->getStatusText() : juce::String();
    }));
    statusSources.set (Source::readout, StatusLineSources::always ([this] {
        auto* visualizer = transferFunctionPanel != nullptr ? transferFunctionPanel->getVisualizer() : nullptr;
        // Only the curve the mouse really finds: a card, dialog or menu over it keeps it quiet.
        if (visualizer == nullptr || ! statusSources.isUncoveredUnderMouse (*transferFunctionPanel))
            return juce::String();
        const auto mouse = visualizer->getLocalPoint (nullptr, statusSources.mousePosition()).toFloat();
        return transferFunctionPanel->hoverReadoutAt (mouse);
    }));
}

void PluginProcessorEditor::createFileDropHandler()
{
    dropHandler = std::make_unique<PresetFileDropHandler> (processorRef);
    dropHandler->browsers = PresetFileDropHandler::browsersOver (
        [this]() -> Service::PresetBrowserController* {
            return presetServices != nullptr ? &presetServices->getTopLevelController() : nullptr;
        },
        [this]() -> Service::PresetLibraryIndex* { return presetServices != nullptr ? &presetServices->getLibrary() : nullptr; });
    dropHandler->onDropEnded = [this] (const PresetFileDropHandler::Outcome& outcome)
    {
        tellDropOutcome (outcome);
        repaint();
    };
    dropHandler->onPresetShown = [this] {
        if (presetPanel != nullptr)
        {
            presetPanel->getPresetMenu().updatePresetLabel();
            presetPanel->updatePresetInfo();
        }
    };
}

void PluginProcessorEditor::installTickDuties()
{
    // The duties in the tick's fixed order; the settings strip's share only when it exists.
    editorTick.set (EditorTick::Duty::levelMeter, [this] { updateLevelMeter(); });
    editorTick.set (EditorTick::Duty::logoMenuClickAway, [this] { dismissLogoMenuOnOutsideClick(); });
    if (settingsStrip != nullptr)
    {
        auto* strip = settingsStrip.get();
        editorTick.set (EditorTick::Duty::logoHold, [strip] { strip->tickLogoHold(); });
        editorTick.set (EditorTick::Duty::modSlotClickAway, [strip] { strip->tickSlotClickAway(); });
        editorTick.set (EditorTick::Duty::hysteresisPopup, [strip] { strip->tickHysteresisPopup(); });
        editorTick.set (EditorTick::Duty::modulationIndicators, [strip] { strip->tickIndicators(); });
        editorTick.set (EditorTick::Duty::surgePopup, [strip] { strip->tickSurgePopup(); });

        // Holding the logo plays the ski game over the curve panel; a game that starts closes the
        // logo menu.
        auto& hold = strip->getLogoHold();
        hold.game.isRunning = [this] { return skiGameOverlay != nullptr && skiGameOverlay->isRunning(); };
        hold.game.start = [this] { if (skiGameOverlay != nullptr) skiGameOverlay->startGame(); };
        hold.game.stop = [this] { if (skiGameOverlay != nullptr) skiGameOverlay->stopGame(); };
        hold.onGameStarted = [this] { closeLogoMenu(); };
    }

    // The visualizer shows the band the meter feeds.
    if (transferFunctionPanel != nullptr)
    {
        transferFunctionPanel->levelHighlightEnabled = true;
        if (auto* visualizer = transferFunctionPanel->getVisualizer())
            visualizer->setLevelHighlightEnabled (true);
    }
}

void PluginProcessorEditor::wireCallbacks()
{
    if (auto* undoManager = sharedUndoManager())
        undoManager->addChangeListener (this);
    processorRef.changeBroadcaster.addChangeListener (this);

    if (controller != nullptr)
        undoStateSubscription = controller->undoStateChanged.subscribe (
            [this] (const tfe::events::UndoStateChanged& event) { onUndoStateChanged (event); });

    processorRef.onPresetLoaded = [this] { refreshAfterPresetLoad(); };
    processorRef.onPresetFileAnswered = [this] { refreshAfterPresetFileAnswered(); };
    // Looks at files made for the strip's marks and names answer later: the strip follows.
    const auto refreshNames = [this]
    {
        if (transferFunctionPanel != nullptr)
            syncPresetToolName();
        refreshPresetPanel();
    };
    for (auto* manager : { processorRef.pluginPresets.get(), processorRef.transferFunctionPresets.get() })
        if (manager != nullptr)
            manager->onFileAnswered = refreshNames;
    if (presetServices != nullptr)
        presetServices->onTitleRead = refreshNames;

    // Through the controller, which holds them back while a gesture is open.
    undoButton->onClick = [this] {
        if (controller != nullptr)
            controller->undo();
        else if (auto* undoManager = sharedUndoManager())
            undoManager->undo();
    };
    redoButton->onClick = [this] {
        if (controller != nullptr)
            controller->redo();
        else if (auto* undoManager = sharedUndoManager())
            undoManager->redo();
    };

    menuButton->onClick = [this] {
        if (isLogoMenuOpen())
            closeLogoMenu();
        else
            showLogoMenu();
    };
    logoMenu->actions.initPreset = [this] { processorRef.initializePreset(); };
    logoMenu->actions.customiseColours = [this] { showThemeOverlay(); };
    logoMenu->actions.checkForUpdates = [this] { checkForUpdates(); };
    logoMenu->actions.manageAccount = [this] { showManageAccountDialog(); };

    updateUndoRedoButtons();
}

//==============================================================================
// Teardown steps

void PluginProcessorEditor::detachParameterListeners()
{
    if (transferFunctionPanel != nullptr && morphDragListener != nullptr)
        if (auto* mixerPanel = transferFunctionPanel->getLaneMixerPanel())
            mixerPanel->getMorphKnob().removeListener (morphDragListener.get());
    morphAttachment.reset();
    if (settingsStrip != nullptr)
        settingsStrip->detachParameterListeners();
}

void PluginProcessorEditor::detachModulatorSlotListeners()
{
    if (settingsStrip != nullptr)
        settingsStrip->detachModulatorSlotListeners();
}

void PluginProcessorEditor::clearWidgetCallbacks()
{
    if (settingsStrip != nullptr)
    {
        settingsStrip->getLogoHold().game = {};
        settingsStrip->getLogoHold().onGameStarted = nullptr;
    }
    if (undoButton != nullptr)
        undoButton->onClick = nullptr;
    if (redoButton != nullptr)
        redoButton->onClick = nullptr;
    if (menuButton != nullptr)
        menuButton->onClick = nullptr;
    if (indicatorPill != nullptr)
    {
        indicatorPill->onAutoNormalizeToggled = nullptr;
        indicatorPill->onGainLinkToggled = nullptr;
    }
    if (tooltipPanel != nullptr)
        tooltipPanel->tooltipProvider = nullptr;
    statusSources.clear();
    loadNotice.onShown = nullptr;
    if (dropHandler != nullptr)
    {
        dropHandler->onPresetShown = nullptr;
        dropHandler->onDropEnded = nullptr;
        dropHandler->browsers = {};
    }
    if (presetPanel != nullptr)
    {
        presetPanel->onNextPreset = nullptr;
        presetPanel->onPreviousPreset = nullptr;
        presetPanel->onPresetMenuClicked = nullptr;
        presetPanel->onPresetSaved = nullptr;
        presetPanel->onWaiting = nullptr;
        presetPanel->getPresetMenu().titleOf = nullptr;
    }
    if (auto* tool = transferFunctionPanel != nullptr && transferFunctionPanel->getToolCoordinator() != nullptr
                         ? transferFunctionPanel->getToolCoordinator()->getPresetTool()
                         : nullptr)
    {
        tool->onPrevious = nullptr;
        tool->onNext = nullptr;
        tool->onBrowse = nullptr;
        tool->onSave = nullptr;
    }
    if (auto* coordinator = transferFunctionPanel != nullptr ? transferFunctionPanel->getToolCoordinator() : nullptr)
    {
        coordinator->onToolChanged = nullptr;
        coordinator->onMorphDragBegin = nullptr;
        coordinator->onMorphDragDelta = nullptr;
        coordinator->onMorphDragEnd = nullptr;
    }
    if (auto* mixerPanel = transferFunctionPanel != nullptr ? transferFunctionPanel->getLaneMixerPanel() : nullptr)
    {
        mixerPanel->onMixerModeChanged = nullptr;
        mixerPanel->getMixerMode = nullptr;
        mixerPanel->onMorphValueChanged = nullptr;
        mixerPanel->onSoloResetsMorph = nullptr;
    }
    curvePresetSaver->activePresetTool = nullptr;
    curvePresetSaver->onWaiting = nullptr;
    if (logoMenu != nullptr)
        logoMenu->actions = {};
    if (settingsStrip != nullptr)
        settingsStrip->clearWidgetCallbacks();
}

void PluginProcessorEditor::shutdownOverlays()
{
    if (skiGameOverlay != nullptr)
        skiGameOverlay->stopGame();
    if (transferFunctionPanel != nullptr)
        if (auto* visualizer = transferFunctionPanel->getVisualizer())
            visualizer->onContentChanged = nullptr;
    // The browsers go before the models they observe and the views they sit in.
    if (transferFunctionPanel != nullptr)
        transferFunctionPanel->onLayoutChanged = nullptr;
    browserOverlays.reset();
    // A running sign-in stops polling, the account dialogs close, pending replies are dropped.
    accountFlows.reset();
    // Waits for a running update request at most its bounded shutdown time, then leaves the
    // thread to end on its own; its result finds nobody.
    updateChecker.reset();
    if (themeCustomisation != nullptr)
        themeCustomisation->close();
    closeLogoMenu();
    if (settingsStrip != nullptr)
        settingsStrip->stopLogoHold();
}

//==============================================================================

juce::UndoManager* PluginProcessorEditor::sharedUndoManager() const noexcept
{
    return processorRef.undoCoordinator != nullptr ? &processorRef.undoCoordinator->getUndoManager() : nullptr;
}

void PluginProcessorEditor::showDisplayCurves()
{
    const auto* transferFunction = processorRef.transferFunction.get();
    if (transferFunction == nullptr || transferFunctionPanel == nullptr)
        return;

    // While modulation moves the curve, the dispatcher shows it once per modulation frame, which
    // lengthens while drawing the curves is slow: the glow's follow-up steps wait an editor tick
    // longer than that, so each frame renders the layers once.
    if (auto* visualizer = transferFunctionPanel->getVisualizer())
    {
        auto* dispatcher = transferFunction->getVisualizerDispatcher();
        if (dispatcher != nullptr)
            dispatcher->setDisplayDrawMs (visualizer->getLastCurveDrawMs());
        const bool paced = dispatcher != nullptr && dispatcher->isShowingModulation();
        visualizer->setSettleIntervalMs (paced ? (int) std::ceil (dispatcher->modulationFrameLengthMs()) + timerIntervalMs
                                               : defaultSettleIntervalMs);
    }

    const int count = (int) transferFunction->visualizerMixCurve.size();
    fillDisplayPoints (shownMixPoints, transferFunction->visualizerMixCurve.data(), count);
    transferFunctionPanel->setMixCurve (shownMixPoints);
    if (transferFunction->selectedLaneIndex >= 0)
        fillDisplayPoints (shownLanePoints, transferFunction->selectedLaneCurve.data(), count);
    else
        shownLanePoints.clear();
    transferFunctionPanel->setSelectedLaneCurve (shownLanePoints);

    // What else the mixer or the modulators move follows in this frame: its repaints are drawn in
    // the same paint as the curve's, not in paints of their own between frames.
    const auto* dispatcher = transferFunction->getVisualizerDispatcher();
    const double frameLengthMs = dispatcher != nullptr ? dispatcher->modulationFrameLengthMs()
                                                       : dsp_core::VisualizerUpdateDispatcher::modulationFrameMs;
    if (settingsStrip != nullptr)
        settingsStrip->getRings().showFrame (frameLengthMs);
    if (auto* lanes = transferFunctionPanel->getLaneMixerPanel())
        lanes->showFrame (frameLengthMs);

    auto* visualizer = transferFunctionPanel->getVisualizer();
    auto* coordinator = transferFunctionPanel->getToolCoordinator();
    // The visualizer repaints by itself when a curve would look different; a render that changed
    // nothing visible (a modulated lane moving the mix by a fraction of a pixel) repaints nothing.
    if (visualizer != nullptr && coordinator != nullptr && coordinator->getCurrentTool() == transfer_function_editor::EditingTool::Spline)
        visualizer->setAnchors (coordinator->getSplineAnchorMarkers());
}

void PluginProcessorEditor::onUndoStateChanged (const tfe::events::UndoStateChanged& event)
{
    if (undoButton != nullptr)
    {
        undoButton->setEnabled (event.canUndo);
        undoButton->setTooltip (event.canUndo ? "Undo: " + event.undoDescription : juce::String ("Undo"));
    }
    if (redoButton != nullptr)
    {
        redoButton->setEnabled (event.canRedo);
        redoButton->setTooltip (event.canRedo ? "Redo: " + event.redoDescription : juce::String ("Redo"));
    }
    // An undo or redo may have changed which preset is current.
    if (presetPanel != nullptr)
    {
        presetPanel->getPresetMenu().updatePresetLabel();
        presetPanel->updatePresetInfo();
    }
}

void PluginProcessorEditor::updateUndoRedoButtons()
{
    if (undoButton == nullptr || redoButton == nullptr || controller == nullptr)
        return;

    auto* undoManager = sharedUndoManager();
    const bool canUndo = undoManager != nullptr && undoManager->canUndo();
    const bool canRedo = undoManager != nullptr && undoManager->canRedo();
    undoButton->setEnabled (canUndo);
    undoButton->setTooltip (canUndo ? "Undo: " + controller->getUndoDescription() : juce::String ("Undo"));
    redoButton->setEnabled (canRedo);
    redoButton->setTooltip (canRedo ? "Redo: " + controller->getRedoDescription() : juce::String ("Redo"));
}

void PluginProcessorEditor::clearLoadFailure()
{
    loadNotice.clear();
    // The open browser's status row repeated the notice: what worked since is its latest news.
    if (auto* panel = browserOverlays != nullptr ? browserOverlays->getTopLevelBrowserPanel() : nullptr)
        panel->showResultCount();
}

void PluginProcessorEditor::refreshAfterPresetLoad()
{
    clearLoadFailure(); // what plays now is no longer the preset the notice was about
    // A load may bring its own editing tool.
    if (transferFunctionPanel != nullptr)
    {
        restoreEditingTool();
        transferFunctionPanel->refreshEditingModeUi();
        syncPresetToolName();
    }
    // The slots' type, chip and page follow the loaded parameters at once (their watchers may
    // only hear of a change posted from another thread later).
    if (settingsStrip != nullptr)
        for (int slot = 0; slot < 2; ++slot)
            settingsStrip->getSlots().syncSlotType (slot);
    refreshPresetPanel();
    presetNavigator->selectCurrentPresetInBrowser();
    refreshSettingsWidgets();
    updateUndoRedoButtons();
    showDisplayCurves();
    tellGonePresetPutInForce();
}

void PluginProcessorEditor::tellGonePresetPutInForce()
{
    // An undo, a redo or a load that puts in force a preset whose file is gone says so, once, as
    // a restored state does when its file answers (a file not yet answered is told by its answer).
    const auto& path = processorRef.currentPresetPath;
    const bool putInForce = path != presetPathLastInForce;
    presetPathLastInForce = path;
    auto* plugins = processorRef.pluginPresets.get();
    if (putInForce && plugins != nullptr && ! processorRef.refusalOfPresetInForce() && plugins->isCurrentMissing())
        loadNotice.missingInForce (juce::File (path));
}

void PluginProcessorEditor::refreshAfterPresetFileAnswered()
{
    if (transferFunctionPanel != nullptr)
        syncPresetToolName();
    refreshPresetPanel();
    presetNavigator->selectCurrentPresetInBrowser();
    tellRefusedPresetInForce();
}

void PluginProcessorEditor::tellRefusedPresetInForce()
{
    // A restored state named a file that is no preset to read (a pipe, a device, a folder...):
    // said as a load refused from the browser is; one that is gone, as what it is.
    if (const auto refusal = processorRef.refusalOfPresetInForce())
    {
        const juce::File file (processorRef.currentPresetPath);
        if (*refusal == Service::PresetLoadFailure::missing)
            loadNotice.missingInForce (file);
        else
            loadNotice.failed (file, *refusal);
    }
}

void PluginProcessorEditor::refreshSettingsWidgets()
{
    if (settingsStrip != nullptr)
        settingsStrip->refresh();
}

void PluginProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != nullptr && source == sharedUndoManager())
        updateUndoRedoButtons();
    else if (source == &processorRef.changeBroadcaster)
        refreshSettingsWidgets();
}

void PluginProcessorEditor::timerCallback()
{
    const bool hostActive = tickWaker->takeActivity();
    const int next = tickPacer.tick ([this] { editorTick.run(); }, [this] { return tickHasWork(); }, hostActive);
    if (next == EditorTickPacer::asleep)
    {
        // Nothing moves and the host is silent: no tick until the host, the pointer or a key
        // wakes it. A block that came after the last look refuses the sleep; the next tick sees it.
        if (tickWaker->sleep())
        {
            stopTimer();
            tickAsleep = true;
        }
        return;
    }
    if (next != getTimerInterval())
        startTimer (next);
}

bool PluginProcessorEditor::tickHasWork()
{
    const std::array<double, 2> outputs { processorRef.getModulatorValue (0), processorRef.getModulatorValue (1) };
    const bool modulatorsMoved = outputs != lastModulatorOutputs;
    lastModulatorOutputs = outputs;

    // A pointer resting on the editor moves nothing the duties follow: only a move since the last
    // tick keeps it quick. Its next move, and its leaving, wake the tick (PointerActivity).
    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto pointer = mouse.getScreenPosition();
    const juce::Component* under = mouse.getComponentUnderMouse();
    const bool pointerMoved = pointer != lastPointerPosition || under != lastComponentUnderPointer;
    lastPointerPosition = pointer;
    lastComponentUnderPointer = under;

    return levelMeter.level() > 0.0 || modulatorsMoved
           || pointerMoved || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
           || juce::Component::getNumCurrentlyModalComponents() > 0 || isLogoMenuOpen()
           || (skiGameOverlay != nullptr && skiGameOverlay->isRunning());
}

void PluginProcessorEditor::wakeTick()
{
    const int next = tickPacer.wake();
    if (tickAsleep)
    {
        tickAsleep = false;
        tickWaker->disarm();
        startTimer (next);
    }
    else if (isTimerRunning() && next != getTimerInterval())
    {
        startTimer (next);
    }
}

void PluginProcessorEditor::updateLevelMeter()
{
    levelMeter.tick (inputFifo != nullptr ? inputFifo->readPeak() : 0.0);

    // The visualizer compares and repaints only when the level changed and its band is on.
    if (transferFunctionPanel != nullptr && transferFunctionPanel->levelHighlightEnabled)
        if (auto* visualizer = transferFunctionPanel->getVisualizer())
            visualizer->setInputLevel (levelMeter.shownLevel());
}

//==============================================================================
// Layout and painting

void PluginProcessorEditor::resized()
{
    const int pillWidth = indicatorPill != nullptr ? indicatorPill->getPreferredWidth() : 0;
    const auto regions = editor_layout::compute (getWidth(), getHeight(), pillWidth);

    if (topPanel != nullptr)
        topPanel->setBounds (regions.topBar);
    if (logoButton != nullptr)
        logoButton->setBounds (regions.logo);
    if (settingsPanel != nullptr)
        settingsPanel->setBounds (regions.settingsStrip);
    if (indicatorPill != nullptr)
        indicatorPill->setBounds (regions.pill);
    if (tooltipPanel != nullptr)
        tooltipPanel->setBounds (regions.statusLine);
    if (transferFunctionPanel != nullptr)
        transferFunctionPanel->setBounds (regions.transferFunctionPanel);
    if (skiGameOverlay != nullptr)
        skiGameOverlay->setBounds (regions.transferFunctionPanel);
    if (browserOverlays != nullptr)
        browserOverlays->layoutChanged();
    if (accountFlows != nullptr)
        accountFlows->coverResized();

    if (logoMenu != nullptr)
        logoMenu->placeUnder (menuButtonAreaInEditor());
    if (themeCustomisation != nullptr)
        themeCustomisation->coverEditor();
    if (updateChecker != nullptr)
        if (auto* overlay = updateChecker->getOverlay())
            overlay->setBounds (getLocalBounds());
    if (settingsStrip != nullptr)
        settingsStrip->placePopups();
}

void PluginProcessorEditor::paint (juce::Graphics& g)
{
    const auto& palette = ui_core::theme::palette();
    const auto band = editor_layout::bottomBand (getWidth(), getHeight());
    // An opaque bottom band hides the background under it: a repaint there (the glow reaching
    // past the visualizer, a chip's meter) fills its pixels once, not twice.
    g.setColour (palette[0]);
    if (palette[1].isOpaque())
        g.fillRect (getLocalBounds().withBottom (band.getY()));
    else
        g.fillAll();
    g.setColour (palette[1]);
    g.fillRect (band);
}

void PluginProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (! fileDragHighlight || topPanel == nullptr)
        return;
    g.setColour (ui_core::theme::palette()[45].withAlpha (dragHighlightAlpha));
    g.fillRect (topPanel->getBounds());
}

//==============================================================================
// Keys and file drags

bool PluginProcessorEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    wakeTick();
    // The open slot panel takes no keyboard focus, so its Escape comes here; a menu open above it
    // is modal and takes the key first.
    if (key == juce::KeyPress (juce::KeyPress::escapeKey) && settingsStrip != nullptr
        && settingsStrip->getSlots().closeActiveSlot())
        return true;
    // The browsers lie over the editor but are not in the way of every focused control's keys (a
    // top-bar arrow, the editor itself once a pane under the focus closed): an Escape none of them
    // took is the open browser's. Cards and menus above a browser take the keys themselves.
    if (browserOverlays != nullptr && browserOverlays->passEscapeToOpenBrowser (key))
        return true;
    return shortcuts.handle (key);
}

bool PluginProcessorEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    return PresetFileDropHandler::acceptsDrag (files);
}

void PluginProcessorEditor::fileDragEnter (const juce::StringArray&, int, int)
{
    if (! fileDragHighlight && topPanel != nullptr)
    {
        fileDragHighlight = true;
        repaint (topPanel->getBounds());
    }
}

void PluginProcessorEditor::fileDragExit (const juce::StringArray&)
{
    if (fileDragHighlight)
    {
        fileDragHighlight = false;
        if (topPanel != nullptr)
            repaint (topPanel->getBounds());
    }
}

void PluginProcessorEditor::filesDropped (const juce::StringArray& files, int, int)
{
    fileDragExit (files);
    if (dropHandler != nullptr)
    {
        const auto outcome = dropHandler->drop (files);
        if (outcome.waiting)
            tellDropWaiting (outcome.waitingKey, files);
        else
            tellDropOutcome (outcome);
    }
    repaint();
}

void PluginProcessorEditor::tellDropOutcome (const PresetFileDropHandler::Outcome& outcome)
{
    PresetLoadNotice::Batch oneNotice (loadNotice);
    for (int i = 0; i < outcome.refused.size(); ++i)
        loadNotice.failed (outcome.refused[i], i < (int) outcome.refusals.size() ? outcome.refusals[(size_t) i] : Service::PresetLoadFailure::damaged);
    for (const auto& problem : outcome.copyProblems)
        loadNotice.say (problem);
}

void PluginProcessorEditor::tellDropWaiting (const juce::String& work, const juce::StringArray& dropped)
{
    // Said once the files' work has taken long enough to count as not answering, naming what it
    // stands at: a dropped file, or the folder the copies go to.
    juce::Component::SafePointer<PluginProcessorEditor> safeThis (this);
    Service::callAfterDelay (Service::UserFolderWork::answerTimeMs + 50, [safeThis, work, dropped]
    {
        if (safeThis == nullptr)
            return;
        const auto item = Service::UserFolderWork::stuckAt (work);
        if (item.isEmpty())
            return;
        const juce::File at (item);
        safeThis->loadNotice.say ((dropped.contains (item) ? "The file " : "The folder ") + at.getFileName() + " does not answer");
    });
}

//==============================================================================
// Community account

void PluginProcessorEditor::showManageAccountDialog()
{
    if (accountFlows != nullptr)
        accountFlows->showManageAccountDialog();
}

void PluginProcessorEditor::launchDeviceAuthThen (std::function<void()> then)
{
    if (accountFlows != nullptr)
        accountFlows->launchDeviceAuthThen (std::move (then));
}

void PluginProcessorEditor::requestUpload (Service::PresetBrowserController& browserController, Gui::PresetBrowserPanel* panel)
{
    if (accountFlows != nullptr)
        accountFlows->requestUpload (browserController, panel);
}

//==============================================================================
// Logo menu

juce::Rectangle<int> PluginProcessorEditor::menuButtonAreaInEditor() const
{
    if (menuButton == nullptr)
        return {};
    return getLocalArea (menuButton, menuButton->getLocalBounds());
}

void PluginProcessorEditor::showLogoMenu()
{
    logoMenu->show();
    resized();
}

void PluginProcessorEditor::closeLogoMenu()
{
    if (logoMenu != nullptr)
        logoMenu->close();
}

void PluginProcessorEditor::dismissLogoMenuOnOutsideClick()
{
    if (! isLogoMenuOpen())
        return;
    // The same polled pointer as the strip's duties, so one seam drives the whole tick.
    const auto pointer = settingsStrip != nullptr && settingsStrip->pointerSource ? settingsStrip->pointerSource() : readDesktopPointer();
    tickLogoMenuClickAway ({ pointer.anyButtonDown, getLocalPoint (nullptr, pointer.screenPosition) });
}

void PluginProcessorEditor::tickLogoMenuClickAway (const LogoMenu::MouseState& mouse)
{
    if (logoMenu != nullptr && menuButton != nullptr)
        logoMenu->closeOnPressOutside (mouse, menuButtonAreaInEditor());
}

//==============================================================================
// Colours

void PluginProcessorEditor::showThemeOverlay()
{
    themeCustomisation->show();
}

void PluginProcessorEditor::refreshWidgetStyles()
{
    if (topPanel != nullptr)
        topPanel->setStyle (editor_widgets::makeTopBarStripStyle());
    if (logoButton != nullptr)
        logoButton->setStyle (editor_widgets::makeLogoStyle());
    if (presetPanel != nullptr)
    {
        presetPanel->setPanelStyle (editor_widgets::makePresetPanelStyle());
        // A secondary hue alone leaves the panel's own look: its search field follows anyway.
        presetPanel->getPresetMenu().restyle();
    }
    for (auto* button : { undoButton, redoButton, menuButton })
        if (button != nullptr)
            button->setStyle (Gui::makeToolbarIconStyle());
    if (transferFunctionPanel != nullptr)
        transferFunctionPanel->applyStyle (editor_widgets::makeTransferFunctionPanelStyle());
    if (settingsPanel != nullptr)
        styleSettingsPanel();
    if (settingsStrip != nullptr)
        settingsStrip->restyleStripControls();
    // The N/L pill follows the theme like every other widget.
    if (indicatorPill != nullptr)
        indicatorPill->setStyle (editor_widgets::makeIndicatorPillboxStyle());
}

void PluginProcessorEditor::refreshModulatorSlotStyles()
{
    if (settingsStrip != nullptr)
        settingsStrip->restyleModulatorSlots();
}

void PluginProcessorEditor::refreshTheme()
{
    refreshWidgetStyles();
    refreshModulatorSlotStyles();
    if (settingsStrip != nullptr)
        settingsStrip->restyleMixerControls();
    if (tooltipPanel != nullptr)
        tooltipPanel->setStyle (editor_widgets::makeStatusLineStyle());
    if (themeCustomisation != nullptr)
        themeCustomisation->restylePanel();
    if (browserOverlays != nullptr)
        for (auto* browser : { browserOverlays->getTopLevelBrowserPanel(), browserOverlays->getLaneBrowserPanel() })
            if (browser != nullptr)
                browser->refreshTheme();
    repaint();
}

//==============================================================================
// Update check

void PluginProcessorEditor::setUpdateCheckOptions (UpdateChecker::Options options)
{
    updateCheckOptions = std::move (options);
    updateChecker.reset();
}

void PluginProcessorEditor::checkForUpdates()
{
    if (updateChecker == nullptr)
        updateChecker = std::make_unique<UpdateChecker> (*this, updateCheckOptions);
    updateChecker->checkForUpdates();
}
