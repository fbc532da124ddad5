#pragma once

#include "plugin/editor/CurvePresetSaver.h"
#include "plugin/editor/EditorShortcuts.h"
#include "plugin/editor/EditorTick.h"
#include "plugin/editor/EditorTickPacer.h"
#include "plugin/editor/EditorTickWaker.h"
#include "plugin/editor/KeyboardFocusKeeper.h"
#include "plugin/editor/GlowSpillOverlay.h"
#include "plugin/editor/LevelMeter.h"
#include "plugin/editor/ParameterGestures.h"
#include "plugin/editor/PresetFileDropHandler.h"
#include "plugin/editor/PresetNavigator.h"
#include "plugin/editor/PresetLoadNotice.h"
#include "plugin/editor/StatusLineSources.h"
#include "gui/UpdateChecker.h"
#include "plugin/editor/LogoMenu.h"
#include "plugin/editor/ThemeCustomisation.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/events/SubscriptionToken.h"
#include "ui_core/IconButton.h"
#include "ui_core/MixerIndicatorPillbox.h"
#include "ui_core/MultiLayerLogoButton.h"
#include "ui_core/TooltipDisplayPanel.h"
#include "ui_panels/HorizontalStrip.h"
#include "ui_panels/RealtimeSafeParameterAttachment.h"
#include "plugin/editor/SettingsStrip.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class PluginAudioProcessor;
class EditorPresetServices;
class EditorAccountFlows;
class PresetBrowserOverlays;
namespace dsp_core { class AudioInputFifo; }
namespace transfer_function_editor::Controllers { class CurveEditorController; }
namespace tfe::events { struct UndoStateChanged; struct LaneSelectionChanged; }
namespace transfer_function_editor { class PresetTool; class HalvoSkiGameOverlay; }
namespace Gui { class PresetPanel; class PresetBrowserPanel; }
namespace Service { class PresetBrowserController; }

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
    static constexpr int timerIntervalMs = EditorTickPacer::activeIntervalMs;

    explicit PluginProcessorEditor (PluginAudioProcessor& processor);
    ~PluginProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // The editor's shortcuts (EditorShortcuts); a key none of them takes goes on to the host.
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    // Preset files dragged over the window: ".tfunc" and ".plvpreset" only, highlighted while
    // they hover, loaded (and plug-in presets filed into the user folder) when dropped.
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
    // A restored preset file answered the read of its credit: the strip and whatever shows the
    // file follow; nothing else of a load's refresh.
    void refreshAfterPresetFileAnswered();
    void tellRefusedPresetInForce();
    // What a drop refused or could not copy; and, while its files' work waits, what it waits for.
    void tellDropOutcome (const PresetFileDropHandler::Outcome& outcome);
    void tellDropWaiting (const juce::String& work, const juce::StringArray& dropped);
    // Settings changed anywhere (host, undo, load): the widgets that show them follow.
    void refreshSettingsWidgets();

    // The lane browser's file and preview loads: one undoable "Load Preset into Lane" into the
    // selected lane; false (and nothing changed) for bytes that are not a curve preset.
    bool loadTransferFunctionIntoSelectedLane (const void* data, size_t size, const juce::File& source);

    // Stepping and saving presets; the browsers are reached through the navigator's seams.
    PresetNavigator& getPresetNavigator() noexcept { return *presetNavigator; }
    PresetLoadNotice& getLoadNotice() noexcept { return loadNotice; }
    CurvePresetSaver& getCurvePresetSaver() noexcept { return *curvePresetSaver; }
    // The logo menu under the top bar's menu button.
    void showLogoMenu();
    void closeLogoMenu();
    bool isLogoMenuOpen() const noexcept { return logoMenu != nullptr && logoMenu->isOpen(); }
    // Run on every tick: polls the mouse and closes the menu on a press outside it.
    void dismissLogoMenuOnOutsideClick();
    // One click-away check with a given mouse state (the tick's poll, or a test's).
    void tickLogoMenuClickAway (const LogoMenu::MouseState& mouse);

    // Colours: the panel over the editor, and the restyling of every widget after a theme change.
    void showThemeOverlay();
    void refreshTheme();
    void refreshWidgetStyles();
    void refreshModulatorSlotStyles();

    // The update check and its dialog. The service's address is the product's own; tests point
    // the next check elsewhere (a loopback server) before starting it.
    void checkForUpdates();
    void setUpdateCheckOptions (UpdateChecker::Options options);
    UpdateChecker* getUpdateChecker() const noexcept { return updateChecker.get(); }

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
    // The preset library, community client, account store and the two browser models.
    EditorPresetServices* getPresetServices() const noexcept { return presetServices.get(); }
    // The two preset browsers on screen; also which one is open, its folder, stepping its rows.
    PresetBrowserOverlays* getBrowserOverlays() const noexcept { return browserOverlays.get(); }
    bool isFileDragHighlighted() const noexcept { return fileDragHighlight; }
    GlowSpillOverlay* getGlowBelow() const noexcept { return glowBelow.get(); }
    GlowSpillOverlay* getGlowAbove() const noexcept { return glowAbove.get(); }
    transfer_function_editor::HalvoSkiGameOverlay* getSkiGameOverlay() const noexcept { return skiGameOverlay.get(); }
    const editor_meter::LevelMeter& getLevelMeter() const noexcept { return levelMeter; }
    // The tick's duties and the status line's sources; views that poll or report fill their places.
    EditorTick& getEditorTick() noexcept { return editorTick; }
    EditorTickPacer& getTickPacer() noexcept { return tickPacer; }
    // Whether the tick sleeps until the host, the pointer or a key wakes it.
    bool isTickAsleep() const noexcept { return tickAsleep; }
    StatusLineSources& getStatusLineSources() noexcept { return statusSources; }
    PresetFileDropHandler& getDropHandler() noexcept { return *dropHandler; }
    LogoMenu* getLogoMenu() const noexcept { return logoMenu.get(); }
    ThemeCustomisation* getThemeCustomisation() const noexcept { return themeCustomisation.get(); }

    // The community account: the logo menu's "Manage Account...", a sign-in that runs `then`
    // once approved, and publishing a browser's selected preset (the panel shows the outcome).
    void showManageAccountDialog();
    void launchDeviceAuthThen (std::function<void()> then);
    void requestUpload (Service::PresetBrowserController& browserController, Gui::PresetBrowserPanel* panel);
    EditorAccountFlows* getAccountFlows() const noexcept { return accountFlows.get(); }
    SettingsStrip* getSettingsStrip() const noexcept { return settingsStrip.get(); }

