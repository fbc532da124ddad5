#pragma once

#include "transfer_function_editor/EditingTool.h"
#include "transfer_function_editor/PanelLayout.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "transfer_function_editor/events/SubscriptionToken.h"
#include "ui_core/ComboBoxPopupLookAndFeel.h"
#include "ui_core/IconButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class LaneMixerPanel;

namespace ui_core
{
class WaveformVisualizer;
}

namespace ui_panels
{
class EditorPanel;
}

namespace transfer_function_editor
{

class ToolCoordinator;
class MorphEditTool;
class PanelResizeHandle;

namespace Services
{
class MagicCommands;
}

/**
    The editing area of the plug-in editor: the lane mixer strip on top, the tool area with the
    mode and option buttons, a resize handle and the waveform visualizer filling the rest. It owns
    these, the tool coordinator with its five tools, the morph-edit overlay and the magic commands,
    turns the controller's events into button states, layout changes and tool switches, and button
    clicks into controller edits. The heights of the strip and the tool area move in a short
    smoothstep animation. Message thread only.
*/
class TransferFunctionPanel : public juce::Component,
                              public Controllers::CurveEditorController::SymmetrySettingsListener,
                              private juce::Timer
{
public:
    struct Style
    {
        juce::Colour backgroundColour { 0xFF555555 };
        float backgroundAlpha = 1.0f;
        float cornerRadius = 6.0f;
        float shadowAlpha = 0.06f;
        int shadowOffsetY = 1;
        int shadowRadius = 3;
        int margin = 3;
        int visualizerHeaderHeight = 32;
        int laneMixerHeight = 120;
        int compactLaneMixerHeight = 66;

        bool operator== (const Style&) const = default;
    };

    using CurveEditorController = Controllers::CurveEditorController;

    explicit TransferFunctionPanel (CurveEditorController& controller);
    ~TransferFunctionPanel() override;

    // Called after every step of the layout animation and of a resize-handle drag.
    std::function<void()> onLayoutChanged;
    // Set and read by the editor for its input-level feed; the panel does not use it.
    bool levelHighlightEnabled = false;

    //==============================================================================
    // Curves and read-out

    void setMixCurve (const std::vector<juce::Point<double>>& points);
    void setSelectedLaneCurve (const std::vector<juce::Point<double>>& points);
    // "X: 0.12  Y: -0.50" for the mouse over the visualizer, else empty.
    juce::String getHoverReadoutText() const;
    // The same for a position in the visualizer's own coordinates.
    juce::String hoverReadoutAt (juce::Point<float> visualizerPosition) const;

    void symmetrySettingsChanged() override;

    //==============================================================================
    // Style, layout and mode visibility

    void applyStyle (const Style& newStyle);
    const Style& getStyle() const noexcept { return style; }

    void animateLayoutTo (int mixerHeight, int toolAreaHeight);
    void animateToDefaultLayout();
    void snapToDefaultLayout();
    void setEditorAreaOverlay (juce::Component* overlay);
    void refreshEditingModeUi();
    void updateModeComponentsVisibility();
    void updateOptionButtonVisibility();
    void updateMorphEditOverlay();

    bool isAnimating() const noexcept { return progress < 1.0; }
    // One animation step (the timer's work).
    void stepAnimation();
    int getDefaultToolAreaHeight() const noexcept;

    // Layout state, open to the editor around its preset-browser overlays.
    int mixerHeight = 120;
    int dragStartMixerHeight = 0, dragStartToolHeight = 0;
    int fromMixer = 0, toMixer = 0, fromTool = 0, toTool = 0;
    double progress = 1.0;
    int minimumMixerHeight = 0;
    std::optional<int> laneSelectSavedMixerHeight;
    std::optional<int> browserSavedMixerHeight, browserSavedToolHeight;
    bool browserSavedScanMode = false;
    int toolAreaHeight = 0;
    std::optional<int> laneBrowserSavedMixerHeight, laneBrowserSavedToolHeight;
    bool laneBrowserSavedScanMode = false;
    bool laneBrowserOpen = false;

    // The resize handle's gestures (the handle calls them; tests may too).
    void beginHandleDrag();
    void dragHandle (int dy);

    //==============================================================================
    // Menus and magic commands

    void showVisualizerContextMenu (const juce::MouseEvent& e);
    void showMorphEditContextMenu (const juce::MouseEvent& e, int anchorIndex);
    void showBrushMenu();
    void showBrushSizeMenu();
    void showMagicCommandsMenu();

    void handleVisualizerMenuResult (int itemId);
    void handleMorphGestureMenuResult (int itemId, int lane, int anchorIndex);
    void handleBrushMenuResult (int itemId);
    void handleBrushSizeMenuResult (int itemId);
    void handleMagicCommand (int itemId);
    void setGridSize (double size, const juce::String& undoName);
    void setDisplayScale (bool logarithmic);
    void updateBrushOutline();

    // How a menu is put on screen; the result callback is safe to call after the panel is gone.
    // Tests replace it to pick items without a popup on screen.
    std::function<void (const juce::PopupMenu&, std::function<void (int)>)> menuPresenter;

    // The menus' contents as they would open now.
    juce::PopupMenu buildVisualizerMenu();
    juce::PopupMenu buildBrushMenu() const;
    juce::PopupMenu buildBrushSizeMenu() const;
    // True when the morph-gesture menu would open for that anchor (else the visualizer menu).
    bool hasRemovableMorphGesture (int lane, int anchorIndex) const;

    bool isShowingSumCurve() const noexcept { return showSumCurve; }
    bool isGridStrong() const noexcept { return gridStrong; }
    bool isLogScale() const noexcept { return logScale; }
    int getBrushIndex() const noexcept { return brushIndex; }
    int getBrushSizeIndex() const noexcept { return brushSizeIndex; }
    bool isMorphEditActive() const noexcept { return morphEditActive; }

    //==============================================================================
    // Access for the editor

    ToolCoordinator* getToolCoordinator() const noexcept { return toolCoordinator.get(); }
    LaneMixerPanel* getLaneMixerPanel() const noexcept { return laneMixerPanel.get(); }
    ui_panels::EditorPanel* getEditorPanel() const noexcept { return editorPanel.get(); }
    ui_core::WaveformVisualizer* getVisualizer() const noexcept { return visualizer.get(); }
    MorphEditTool* getMorphEditTool() const noexcept { return morphEditTool.get(); }
    juce::Rectangle<int> getResizeHandleBounds() const;
    juce::Component* getEditorAreaOverlay() const noexcept { return editorAreaOverlay; }

    // Buttons by role, for the editor's wiring and for tests.
    ui_core::IconButton* getModeButton (EditingTool tool) const noexcept;
    ui_core::IconButton& getSnapButton() const noexcept { return *snapButton; }
    ui_core::IconButton& getBrushButton() const noexcept { return *brushButton; }
    ui_core::IconButton& getBrushSizeButton() const noexcept { return *brushSizeButton; }
    ui_core::IconButton& getMagicButton() const noexcept { return *magicButton; }
    ui_core::IconButton& getOddSymmetryButton() const noexcept { return *oddSymmetryButton; }
    ui_core::IconButton& getMorphEditButton() const noexcept { return *morphEditButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override { stepAnimation(); }

    void createModeButtons();
    void createOptionButtons();
    void createMorphEditTool();
    void modeButtonClicked (EditingTool tool);
    void snapButtonClicked();
    void synchroniseGridDisplay();
    void onSettingsChanged (bool snapEnabled, double gridSize, bool oddSymmetry);
    void onSplineChanged (bool splineToolActive);
    void onLaneSelectionChanged();
    void layOutForLaneSelection();
    void turnMorphEditOff();
    void pushBrushChoice (bool includeStrategy);
    void updateBrushButtons();
    void placeEditorAreaOverlay();
    panel_layout::Metrics metrics() const noexcept;
    EditingTool activeTool() const;
    bool selectedLaneOddSymmetry() const;
    void applyInlineMagicCommand (int itemId);

    template <typename Menu, typename Handler>
    void showMenuAsync (Menu menu, juce::LookAndFeel& look, juce::Component* target, Handler handler);

    CurveEditorController& controller;
    Style style;
    // The drop shadow behind the rounded background, rendered when the size or style changes:
    // blurring a window-sized shape on every paint costs more than a frame.
    juce::Image shadowImage;
    void rebuildShadow();

    std::unique_ptr<ui_core::WaveformVisualizer> visualizer;
    std::unique_ptr<ToolCoordinator> toolCoordinator;
    std::unique_ptr<LaneMixerPanel> laneMixerPanel;
    std::unique_ptr<ui_panels::EditorPanel> editorPanel;
    std::unique_ptr<ui_core::IconButton> paintButton, splineButton, equationButton, presetButton, harmonicButton;
    std::unique_ptr<ui_core::IconButton> morphEditButton;
    std::unique_ptr<MorphEditTool> morphEditTool;
    bool morphEditActive = false;
    bool splineActiveSeen = false;
    std::vector<juce::Component*> modeButtons;
    std::vector<juce::Component*> optionButtons;
    std::unique_ptr<ui_core::IconButton> snapButton;
    ui_core::ComboBoxPopupLookAndFeel visualizerMenuLook;
    std::unique_ptr<ui_core::IconButton> brushButton;
    std::uint8_t brushIndex = 0;
    ui_core::ComboBoxPopupLookAndFeel brushMenuLook;
    std::unique_ptr<ui_core::IconButton> brushSizeButton;
    int brushSizeIndex = 1;
    ui_core::ComboBoxPopupLookAndFeel brushSizeMenuLook;
    std::unique_ptr<ui_core::IconButton> magicButton;
    ui_core::ComboBoxPopupLookAndFeel magicMenuLook;
    std::unique_ptr<Services::MagicCommands> magicCommands;
    std::unique_ptr<ui_core::IconButton> oddSymmetryButton;
    bool showSumCurve = true;
    bool gridStrong = false;
    bool logScale = false;
    std::vector<juce::Point<double>> mixCurve;
    std::unique_ptr<PanelResizeHandle> resizeHandle;
    juce::Component* editorAreaOverlay = nullptr;
    bool symmetryListenerRegistered = false;

    tfe::SubscriptionToken settingsChangedToken, splineChangedToken, laneSelectionToken;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TransferFunctionPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransferFunctionPanel)
};

// The magic-commands menu: the items in their fixed order with separators.
juce::PopupMenu buildMagicCommandsMenu();
// The undo name of a magic-command id, empty for ids that are not commands.
juce::String magicCommandUndoName (int itemId);
// The brush button's icon file and tooltip for a brush index (0 Standard ... 4 Texture).
struct BrushLook
{
    const char* iconFile;
    const char* tooltip;
};
BrushLook brushLook (int brushIndex);
BrushLook brushSizeLook (int brushSizeIndex);
// The brush outline's radius in pixels for a brush radius in samples.
int brushOutlineRadiusFor (int brushRadiusSamples);

} // namespace transfer_function_editor
