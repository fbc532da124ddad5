#include "plugin/editor/PluginProcessorEditor.h"

#include "gui/PresetPanel.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorLayout.h"
#include "plugin/editor/EditorWidgets.h"
#include "service/AppDataPaths.h"
#include "transfer_function_editor/EditingToolBase.h"
#include "transfer_function_editor/HalvoSkiGameOverlay.h"
#include "transfer_function_editor/ToolCoordinator.h"
#include "ui_core/WaveformVisualizer.h"
#include "transfer_function_editor/events/Events.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeSettings.h"

namespace
{
constexpr const char* themeSettingsName = "theme-settings";
constexpr int buttonSize = 24;
constexpr juce::uint8 dragHighlightAlpha = 38;

std::vector<juce::Point<double>> toDisplayPoints (const double* values, int count)
{
    std::vector<juce::Point<double>> points;
    points.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
        points.emplace_back (2.0 * i / (count - 1) - 1.0, values[i]);
    return points;
}
} // namespace

PluginProcessorEditor::PluginProcessorEditor (PluginAudioProcessor& processor)
    : juce::AudioProcessorEditor (processor),
      processorRef (processor),
      inputFifo (&processor.inputFifo),
      controller (processor.controller.get())
{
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

    if (processorRef.transferFunction != nullptr)
        if (auto* dispatcher = processorRef.transferFunction->getVisualizerDispatcher())
            dispatcher->refreshNow();

    setResizable (true, false);
    setResizeLimits (editor_layout::minimumWidth, editor_layout::minimumHeight,
                     editor_layout::maximumWidth, editor_layout::maximumHeight);
    setSize (editor_layout::initialWidth, editor_layout::initialHeight);

    transferFunctionPanel->snapToDefaultLayout();

    addKeyListener (this);
    setWantsKeyboardFocus (true);
    startTimer (timerIntervalMs);
}

PluginProcessorEditor::~PluginProcessorEditor()
{
    stopTimer();
    editorTick.clear();

    // Nothing the processor still holds may call into this editor once members start to go.
    if (processorRef.transferFunction != nullptr)
        processorRef.transferFunction->setVisualizerCallback ({});
    if (auto* undoManager = sharedUndoManager())
        undoManager->removeChangeListener (this);
    processorRef.changeBroadcaster.removeChangeListener (this);
    processorRef.onPresetLoaded = nullptr;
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
    float primaryHue = 0.011f, secondaryHue = 0.086f, primarySaturation = 1.0f, secondarySaturation = 1.0f;
    bool glowEnabled = true;
    float glowIntensity = 0.716f;

    // A missing file or key gives that key's default; applySettings clamps what is out of range.
    if (auto file = Service::AppDataPaths::openPropertiesFile (themeSettingsName))
    {
        primaryHue = (float) file->getDoubleValue ("primaryHue", 0.011);
        secondaryHue = (float) file->getDoubleValue ("secondaryHue", 0.086);
        const double legacySaturation = file->getDoubleValue ("saturationScale", 1.0);
        primarySaturation = (float) file->getDoubleValue ("primarySaturationScale", legacySaturation);
        secondarySaturation = (float) file->getDoubleValue ("secondarySaturationScale", legacySaturation);
        glowEnabled = file->getBoolValue ("glowEnabled", true);
        glowIntensity = (float) file->getDoubleValue ("glowIntensity", 0.716);
    }

    ui_core::theme::applySettings (ui_core::theme::currentSettings, primaryHue, secondaryHue, primarySaturation,
                                   secondarySaturation, glowEnabled, glowIntensity);
}

void PluginProcessorEditor::buildPresetLibraryIndex()
{
    // The library, community client and browser models serve the preset browsers, which this
    // window does not open yet; nothing is built until they do.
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
    presets->setPanelStyle (editor_widgets::makePresetPanelStyle());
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

    // A new mixer mode gives a new mix curve; show it without waiting for the next render.
    processorRef.onMixerModeChanged = [this] (dsp_core::LaneMixer::MixerMode) { showDisplayCurves(); };
}

void PluginProcessorEditor::createSettingsPanel()
{
    logoButton = editor_widgets::makeLogoButton();
    logoButtonAlias = logoButton.get();
    addAndMakeVisible (*logoButton);

    settingsPanel = std::make_unique<ui_panels::HorizontalStrip>();
    settingsPanel->setStyle (editor_widgets::makeSettingsStripStyle());
    addAndMakeVisible (*settingsPanel);

    indicatorPill = std::make_unique<ui_core::MixerIndicatorPillbox>();
    indicatorPillAlias = indicatorPill.get();
    indicatorPill->setStyle (editor_widgets::makeIndicatorPillboxStyle());
    indicatorPill->onAutoNormalizeToggled = [this] (bool on) { processorRef.setAutoEnabledWithUndo (on); };
    indicatorPill->onGainLinkToggled = [this] (bool on) { processorRef.setGainLinkEnabledWithUndo (on); };
    addAndMakeVisible (*indicatorPill);

    refreshSettingsWidgets();
}

