#pragma once

#include "transfer_function_editor/EditingToolBase.h"
#include "transfer_function_editor/Snapshot.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "transfer_function_editor/panels/LaneValueEditCard.h"
#include "ui_components/HarmonicBalanceDisplay.h"
#include "ui_core/ComboBoxPopupLookAndFeel.h"
#include "ui_core/CustomScrollBarLookAndFeel.h"
#include "ui_core/DepthThumb.h"
#include "ui_core/FrameHold.h"
#include "ui_core/IconButton.h"
#include "ui_core/InlineComboBox.h"
#include "ui_core/Rotary3DKnob.h"
#include "ui_core/VerticalSlider.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/**
    The strip under the curve view that shows every lane of the lane mixer side by side: an amount
    slider, a depth thumb and a label per lane, the mixer-mode selector and the Morph knob at the
    left, and buttons that add and remove lanes. Slider, thumb, label, knob and button input becomes
    controller operations (most of them named undo steps); a 33 ms poll and the controller's events
    keep the rows in step with the model, whoever changed it (undo, automation, preset loads).

    The poll writes nothing back to the model and repaints only what changed, so it stays cheap at
    100 lanes. Message thread only.
*/
class LaneMixerPanel : public transfer_function_editor::EditingToolBase,
                       private juce::Slider::Listener,
                       private juce::ScrollBar::Listener,
                       private juce::Timer
{
public:
    using CurveEditorController = transfer_function_editor::Controllers::CurveEditorController;
    class SliderContainer;

    explicit LaneMixerPanel (CurveEditorController& controllerToUse);
    ~LaneMixerPanel() override;

    std::function<void (int mode)> onMixerModeChanged;
    std::function<int()> getMixerMode;
    std::function<void (bool)> onScanModeChanged;
    std::function<void (double)> onMorphValueChanged;
    // A solo's Morph reset, set by the owner of the Morph parameter: sets Morph to 0 as one user
    // edit and returns the already-applied share of the solo's undo step that moves it back and
    // forth (null when nothing changed). The share must not refer to the panel or its knob: the
    // history may outlive both. Unset, the solo resets the knob alone.
    std::function<std::unique_ptr<juce::UndoableAction>()> onSoloResetsMorph;

    void activate (const transfer_function_editor::Snapshot&) override;
    void deactivate() override;
    juce::String getStatusText() const override;
    void refreshTheme() override;

    // Shows the mode (0 Blend, 1 Scan, 2 Series) without reporting it through onMixerModeChanged.
    void setMixerModeDisplay (int mode);
    bool isScanMode() const noexcept { return scanMode; }
    ui_core::Rotary3DKnob& getMorphKnob() noexcept { return *morphKnob; }

    // The poll: brings sliders, thumbs and effective amounts in line with the model.
    void refresh();

    // The poll runs every 33 ms, and refreshes only when the model or the panel's state moved;
    // after 0.5 s without a move it slows to every 250 ms, until a move or mixerChanged() (the
    // mixer's counters moved, message thread) brings it back.
    static constexpr int pollIntervalMs = 33;
    static constexpr int idlePollIntervalMs = 250;
    static constexpr int idleAfterPolls = 15;
    void mixerChanged();
    int getPollIntervalMs() const noexcept { return getTimerInterval(); }

    // The display shows a new frame of the mixer (the owner's curve view), the next one due
    // within `frameLengthMs`: the rows follow now, so that what they repaint is drawn in the
    // frame's paint. While frames come the poll leaves the rows to them (and slows down).
    void showFrame (double frameLengthMs);
    void setFrameClock (dsp_core::WorkPacer::Clock clock) { frameHold.setClock (std::move (clock)); }

    void setModulationDepthMode (bool enabled);
    void setModulationSlot (int slot);

    // The colour of what lies beneath the panel, when that is one opaque colour (transparent
    // otherwise). The panel then paints it as its background, covers itself and keeps its
    // picture: a repaint over it (the curve's glow reaching above the curve view, in every frame
    // of a moving curve) copies the picture instead of painting every row beneath again, while
    // the rows' own repaints renew their parts of it.
    void setBackdrop (juce::Colour colour);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The Morph knob's context menu, built apart from showing it so that its items can be picked
    // directly; item 1 clears all morph destinations, item 2 all morph gestures.
    juce::PopupMenu buildMorphKnobMenu() const;
    void handleMorphMenuResult (int result);

    //==============================================================================
    // Parts, for the owner's wiring and for tests
    int getNumLanes() const noexcept { return numLanes; }
    ui_core::VerticalSlider* getSlider (int lane) const;
    ui_core::DepthThumb* getDepthThumb (int lane) const;
    SliderContainer& getStrip() noexcept { return *sliderContainer; }
    juce::Viewport& getViewport() noexcept;
    juce::ScrollBar& getScrollBar() noexcept { return *scrollBar; }
    ui_core::IconButton& getAddLaneButton() noexcept { return *addLaneButton; }
    ui_core::IconButton& getRemoveLaneButton() noexcept { return *removeLaneButton; }
    ui_core::CompactComboBox& getMixerModeCombo() noexcept { return *mixerModeCombo; }
    transfer_function_editor::LaneValueEditCard& getValueEditCard() noexcept { return *valueEditCard; }
    ui_components::HarmonicBalanceDisplay* getHarmonicBalanceDisplay() const noexcept { return harmonicBalanceDisplay.get(); }
    int getHoveredLane() const noexcept { return hoveredLane; }

    // A row's hover (its slider or thumb entered or left), as the row trackers report it.
    void rowHoverChanged (int lane, bool entered);
    // The Morph knob's hover and right-button press, as its hover listener reports them.
    void morphKnobHoverChanged (bool entered);
    void showMorphKnobContextMenu();

private:
    class SliderMouseTracker;
    class MorphKnobHoverListener;
    class ScrollNotifyViewport;
    class SliderFocusListener;

    // Rows
    void createRows();
    void rebuildSliders();
    void wireSliderDepthCallbacks();
    void applyThumbStyles();
    void attachTrackers();
    void detachTrackers();

    // Display
    void applyModeVisibility();
    void updateMorphKnobTooltip();
    void updateSliderTooltips();
    void updateEffectiveAmount (int lane, double morph);
    // `onlyInView`: only the lanes the viewport shows. Each display frame of a moving mixer moves
    // the effective amount of every lane, and a hundred lanes hold ten in view; the rest are
    // brought up to date when the view moves over them.
    void updateEffectiveAmounts (double morph, int laneToSkip, bool onlyInView);
    void visibleLanesChanged();
    void updateEffectiveAmountAtKnob (int lane);
    void syncScrollBar();
    void updateLaneButtons();
    void refreshThumbDepths (int laneToSkip);

    // Input
    void showValueEditCard (int lane, bool focusDepth);
    void handleTypedAmount (int lane, double value);
    void handleTypedDepth (int lane, double depth);
    void handleSolo (int lane);
    std::unique_ptr<juce::UndoableAction> resetMorphForSolo();
    void morphKnobValueChanged();
    juce::String amountUndoName (int lane) const;
    juce::String depthUndoName() const;

    // Model reads (0 outside the lanes)
    double laneAmplitude (int lane) const;
    double laneBlendDepth (int lane) const;
    double laneThumbDepth (int lane) const;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    void timerCallback() override;

    int sliderIndex (const juce::Slider* slider) const;

    int numLanes = 0;
    std::vector<std::unique_ptr<ui_core::VerticalSlider>> sliders;
    std::vector<std::unique_ptr<ui_core::DepthThumb>> depthThumbs;
    std::unique_ptr<ui_components::HarmonicBalanceDisplay> harmonicBalanceDisplay;
    int hoveredLane = -1;
    int draggingSliderLane = -1;
    std::unique_ptr<ScrollNotifyViewport> viewport;
    std::unique_ptr<SliderContainer> sliderContainer;
    std::unique_ptr<juce::ScrollBar> scrollBar;
    std::unique_ptr<ui_core::CustomScrollBarLookAndFeel> scrollBarLookAndFeel;
    std::unique_ptr<SliderFocusListener> focusListener;
    std::unique_ptr<ui_core::IconButton> addLaneButton;
    std::unique_ptr<ui_core::IconButton> removeLaneButton;
    std::unique_ptr<ui_core::CompactComboBox> mixerModeCombo;
    std::unique_ptr<ui_core::Rotary3DKnob> morphKnob;
    bool scanMode = false;
    tfe::SubscriptionToken harmonicsToken, laneCountToken, laneSelectionToken;
    std::unique_ptr<transfer_function_editor::LaneValueEditCard> valueEditCard;
    int draggingDepthLane = -1;
    bool morphKnobDragging = false;
    bool modulationDepthMode = false;
    int modulationSlot = 0;
    juce::Colour backdrop;
    std::vector<std::unique_ptr<SliderMouseTracker>> sliderTrackers;
    std::unique_ptr<MorphKnobHoverListener> morphKnobHoverListener;
    ui_core::ComboBoxPopupLookAndFeel popupLookAndFeel;

    // The amplitude each slider's tooltip was last written for, so the poll formats a tooltip
    // only when the amplitude moved.
    std::vector<std::optional<double>> tooltipAmplitudes;
    std::uint64_t tooltipNamesVersion = 0; // the lane names the tooltips were written with
    // Brings the labels, and the tooltips that name them, in line with the lanes' names.
    void refreshLaneNames();
    // "Lane " and the lane's label text: how faders and thumbs name their lane.
    juce::String laneTitle (int lane) const;

    // The equation lanes left silent by their cost, by name: said for notDrawnHoldMs after the
    // set changes, and whenever the mouse is over the panel.
    static constexpr juce::uint32 notDrawnHoldMs = 8000;
    juce::String notDrawnEquationsText() const;
    mutable std::vector<int> notDrawnSeen;
    mutable juce::uint32 notDrawnSeenAt = 0;

    // What the last refresh showed: the poll refreshes again only once any of it moved.
    struct PollState
    {
        std::uint64_t mixerVersion = 0;
        int lanes = 0, draggingLane = -1, slot = 0;
        double morph = 0.0;
        bool scan = false, depthMode = false;
        bool operator== (const PollState&) const = default;
    };
    PollState pollState() const;
    std::optional<PollState> lastRefreshed;
    int quietPolls = 0;
    ui_core::FrameHold frameHold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneMixerPanel)
};

