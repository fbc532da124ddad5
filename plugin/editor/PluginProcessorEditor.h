#pragma once

#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/events/SubscriptionToken.h"
#include "ui_core/IconButton.h"
#include "ui_core/MixerIndicatorPillbox.h"
#include "ui_core/MultiLayerLogoButton.h"
#include "ui_core/TooltipDisplayPanel.h"
#include "ui_panels/HorizontalStrip.h"
#include "plugin/editor/SettingsStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class PluginAudioProcessor;
namespace dsp_core { class AudioInputFifo; }
namespace transfer_function_editor::Controllers { class CurveEditorController; }
namespace tfe::events { struct UndoStateChanged; }
namespace Gui { class PresetPanel; }

/**
    The plug-in's editor window: the top bar with the menu, preset strip, undo and redo; the transfer-function
    panel in the middle; the bottom band with the logo, the settings strip, the status line and the
    N/L pill. It lives from the host's request to open it until the host closes it, possibly many
    times over one processor, so everything it hands the processor is taken back in the
    destructor before any member goes.
*/
class PluginProcessorEditor : public juce::AudioProcessorEditor,
                              public juce::KeyListener,
                              public juce::FileDragAndDropTarget,
                              public juce::ChangeListener,
                              public juce::Timer
{
public:
    static constexpr int timerIntervalMs = 16;

    explicit PluginProcessorEditor (PluginAudioProcessor& processor);
    ~PluginProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // Keyboard shortcuts are not bound yet: every key goes on to the focused component.
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    // The drag highlight follows a file drag over the window. Drops are not accepted yet.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    // Re-reads the undo state of the shared undo manager into the undo and redo buttons.
    void updateUndoRedoButtons();
    // After any preset load, undo or redo of a whole state, and state restore.
    void refreshAfterPresetLoad();
    // Settings changed anywhere (host, undo, load): the widgets that show them follow.
    void refreshSettingsWidgets();

    // Views, for tests and the gallery.
    juce::Component* getTopPanel() const noexcept { return topPanel.get(); }
    transfer_function_editor::TransferFunctionPanel* getTransferFunctionPanel() const noexcept { return transferFunctionPanel.get(); }
    juce::Component* getLogoButton() const noexcept { return logoButtonAlias; }
    juce::Component* getSettingsPanel() const noexcept { return settingsPanel.get(); }
    ui_core::TooltipDisplayPanel* getStatusLine() const noexcept { return tooltipPanel.get(); }
    ui_core::MixerIndicatorPillbox* getIndicatorPill() const noexcept { return indicatorPillAlias; }
    ui_core::IconButton* getUndoButton() const noexcept { return undoButton; }
    ui_core::IconButton* getRedoButton() const noexcept { return redoButton; }
    ui_core::IconButton* getMenuButton() const noexcept { return menuButton; }
    Gui::PresetPanel* getPresetPanel() const noexcept { return presetPanel; }
    bool isFileDragHighlighted() const noexcept { return fileDragHighlight; }
    SettingsStrip* getSettingsStrip() const noexcept { return settingsStrip.get(); }

private:
    // Construction steps, called once each, in this order.
    void loadThemeSettings();
    void buildPresetLibraryIndex();
    void createTopPanel();
    void createTransferFunctionPanel();
    void createSettingsPanel();
    void createOverlaysAndTooltip();
    void wireCallbacks();

    // Teardown steps, called by the destructor in this order.
    void detachParameterListeners();
    void detachModulatorSlotListeners();
    void clearWidgetCallbacks();
    void shutdownOverlays();

    void onUndoStateChanged (const tfe::events::UndoStateChanged& event);
    void showDisplayCurves();
    juce::UndoManager* sharedUndoManager() const noexcept;

    // Declaration order is destruction order in reverse: the subscriptions go first, the curve
    // panel last.
    PluginAudioProcessor& processorRef;
    dsp_core::AudioInputFifo* inputFifo = nullptr;
    double meterLevel = 0.0;
    double meterPeak = 0.0;
    int meterHoldTicks = 0;
    transfer_function_editor::Controllers::CurveEditorController* controller = nullptr;

    std::unique_ptr<transfer_function_editor::TransferFunctionPanel> transferFunctionPanel;
    std::unique_ptr<ui_panels::HorizontalStrip> topPanel;
    ui_core::IconButton* undoButton = nullptr;  // owned by topPanel
    ui_core::IconButton* redoButton = nullptr;  // owned by topPanel
    ui_core::IconButton* menuButton = nullptr;  // owned by topPanel
    std::unique_ptr<ui_core::MultiLayerLogoButton> logoButton;
    ui_core::MultiLayerLogoButton* logoButtonAlias = nullptr;
    Gui::PresetPanel* presetPanel = nullptr;    // owned by topPanel

    std::unique_ptr<ui_panels::HorizontalStrip> settingsPanel;
    std::unique_ptr<ui_core::MixerIndicatorPillbox> indicatorPill;
    ui_core::MixerIndicatorPillbox* indicatorPillAlias = nullptr;
    // Works the strip's widgets and the pill: declared after them, so it goes before them.
    std::unique_ptr<SettingsStrip> settingsStrip;
    std::unique_ptr<ui_core::TooltipDisplayPanel> tooltipPanel;

    bool fileDragHighlight = false;

    tfe::SubscriptionToken undoStateSubscription;
    tfe::SubscriptionToken laneSelectionSubscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessorEditor)
};