void PluginProcessorEditor::createOverlaysAndTooltip()
{
    createGlowSpillOverlays();

    // Idle until the logo hold starts a game; it draws nothing and takes no clicks meanwhile.
    if (processorRef.transferFunction != nullptr)
    {
        skiGameOverlay = std::make_unique<transfer_function_editor::HalvoSkiGameOverlay> (*processorRef.transferFunction,
                                                                                          transferFunctionPanel.get());
        skiGameOverlay->setInterceptsMouseClicks (false, false);
        skiGameOverlay->setAlwaysOnTop (true);
        addAndMakeVisible (*skiGameOverlay);
    }

    tooltipPanel = std::make_unique<ui_core::TooltipDisplayPanel>();
    // Only the text shows, over the editor's own bottom band.
    auto style = editor_widgets::makeTooltipPanelStyle();
    style.cornerRadius = 0.0f;
    style.borderWidth = 0.0f;
    style.backgroundOpacity = 0.0f;
    tooltipPanel->setStyle (style);
    tooltipPanel->rootComponent = this;
    installStatusLineSources();
    tooltipPanel->tooltipProvider = [this] { return statusSources.text(); };
    addAndMakeVisible (*tooltipPanel);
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

    // The popups, slot panels and browsers take their places as they are built; the editing
    // area's sources are here from the start.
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
        if (visualizer == nullptr)
            return juce::String();
        const auto mouse = visualizer->getLocalPoint (nullptr, statusSources.mousePosition()).toFloat();
        return transferFunctionPanel->hoverReadoutAt (mouse);
    }));
}

void PluginProcessorEditor::createFileDropHandler()
{
    dropHandler = std::make_unique<PresetFileDropHandler> (processorRef);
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
    // The other places (logo hold, logo-menu and slot click-away, hover popups, modulation
    // indicators) are filled by the views that need them.
    editorTick.set (EditorTick::Duty::levelMeter, [this] { updateLevelMeter(); });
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

    undoButton->onClick = [this] {
        if (auto* undoManager = sharedUndoManager(); undoManager != nullptr && undoManager->undo() && controller != nullptr)
            controller->notifyUndoStateChanged();
    };
    redoButton->onClick = [this] {
        if (auto* undoManager = sharedUndoManager(); undoManager != nullptr && undoManager->redo() && controller != nullptr)
            controller->notifyUndoStateChanged();
    };

    updateUndoRedoButtons();
}

//==============================================================================
// Teardown steps

void PluginProcessorEditor::detachParameterListeners()
{
    // No knob of this window is bound to a parameter yet.
}

void PluginProcessorEditor::detachModulatorSlotListeners()
{
    // No modulator slot panel exists yet.
}

void PluginProcessorEditor::clearWidgetCallbacks()
{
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
    if (dropHandler != nullptr)
    {
        dropHandler->onPresetShown = nullptr;
        dropHandler->browsers = {};
    }
}

void PluginProcessorEditor::shutdownOverlays()
{
    if (skiGameOverlay != nullptr)
        skiGameOverlay->stopGame();
    if (transferFunctionPanel != nullptr)
        if (auto* visualizer = transferFunctionPanel->getVisualizer())
            visualizer->onContentChanged = nullptr;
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

    const int count = (int) transferFunction->visualizerMixCurve.size();
    transferFunctionPanel->setMixCurve (toDisplayPoints (transferFunction->visualizerMixCurve.data(), count));
    transferFunctionPanel->setSelectedLaneCurve (
        transferFunction->selectedLaneIndex >= 0 ? toDisplayPoints (transferFunction->selectedLaneCurve.data(), count)
                                                 : std::vector<juce::Point<double>> {});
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

void PluginProcessorEditor::refreshAfterPresetLoad()
{
    if (presetPanel != nullptr)
    {
        presetPanel->getPresetMenu().updatePresetLabel();
        presetPanel->updatePresetInfo();
    }
    refreshSettingsWidgets();
    updateUndoRedoButtons();
    showDisplayCurves();
}

void PluginProcessorEditor::refreshSettingsWidgets()
{
    if (indicatorPill != nullptr)
    {
        indicatorPill->setAutoNormalizeActive (processorRef.settings.autoNormalize.get());
        indicatorPill->setGainLinkActive (processorRef.settings.gainLink.get());
    }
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
    editorTick.run();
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
}

void PluginProcessorEditor::paint (juce::Graphics& g)
{
    const auto& palette = ui_core::theme::palette();
    g.fillAll (palette[0]);
    g.setColour (palette[1]);
    g.fillRect (editor_layout::bottomBand (getWidth(), getHeight()));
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

bool PluginProcessorEditor::keyPressed (const juce::KeyPress&, juce::Component*)
{
    return false;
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
        dropHandler->drop (files);
    repaint();
}