/**
    The lane strip: the rows side by side, each an amount slider with its depth thumb to the right
    and a label underneath. Columns share the width given (at least 36 px each), and the strip widens
    itself beyond it when the lanes do not fit, for the panel's viewport to scroll. Also owns the
    labels' Scan highlight and the inline rename.
*/
class LaneMixerPanel::SliderContainer : public juce::Component
{
public:
    using Sliders = std::vector<std::unique_ptr<ui_core::VerticalSlider>>;
    using Thumbs = std::vector<std::unique_ptr<ui_core::DepthThumb>>;

    SliderContainer (const Sliders& sliderList, const Thumbs& thumbList, CurveEditorController& controllerToUse);
    ~SliderContainer() override;

    std::function<void (int lane)> onSoloLane;

    void rebuildLabels();
    /** Sets every label whose text no longer names its lane. */
    void refreshLabelTexts();
    /** Moves on whenever any lane's label text changed. */
    std::uint64_t getLabelTextsVersion() const;
    void updateLabelSelection (int lane);
    void updateScanHighlight();
    void setScanHighlight (bool on) noexcept { scanHighlight = on; }
    void setScanPosition (double position) noexcept { scanPosition = position; }
    bool isScanHighlightOn() const noexcept { return scanHighlight; }
    void setDepthThumbsActive (bool active);
    void refreshDepthThumbs (int laneToSkip, bool modulationMode, int slot);
    void beginInlineRename (int lane);
    void endInlineRename (bool commit);
    /** What lane `lane` is called (dsp_core/LaneNames.h), or its number while nothing names it. */
    juce::String getLaneLabelText (int lane) const;

