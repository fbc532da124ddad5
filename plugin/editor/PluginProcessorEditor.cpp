#include "plugin/editor/PluginProcessorEditor.h"

#include "gui/PresetPanel.h"
#include "plugin/PluginAudioProcessor.h"
#include "plugin/editor/EditorLayout.h"
#include "plugin/editor/EditorWidgets.h"
#include "service/AppDataPaths.h"
#include "transfer_function_editor/events/Events.h"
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
    wireCallbacks();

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
    logoButton->setTooltip (juce::String ("Halvo Instruments Pellucite Vivuzedude v") + "1.1.0");
    logoButtonAlias = logoButton.get();
    logoButton->setSize (58, 58);
    addAndMakeVisible (*logoButton);

    settingsPanel = std::make_unique<ui_panels::HorizontalStrip>();
    settingsPanel->setSize (600, 40);
    settingsPanel->setStyle (editor_widgets::makeSettingsStripStyle());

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

void PluginProcessorEditor::createOverlaysAndTooltip()
{
    tooltipPanel = std::make_unique<ui_core::TooltipDisplayPanel>();
    tooltipPanel->setStyle (editor_widgets::makeTooltipPanelStyle());
    tooltipPanel->rootComponent = this;
    addAndMakeVisible (*tooltipPanel);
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
    if (settingsStrip != nullptr)
        settingsStrip->clearWidgetCallbacks();
}

void PluginProcessorEditor::shutdownOverlays()
{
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
    // The per-tick duties (level meter, hover popups) join this tick as their views arrive; an
    // idle tick does nothing.
    if (settingsStrip != nullptr)
    {
        settingsStrip->tickLogoHold();
        settingsStrip->tickSlotClickAway();
        settingsStrip->tickHysteresisPopup();
        settingsStrip->tickIndicators();
        settingsStrip->tickSurgePopup();
    }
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
    if (settingsStrip != nullptr)
        settingsStrip->placePopups();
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

bool PluginProcessorEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    return false;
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
}