private:
    // Construction steps, called once each, in this order.
    void loadThemeSettings();
    void themeSettingsRead();
    void buildPresetLibraryIndex();
    void createTopPanel();
    void createTransferFunctionPanel();
    void createSettingsPanel();
    void styleSettingsPanel();
    void createOverlaysAndTooltip();
    void createGlowSpillOverlays();
    void installStatusLineSources();
    void createFileDropHandler();
    void installTickDuties();
    void wireCallbacks();

    // Teardown steps, called by the destructor in this order.
    void detachParameterListeners();
    void detachModulatorSlotListeners();
    void clearWidgetCallbacks();
    void shutdownOverlays();

    // The transfer-function panel's wiring, at the end of createTransferFunctionPanel.
    void restoreEditingTool();
    void wireToolCoordinator();
    void wireTransferFunctionMixerPanel();
    void onToolChanged (transfer_function_editor::EditingTool tool);
    void onLaneSelectionChanged (const tfe::events::LaneSelectionChanged& event);
    // The lane browser belongs to the Preset tool and to a selected lane: closed after the
    // current event when either goes.
    void postLaneBrowserClose();
    void wirePresetPanelNavCallbacks (Gui::PresetPanel& panel);
    void wirePresetToolCallbacks();
    transfer_function_editor::PresetTool* activePresetTool() const;
    void syncPresetToolName();
    void refreshPresetPanel();
    // An undo, a redo or a load put another preset in force: says when its file is gone.
    void tellGonePresetPutInForce();
    // Takes back a failure told before: something since worked.
    void clearLoadFailure();

    void onUndoStateChanged (const tfe::events::UndoStateChanged& event);
    void showDisplayCurves();
    juce::Rectangle<int> menuButtonAreaInEditor() const;
    juce::UndoManager* sharedUndoManager() const noexcept;
    void updateLevelMeter();
    // Whether anything the tick's duties follow could move (see EditorTickPacer).
    bool tickHasWork();
    // Brings a slowed or sleeping tick back to its quick pace.
    void wakeTick();

    // Pointer activity anywhere in the editor brings a slowed or sleeping tick back at once; so
    // does the pointer leaving it, which closes what its hover opened.
    struct PointerActivity final : juce::MouseListener
    {
        explicit PointerActivity (PluginProcessorEditor& e) : editor (e) {}
        void mouseEnter (const juce::MouseEvent&) override { editor.wakeTick(); }
        void mouseExit (const juce::MouseEvent&) override { editor.wakeTick(); }
        void mouseMove (const juce::MouseEvent&) override { editor.wakeTick(); }
        void mouseDown (const juce::MouseEvent&) override { editor.wakeTick(); }
        void mouseUp (const juce::MouseEvent&) override { editor.wakeTick(); }
        void mouseDrag (const juce::MouseEvent&) override { editor.wakeTick(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { editor.wakeTick(); }
        PluginProcessorEditor& editor;
    };

    // Declaration order is destruction order in reverse: the subscriptions go first, the curve
    // panel last.
    PluginAudioProcessor& processorRef;
    dsp_core::AudioInputFifo* inputFifo = nullptr;
    editor_meter::LevelMeter levelMeter;
    EditorTick editorTick;
    EditorTickPacer tickPacer;
    std::array<double, 2> lastModulatorOutputs { 0.0, 0.0 };
    // Where the pointer was at the last tick, and what lay under it (compared, never called).
    juce::Point<float> lastPointerPosition;
    const juce::Component* lastComponentUnderPointer = nullptr;
    // The display curves as last handed to the curve panel, kept for their storage.
    std::vector<juce::Point<double>> shownMixPoints, shownLanePoints;
    PointerActivity pointerActivity { *this };
    std::unique_ptr<EditorTickWaker> tickWaker; // the processor calls it while the editor lives
    bool tickAsleep = false;
    transfer_function_editor::Controllers::CurveEditorController* controller = nullptr;
    // Before every view: the browsers built over its models go first.
    std::unique_ptr<EditorPresetServices> presetServices;
    // Over the services' client and account store; goes before them.
    std::unique_ptr<EditorAccountFlows> accountFlows;

    std::unique_ptr<transfer_function_editor::TransferFunctionPanel> transferFunctionPanel;
    // Bound to the panel's Morph knob: declared after the panel, so they go before it.
    std::unique_ptr<ui_panels::RealtimeSafeSliderAttachment> morphAttachment;
    std::unique_ptr<ParameterDragListener> morphDragListener;
    ParameterDragGesture morphGesture { processorRef, "morph" };

    EditorShortcuts shortcuts { processorRef };
    // The shortcuts above need the keys: the editor takes them back when they go astray.
    KeyboardFocusKeeper focusKeeper { *this };
    PresetLoadNotice loadNotice; // outlives the navigator and the browser overlays that report to it
    juce::String presetPathLastInForce; // as the last refresh after a load found it
    std::unique_ptr<PresetNavigator> presetNavigator = std::make_unique<PresetNavigator> (processorRef);
    std::unique_ptr<CurvePresetSaver> curvePresetSaver = std::make_unique<CurvePresetSaver> (processorRef, this);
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
    std::unique_ptr<GlowSpillOverlay> glowBelow;
    std::unique_ptr<GlowSpillOverlay> glowAbove;
    std::unique_ptr<transfer_function_editor::HalvoSkiGameOverlay> skiGameOverlay;
    StatusLineSources statusSources;
    std::unique_ptr<PresetFileDropHandler> dropHandler;

    std::unique_ptr<LogoMenu> logoMenu;
    std::unique_ptr<ThemeCustomisation> themeCustomisation;
    ui_core::ThemeOverlayValues themeAppliedAtOpen; // what the settings file was known to hold then
    UpdateChecker::Options updateCheckOptions;
    std::unique_ptr<UpdateChecker> updateChecker;

    bool fileDragHighlight = false;

    // After the views it places its browsers among; reset first in shutdownOverlays.
    std::unique_ptr<PresetBrowserOverlays> browserOverlays;

    tfe::SubscriptionToken undoStateSubscription;
    tfe::SubscriptionToken laneSelectionSubscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessorEditor)
};