    int getNumLabels() const noexcept { return (int) labels.size(); }
    juce::TextButton* getLabel (int lane) const;
    juce::TextEditor* getRenameEditor() const noexcept { return renameEditor.get(); }
    int getRenamingLane() const noexcept { return renamingLane; }

    // Label input, as the labels' listeners report it. A left press reports how many clicks it
    // completes (2 for the second press of a double-click). A click on the selected lane's label
    // deselects it once the double-click time has passed without a second press (a rename).
    void labelLeftPressed (int lane, int numberOfClicks);
    void labelClicked (int lane);
    void labelRightPressed (int lane);
    void labelDoubleClicked (int lane);

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    class LabelMouseListener;

    // Column geometry shared by layout: thumb column width and its half.
    int thumbColumnWidth() const;
    // What a lane's label text was built from.
    struct NameSource
    {
        explicit NameSource (const dsp_core::LaneMixer::Lane& lane);
        bool names (const dsp_core::LaneMixer::Lane& lane) const noexcept;

        juce::String customName, contentName, presetSourcePath;
        int contentType, harmonicNumber;
    };

    // Every live lane's label text, built again only when a lane's name source moved.
    const juce::StringArray& currentLabelTexts() const;
    void retireRenameEditor();
    void followRenamedLane();

    const Sliders* sliders = nullptr;
    const Thumbs* depthThumbs = nullptr;
    CurveEditorController* controller = nullptr;
    std::vector<std::unique_ptr<juce::TextButton>> labels;
    std::vector<std::unique_ptr<LabelMouseListener>> labelListeners;
    mutable std::vector<NameSource> nameSources;
    mutable juce::StringArray labelTexts;
    mutable std::uint64_t labelTextsVersion = 0;
    tfe::SubscriptionToken laneSelectionToken, laneRenamedToken;
    std::unique_ptr<juce::TextEditor> renameEditor;
    int renamingLane = -1;
    int renamingLaneId = -1; // follows the lane when lanes move under an open rename
    double scanPosition = 0.0;
    bool scanHighlight = false;
    bool suppressNextClick = false;
    // Counts label presses and clicks; a pending deselect applies only if none came after it.
    std::uint64_t labelInputCount = 0;

    // Rename editors that ended from inside their own callbacks: hidden at once, deleted on a
    // later message, when no callback of theirs is running any more.
    std::vector<std::unique_ptr<juce::TextEditor>> retiredRenameEditors;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderContainer)
};
