/*
 * Runs the lane strip's panel: it builds one slider and one depth thumb per mixer lane, lays them
 * out beside a mode selector and a morph knob, and keeps them in line with the controller's lane
 * mixer. Changes arrive from a timer, from display frames and from controller events. The first
 * two compare a small record of the model's and the panel's state with the one last shown, and
 * call refresh() when they differ. A changed lane count goes through rebuildSliders(), which
 * replaces the rows and then refreshes them. Row vectors, trackers and tooltip caches are indexed
 * by lane, so they must be torn down and rebuilt together, trackers first.
 */
#include "transfer_function_editor/panels/LaneMixerPanel.h"

#include "ui_core/EmbeddedDrawings.h"
#include "ui_core/KeptComponentPicture.h"
#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/MixerModeCombo.h"
#include "ui_core/theme/PanelStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"

#include <cmath>
#include <limits>

namespace
{

constexpr int leftColumnWidth = 60;
constexpr int leftColumnGap = 4;
constexpr int selectorHeight = 20;
// The left column spans x = 1 to 61, so a 52 px knob at x = 5 leaves 4 px free on each side.
constexpr int knobX = 5;
constexpr int knobWidth = 52;
constexpr int laneButtonSize = 16;
constexpr int laneButtonsWidth = 34; // both buttons and the space between them
constexpr int scrollBarHeight = 8;
constexpr int maxLanes = dsp_core::LaneMixer::maxLanes;

// The knob's height: its 270-degree arc reaches below the centre by |cos(start angle)| of its
// 20-px radius, over the 26-px body, with room for the stroke.
int morphKnobHeight()
{
    // |cos(135°)| * 20 is about 14.14; with 26 and 4.5 that is 44.64, rounded up to 45, and the
    // extra pixel makes 46.
    return (int) std::ceil (std::abs (std::cos (2.3561945)) * 20.0 + 26.0 + 4.5) + 1;
}

// The depth colour is what tells the two kinds of depth apart; the other values are the same in
// both modes.
ui_core::DepthThumbStyle thumbStyle (bool modulationDepthMode)
{
    const auto& palette = ui_core::theme::palette();
    ui_core::DepthThumbStyle style;
    style.lineColour = palette[18];
    style.depthColour = palette[modulationDepthMode ? 49 : 45];
    style.thumbSize = 9.0f;
    style.lineWidth = 2.0f;
    style.columnMargin = 2.5f;
    return style;
}

void applyThumbStyle (ui_core::DepthThumb& thumb, const ui_core::DepthThumbStyle& style)
{
    // Styles are reapplied on each theme or mode change, so an equal style returns before it costs
    // a repaint.
    if (thumb.style == style)
        return;
    thumb.style = style;
    thumb.repaint();
}

ui_core::IconButtonStyle laneButtonStyle (bool themed)
{
    auto style = ui_core::theme::makeCompactIconButtonStyle();
    // Built once with the compact style as it is; the theme refresh tightens the icon.
    style.margin = themed ? 2 : 0;
    style.iconSize = themed ? 12 : 15;
    return style;
}

// A lane's amount and its depths are all shares of its curve in the mix, so the editor reads them
// alike: a whole percentage, as the depth rings do ("54%", "-50%").
juce::String shareText (double share)
{
    // NaN and infinity have no meaningful integer rounding, so they show as "-"; 0.543 gives
    // "54%".
    return std::isfinite (share) ? juce::String (juce::roundToInt (share * 100.0)) + "%" : juce::String ("-");
}
} // namespace

//==============================================================================
class LaneMixerPanel::ScrollNotifyViewport : public juce::Viewport
{
public:
    std::function<void()> onVisibleAreaChanged;

    // The viewport calls this whenever its view moves or changes size, whether by wheel, focus
    // scrolling, the separate scroll bar or layout, so the panel needs one hook for all of them.
    void visibleAreaChanged (const juce::Rectangle<int>&) override
    {
        if (onVisibleAreaChanged)
            onVisibleAreaChanged();
    }
};

// Reports hover for one row. The same tracker listens to the row's slider and its thumb, so moving
// between the two arrives as an exit and an enter for the same lane. It holds a lane number rather
// than a component, and is therefore valid only for the set of rows it was attached to.
class LaneMixerPanel::SliderMouseTracker : public juce::MouseListener
{
public:
    SliderMouseTracker (LaneMixerPanel& owner, int laneIndex) : panel (owner), lane (laneIndex) {}

    void mouseEnter (const juce::MouseEvent&) override { panel.rowHoverChanged (lane, true); }
    void mouseExit (const juce::MouseEvent&) override { panel.rowHoverChanged (lane, false); }

    const int laneIndex() const noexcept { return lane; }

private:
    LaneMixerPanel& panel;
    int lane;
};

class LaneMixerPanel::MorphKnobHoverListener : public juce::MouseListener
{
public:
    explicit MorphKnobHoverListener (LaneMixerPanel& owner) : panel (owner) {}

    void mouseEnter (const juce::MouseEvent&) override { panel.morphKnobHoverChanged (true); }
    void mouseExit (const juce::MouseEvent&) override { panel.morphKnobHoverChanged (false); }

    // Runs in addition to the knob's own mouse handling, so the other buttons are left to the
    // knob.
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (e.mods.isRightButtonDown())
            panel.showMorphKnobContextMenu();
    }

private:
    LaneMixerPanel& panel;
};

// Keeps the focused row in view: a focused component inside the strip is scrolled just into view.
class LaneMixerPanel::SliderFocusListener : public juce::FocusChangeListener
{
public:
    // Keeps references to both components, so it must be taken off the desktop's listener list
    // before either is destroyed; the panel's destructor does so.
    SliderFocusListener (juce::Viewport& viewportToScroll, juce::Component& stripToWatch)
        : viewport (viewportToScroll), strip (stripToWatch)
    {
    }

    void globalFocusChanged (juce::Component* focused) override
    {
        // Focus changes are reported for the whole desktop, with null when nothing has focus. The
        // parent test also accepts deeper descendants, such as a text field within a slider.
        if (focused == nullptr || (focused != &strip && ! strip.isParentOf (focused)))
            return;

        // The strip is the viewed component, so its coordinates are the ones the view position is
        // given in. With a view of 0 to 360, a component spanning 396 to 420 moves the view to x =
        // 60, just enough to show its right edge.
        const auto area = strip.getLocalArea (focused, focused->getLocalBounds());
        const int viewX = viewport.getViewPositionX();
        const int viewWidth = viewport.getWidth();
        if (area.getX() < viewX)
            viewport.setViewPosition (area.getX(), 0);
        else if (area.getRight() > viewX + viewWidth)
            viewport.setViewPosition (area.getRight() - viewWidth, 0);
    }

private:
    juce::Viewport& viewport;
    juce::Component& strip;
};

//==============================================================================
LaneMixerPanel::LaneMixerPanel (CurveEditorController& controllerToUse) : EditingToolBase (controllerToUse)
{
    // The panel's own count of the rows it has built. refresh() compares it with the mixer's count
    // to notice that the rows are out of date, so the two must be read separately.
    numLanes = controller.getLaneMixer().numLanes;
    createRows();

    viewport = std::make_unique<ScrollNotifyViewport>();
    // The strip takes the vectors themselves, which is why rebuildSliders() clears and refills
    // them in place. They are declared before the strip, so they also outlive it on destruction.
    sliderContainer = std::make_unique<SliderContainer> (sliders, depthThumbs, controller);
    sliderContainer->onSoloLane = [this] (int lane) { handleSolo (lane); };
    // The false keeps ownership with the panel's unique_ptr; otherwise the viewport would delete
    // the strip as well.
    viewport->setViewedComponent (sliderContainer.get(), false);
    // The viewport's own bars stay hidden, but the last argument still lets it scroll sideways by
    // wheel or touch; the separate bar above the strip shows the position.
    viewport->setScrollBarsShown (false, false, false, true);

    scrollBar = std::make_unique<juce::ScrollBar> (false);
    scrollBarLookAndFeel = std::make_unique<ui_core::CustomScrollBarLookAndFeel>();
    scrollBarLookAndFeel->style = ui_core::theme::makeScrollBarStyle();
    scrollBar->setLookAndFeel (scrollBarLookAndFeel.get());
    scrollBar->setAutoHide (true);
    scrollBar->addListener (this);
    addAndMakeVisible (*scrollBar);

    // From here on the viewport can call back while the constructor is still running, so
    // visibleLanesChanged() and syncScrollBar() check for parts that do not exist yet.
    viewport->onVisibleAreaChanged = [this] { visibleLanesChanged(); };
    addAndMakeVisible (*viewport);

    focusListener = std::make_unique<SliderFocusListener> (*viewport, *sliderContainer);
    juce::Desktop::getInstance().addFocusChangeListener (focusListener.get());

    laneCountToken = controller.laneCountChanged.subscribe ([this] (const tfe::events::LaneCountChanged&) {
        rebuildSliders();
        updateLaneButtons();
    });

    addLaneButton = std::make_unique<ui_core::IconButton> ("addLane");
    removeLaneButton = std::make_unique<ui_core::IconButton> ("removeLane");
    addLaneButton->setIconSvg (ui_core::embeddedSvg ("plus.svg").toRawUTF8());
    removeLaneButton->setIconSvg (ui_core::embeddedSvg ("minus.svg").toRawUTF8());
    addLaneButton->setTooltip ("Duplicate Lane (+)"); // named as its undo step
    removeLaneButton->setTooltip ("Remove Lane (-)");
    for (auto* button : { addLaneButton.get(), removeLaneButton.get() })
    {
        button->setStyle (laneButtonStyle (false));
        addAndMakeVisible (*button);
    }
    // The selection is passed on as it is, negative when no lane is selected, unlike the remove
    // button, which picks a lane itself.
    addLaneButton->onClick = [this] { controller.addLane (controller.getSelectedLane()); };
    removeLaneButton->onClick = [this] {
        const int selected = controller.getSelectedLane();
        // With nothing selected the last lane goes: lane 4 of five. An empty mixer gives -1, which
        // the check below turns into no action.
        const int lane = selected >= 0 ? selected : controller.getLaneMixer().numLanes - 1;
        if (lane >= 0)
            controller.removeLane (lane); // the rows follow LaneCountChanged
    };

    laneSelectionToken = controller.laneSelectionChanged.subscribe ([this] (const tfe::events::LaneSelectionChanged&) {
        // Same rule as updateLaneButtons(): the last remaining lane cannot be removed.
        removeLaneButton->setEnabled (controller.getLaneMixer().numLanes >= 2);
    });
    updateLaneButtons();

    mixerModeCombo = ui_core::theme::createMixerModeCombo();
    mixerModeCombo->setSelectedId (ui_core::theme::blendItemId);
    // Combo ids start at 1 and modes at 0, so id 1 is reported as mode 0. The owner hears of the
    // mode before the panel changes its layout, which may in turn report a Scan change.
    mixerModeCombo->onSelectionChanged = [this] (int id) {
        if (onMixerModeChanged)
            onMixerModeChanged (id - 1);
        applyModeVisibility();
    };
    addAndMakeVisible (*mixerModeCombo);

    morphKnob = std::make_unique<ui_core::Rotary3DKnob>();
    morphKnob->setStyle (ui_core::theme::makeRotaryKnobStyle());
    morphKnob->setRange (0.0, 1.0, 0.0);
    morphKnob->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    morphKnob->onValueChange = [this] { morphKnobValueChanged(); };
    // The drag flag lets getStatusText() keep showing the knob's value while the pointer has left
    // the knob in mid-drag.
    morphKnob->onDragStart = [this] { morphKnobDragging = true; };
    morphKnob->onDragEnd = [this] { morphKnobDragging = false; };
    addAndMakeVisible (*morphKnob);
    updateMorphKnobTooltip();

    morphKnobHoverListener = std::make_unique<MorphKnobHoverListener> (*this);
    // The false limits the listener to the knob itself, without its child components.
    morphKnob->addMouseListener (morphKnobHoverListener.get(), false);

    valueEditCard = std::make_unique<transfer_function_editor::LaneValueEditCard>();
    valueEditCard->onBaseChanged = [this] (int lane, double value) { handleTypedAmount (lane, value); };
    valueEditCard->onDepthChanged = [this] (int lane, double depth) { handleTypedDepth (lane, depth); };

    popupLookAndFeel.setStyle (ui_core::theme::makeDropdownStyle().popup);

    wireSliderDepthCallbacks();
    // Comes last because refresh() uses the viewport, the strip and the knob without checking them
    // for null.
    refresh();
}

// Undoes every registration while all members still exist. Relying on member destruction alone
// would leave the desktop with a dead focus listener.
LaneMixerPanel::~LaneMixerPanel()
{
    stopTimer();
    juce::Desktop::getInstance().removeFocusChangeListener (focusListener.get());
    morphKnob->removeMouseListener (morphKnobHoverListener.get());
    // Must run while the sliders and thumbs exist, since it finds them by lane to take the
    // trackers off.
    detachTrackers();
    for (auto& slider : sliders)
        slider->removeListener (this);
    scrollBar->removeListener (this);
    // The look-and-feel is declared after the bar and so destroyed before it; without this the bar
    // would briefly point at a deleted object.
    scrollBar->setLookAndFeel (nullptr);
    // The strip is destroyed before the viewport. Detaching it here means any callback this causes
    // still finds the whole panel in place.
    viewport->setViewedComponent (nullptr, false);
}

//==============================================================================
ui_core::VerticalSlider* LaneMixerPanel::getSlider (int lane) const
{
    return lane >= 0 && lane < (int) sliders.size() ? sliders[(size_t) lane].get() : nullptr;
}

ui_core::DepthThumb* LaneMixerPanel::getDepthThumb (int lane) const
{
    // Returns null for any lane without a row, including -1, so callers can pass a "no drag" value
    // directly and test the result.
    return lane >= 0 && lane < (int) depthThumbs.size() ? depthThumbs[(size_t) lane].get() : nullptr;
}

juce::Viewport& LaneMixerPanel::getViewport() noexcept
{
    return *viewport;
}

// Compares addresses, so a slider from an earlier set of rows gives -1 rather than a wrong lane.
int LaneMixerPanel::sliderIndex (const juce::Slider* slider) const
{
    for (size_t i = 0; i < sliders.size(); ++i)
        if (sliders[i].get() == slider)
            return (int) i;
    return -1;
}

double LaneMixerPanel::laneAmplitude (int lane) const
{
    const auto& mixer = controller.getLaneMixer();
    // A relaxed load is enough because the value is shown on its own and orders no other data. A
    // lane the mixer does not hold reads as 0.
    return mixer.isValidLaneIndex (lane) ? mixer.lanes[(size_t) lane].amplitude.load (std::memory_order_relaxed) : 0.0;
}

double LaneMixerPanel::laneBlendDepth (int lane) const
{
    const auto& mixer = controller.getLaneMixer();
    return mixer.isValidLaneIndex (lane) ? mixer.lanes[(size_t) lane].blendDepth.load (std::memory_order_relaxed) : 0.0;
}

double LaneMixerPanel::laneThumbDepth (int lane) const
{
    // The thumb's meaning depends on the mode: the selected modulation slot's depth, or the lane's
    // morph depth.
    return modulationDepthMode ? controller.getLaneModulationDepth (lane, modulationSlot) : laneBlendDepth (lane);
}

//==============================================================================
// Activation and the poll

void LaneMixerPanel::activate (const transfer_function_editor::Snapshot&)
{
    harmonicsToken = controller.harmonicsChanged.subscribe ([this] (const tfe::events::HarmonicsChanged&) { refresh(); });

    // Activation can follow another activation without a deactivation between them; attaching
    // again without this would report each hover twice.
    detachTrackers();
    if (harmonicBalanceDisplay != nullptr)
        removeChildComponent (harmonicBalanceDisplay.get());
    harmonicBalanceDisplay = std::make_unique<ui_components::HarmonicBalanceDisplay>();
    addAndMakeVisible (*harmonicBalanceDisplay);
    attachTrackers();

    // Layout comes before the refresh because refresh() updates the effective amounts of the
    // sliders in view, which needs their bounds.
    resized();
    refresh();
    startTimer (pollIntervalMs);
}

// Stops what serves a visible panel. The lane-count subscription stays, so the rows still follow
// added and removed lanes while the panel is inactive.
void LaneMixerPanel::deactivate()
{
    stopTimer();
    valueEditCard->hide();
    harmonicsToken.reset();
    detachTrackers();
    harmonicBalanceDisplay.reset();
}

void LaneMixerPanel::timerCallback()
{
    // While the display's frames refresh the rows, a refresh here would only repaint them in a
    // paint of its own between two frames.
    if (frameHold.pollMayRun() && lastRefreshed != pollState())
    {
        refresh();
        quietPolls = 0;
    }
    else
    {
        // Names are no part of the sound: a change of them alone moves no version.
        refreshLaneNames();
        // Stops counting at the limit. Fifteen polls of 33 ms make 495 ms without a change, after
        // which the 250 ms interval applies.
        if (quietPolls < idleAfterPolls)
            ++quietPolls;
    }
    const int next = quietPolls >= idleAfterPolls ? idlePollIntervalMs : pollIntervalMs;
    // startTimer() begins the countdown anew, so it is called only when the interval really
    // changes.
    if (next != getTimerInterval())
        startTimer (next);
}

void LaneMixerPanel::mixerChanged()
{
    quietPolls = 0;
    // A stopped timer is left stopped: an inactive panel must not start polling because the mixer
    // moved.
    if (isTimerRunning() && getTimerInterval() != pollIntervalMs)
        startTimer (pollIntervalMs);
}

void LaneMixerPanel::showFrame (double frameLengthMs)
{
    if (lastRefreshed != pollState())
        refresh();
    // Noted even when nothing was refreshed, because it is the arrival of frames that holds the
    // poll back, not a change in the model.
    frameHold.noteFrame (frameLengthMs, pollIntervalMs);
}

LaneMixerPanel::PollState LaneMixerPanel::pollState() const
{
    const auto& mixer = controller.getLaneMixer();
    // The knob's displayed value is part of the state because the effective amounts depend on it,
    // and it can move without a new mixer version. Before the knob exists it counts as 0.
    return { mixer.version.load(), mixer.numLanes, draggingSliderLane, modulationSlot,
             morphKnob != nullptr ? morphKnob->getDisplayedValue() : 0.0, scanMode, modulationDepthMode };
}

void LaneMixerPanel::refresh()
{
    if (controller.getLaneMixer().numLanes != numLanes)
    {
        // rebuildSliders() updates numLanes and then calls refresh() itself. That inner call finds
        // the counts equal and does the work, so nothing is left to do here.
        rebuildSliders();
        return;
    }

    // Remembered and set again below, so that updating the rows cannot leave the strip scrolled to
    // another place.
    const int viewX = viewport->getViewPositionX();

    for (int i = 0; i < numLanes; ++i)
        if (i != draggingSliderLane) // the poll never fights a drag
            sliders[(size_t) i]->setValue (laneAmplitude (i), juce::dontSendNotification);

    refreshThumbDepths (draggingSliderLane);

    if (! scanMode)
        updateEffectiveAmounts (morphKnob->getDisplayedValue(), draggingSliderLane, true);

    viewport->setViewPosition (viewX, 0);
    refreshLaneNames();
    updateSliderTooltips();
    // Recorded after everything has been shown, so the next poll compares against the state now on
    // screen.
    lastRefreshed = pollState();
}

void LaneMixerPanel::refreshThumbDepths (int laneToSkip)
{
    sliderContainer->refreshDepthThumbs (laneToSkip, modulationDepthMode, modulationSlot);
}

void LaneMixerPanel::refreshLaneNames()
{
    // A fader describes itself by its lane's label.
    sliderContainer->refreshLabelTexts();
    if (const auto names = sliderContainer->getLabelTextsVersion(); names != tooltipNamesVersion)
    {
        tooltipNamesVersion = names;
        // The cache holds amplitudes alone, so a renamed lane would look up to date. Emptying it
        // forces every tooltip to be written with its new name.
        std::fill (tooltipAmplitudes.begin(), tooltipAmplitudes.end(), std::nullopt);
        updateSliderTooltips();
    }
}

juce::String LaneMixerPanel::laneTitle (int lane) const
{
    return "Lane " + sliderContainer->getLaneLabelText (lane);
}

void LaneMixerPanel::updateSliderTooltips()
{
    for (int i = 0; i < numLanes && i < (int) sliders.size(); ++i)
    {
        const double amplitude = laneAmplitude (i);
        auto& shown = tooltipAmplitudes[(size_t) i];
        // NaN is unequal to itself, so without the second test a lane with a NaN amplitude would
        // have its tooltip rewritten at every refresh.
        if (shown.has_value() && (*shown == amplitude || (std::isnan (*shown) && std::isnan (amplitude))))
            continue;
        shown = amplitude;
        sliders[(size_t) i]->setTooltip (laneTitle (i) + " Amount: " + shareText (amplitude));
    }
}

void LaneMixerPanel::updateEffectiveAmount (int lane, double morph)
{
    // In Scan the sliders are hidden and their effective amounts cleared, so nothing may set them
    // again until the mode changes.
    if (scanMode || lane < 0 || lane >= (int) sliders.size())
        return;

    double weight = 0.0;
    const auto& mixer = controller.getLaneMixer();
    if (mixer.isValidLaneIndex (lane))
    {
        // The lane's weight as the Blend mix computes it at this morph.
        const auto& l = mixer.lanes[(size_t) lane];
        // Both modulation slots count, whichever one the thumbs show. With amount 0.3, morph depth
        // 0.5, morph 0.4, and a first slot of value 0.5 and depth -0.2, the weight is 0.2 + 0.3 -
        // 0.1 = 0.4.
        weight = l.blendDepth.load (std::memory_order_relaxed) * morph + l.amplitude.load (std::memory_order_relaxed)
                 + mixer.modulationValues[0].load (std::memory_order_relaxed) * l.modulationDepth[0].load (std::memory_order_relaxed)
                 + mixer.modulationValues[1].load (std::memory_order_relaxed) * l.modulationDepth[1].load (std::memory_order_relaxed);
    }

    auto& slider = *sliders[(size_t) lane];
    // Negative weights show as 0 and large ones stop at the slider's end: -0.2 becomes 0 and 1.3
    // becomes 1.
    slider.setEffectiveAmount (juce::jlimit (slider.getMinimum(), slider.getMaximum(), juce::jmax (0.0, weight)));
}

void LaneMixerPanel::updateEffectiveAmounts (double morph, int laneToSkip, bool onlyInView)
{
    if (scanMode)
        return;
    // The view area is in the strip's coordinates, the same as the slider bounds it is tested
    // against.
    const auto view = viewport->getViewArea();
    // The mixer may already hold a different number of lanes than there are rows; the smaller
    // count stays within both.
    const int count = juce::jmin (controller.getLaneMixer().numLanes, (int) sliders.size());
    for (int i = 0; i < count; ++i)
        if (i != laneToSkip && (! onlyInView || sliders[(size_t) i]->getBounds().intersects (view)))
            updateEffectiveAmount (i, morph);
}

void LaneMixerPanel::visibleLanesChanged()
{
    syncScrollBar();
    // Lanes coming into view show what the mixer holds now, not what it held when they left.
    if (morphKnob != nullptr)
        updateEffectiveAmounts (morphKnob->getDisplayedValue(), draggingSliderLane, false);
}

void LaneMixerPanel::updateEffectiveAmountAtKnob (int lane)
{
    if (! scanMode && morphKnob != nullptr)
        updateEffectiveAmount (lane, morphKnob->getDisplayedValue());
}

//==============================================================================
// Rows

void LaneMixerPanel::createRows()
{
    // New rows start in the morph colour; rebuildSliders() applies the modulation colour
    // afterwards when that mode is on.
    const auto thumbLook = thumbStyle (false);
    for (int i = 0; i < numLanes; ++i)
    {
        auto slider = std::make_unique<ui_core::VerticalSlider> (ui_core::theme::makeVerticalSliderStyle());
        slider->setRange (0.0, 1.0, 0.0);
        slider->setSkewFactor (1.0);
        // A placeholder until updateSliderTooltips() writes the lane's name and amount.
        slider->setTooltip ("amount");
        slider->getTextEntry().style = ui_core::theme::makeSliderTextEntryStyle();
        slider->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider->addListener (this);

        auto thumb = std::make_unique<ui_core::DepthThumb>();
        thumb->style = thumbLook;
        thumb->minimum = 0.0;
        thumb->maximum = 1.0;
        thumb->depth = 0.0;
        thumb->baseValue = 0.0;

        // Both vectors grow together, so one index finds a lane's slider and its thumb. They must
        // be empty when this method starts.
        sliders.push_back (std::move (slider));
        depthThumbs.push_back (std::move (thumb));
    }
    // Empty entries match no amplitude, so the next refresh writes every tooltip once.
    tooltipAmplitudes.assign ((size_t) numLanes, std::nullopt);
}

void LaneMixerPanel::rebuildSliders()
{
    // The card edits a lane by number, and that number may belong to another lane after the
    // rebuild.
    valueEditCard->hide();
    // Has to come before the rows are cleared: trackers find their slider and thumb by index, and
    // new rows at the same index are not the ones they listen to.
    detachTrackers();

    for (auto& slider : sliders)
        slider->removeListener (this);
    // A drag on a row that goes away never ends; its lane number means nothing any more.
    draggingSliderLane = -1;
    draggingDepthLane = -1;
    sliders.clear();
    depthThumbs.clear();

    // Set before refresh() runs below; with the old count, refresh() would call this method again.
    numLanes = controller.getLaneMixer().numLanes;
    createRows();

    sliderContainer->rebuildLabels();
    sliderContainer->resized();
    wireSliderDepthCallbacks();

    if (modulationDepthMode)
    {
        applyThumbStyles();
        // The fresh thumbs start inactive as far as this mode is concerned, so the mode shown
        // before the rebuild is applied to them again.
        if (! scanMode)
            sliderContainer->setDepthThumbsActive (true);
    }

    // The display exists only between activate() and deactivate(), so it doubles as the sign that
    // rows should be tracked.
    if (harmonicBalanceDisplay != nullptr)
        attachTrackers();

    if (getMixerMode)
        setMixerModeDisplay (getMixerMode());
    else
        applyModeVisibility(); // the new sliders follow the mode shown

    refresh();
    resized();
}

void LaneMixerPanel::applyThumbStyles()
{
    const auto style = thumbStyle (modulationDepthMode);
    for (auto& thumb : depthThumbs)
        applyThumbStyle (*thumb, style);
}

// Appends to the list, so any earlier trackers must have been detached first.
void LaneMixerPanel::attachTrackers()
{
    for (int i = 0; i < (int) sliders.size(); ++i)
    {
        auto tracker = std::make_unique<SliderMouseTracker> (*this, i);
        sliders[(size_t) i]->addMouseListener (tracker.get(), false);
        if (auto* thumb = getDepthThumb (i))
            thumb->addMouseListener (tracker.get(), false);
        sliderTrackers.push_back (std::move (tracker));
    }
}

void LaneMixerPanel::detachTrackers()
{
    for (auto& tracker : sliderTrackers)
    {
        if (auto* slider = getSlider (tracker->laneIndex()))
            slider->removeMouseListener (tracker.get());
        if (auto* thumb = getDepthThumb (tracker->laneIndex()))
            thumb->removeMouseListener (tracker.get());
    }
    sliderTrackers.clear();
}

void LaneMixerPanel::updateLaneButtons()
{
    const int count = controller.getLaneMixer().numLanes;
    addLaneButton->setEnabled (count < maxLanes);
    removeLaneButton->setEnabled (count > 1);
}

//==============================================================================
// Mode, knob and modulation-depth mode

void LaneMixerPanel::setMixerModeDisplay (int mode)
{
    mixerModeCombo->setSelectedId (mode + 1);
    applyModeVisibility();
}

void LaneMixerPanel::applyModeVisibility()
{
    const bool wasScan = scanMode;
    // scanMode is derived from the combo here and nowhere else, so every change of selection has
    // to pass through this method.
    scanMode = mixerModeCombo != nullptr && mixerModeCombo->getSelectedId() == ui_core::theme::scanItemId;

    for (auto& slider : sliders)
        slider->setVisible (! scanMode);
    morphKnob->setVisible (true);
    updateMorphKnobTooltip();

    if (scanMode)
    {
        sliderContainer->setDepthThumbsActive (false);
        // Later updates return early in Scan, so an amount left here would still be showing when
        // the sliders reappear.
        for (auto& slider : sliders)
            slider->setEffectiveAmount (std::nullopt);
        sliderContainer->setScanPosition (morphKnob->getValue());
        sliderContainer->setScanHighlight (true);
        sliderContainer->updateScanHighlight();
    }
    else
    {
        sliderContainer->setScanHighlight (false);
        sliderContainer->updateScanHighlight();
        // Scan cleared the amount of every lane, so all are written again: -1 skips none, and
        // false includes those out of view.
        updateEffectiveAmounts (morphKnob->getDisplayedValue(), -1, false);
        if (modulationDepthMode)
            sliderContainer->setDepthThumbsActive (true);
    }

    // Both layouts are called directly because a component lays itself out by itself only when its
    // size changes, and here only the mode has.
    sliderContainer->resized();
    resized();

    // Only a real switch is reported. Theme refreshes and rebuilds also come through here and must
    // not make the owner lay out again.
    if (scanMode != wasScan)
    {
        if (onScanModeChanged)
            onScanModeChanged (scanMode);
        else if (auto* parent = getParentComponent())
            parent->resized();
    }
}

void LaneMixerPanel::morphKnobValueChanged()
{
    if (scanMode)
    {
        sliderContainer->setScanPosition (morphKnob->getValue());
        sliderContainer->setScanHighlight (true);
        sliderContainer->updateScanHighlight();
    }
    else
    {
        updateEffectiveAmounts (morphKnob->getDisplayedValue(), -1, false);
    }
    updateMorphKnobTooltip();
}

void LaneMixerPanel::updateMorphKnobTooltip()
{
    const int percent = juce::roundToInt (morphKnob->getValue() * 100.0);
    const int id = mixerModeCombo != nullptr ? mixerModeCombo->getSelectedId() : ui_core::theme::blendItemId;
    const char* description = id == ui_core::theme::scanItemId     ? "Scan between curves like a wavetable"
                              : id == ui_core::theme::seriesItemId ? "Modulate each lane's drive gain (via per-lane depth)"
                                                                   : "Blend each curve toward its maximum depth";
    // The dash is written as UTF-8 bytes, which need fromUTF8(); a juce::String made from a plain
    // literal expects ASCII.
    morphKnob->setTooltip ("Morph: " + juce::String (percent) + "%  " + juce::String::fromUTF8 ("\xe2\x80\x94") + "  "
                           + description);
}

// In modulation-depth mode the thumbs are active all the time, so the pointer leaving the knob
// must not turn them off.
void LaneMixerPanel::morphKnobHoverChanged (bool entered)
{
    // While the mouse is over the knob every lane's morph depth is shown.
    if (! scanMode && ! modulationDepthMode)
        sliderContainer->setDepthThumbsActive (entered);
}

void LaneMixerPanel::setModulationDepthMode (bool enabled)
{
    if (enabled == modulationDepthMode)
        return;
    // Set first, since both the style and the depths applied below are chosen by it.
    modulationDepthMode = enabled;
    applyThumbStyles();
    refreshThumbDepths (-1);
    if (! scanMode)
        sliderContainer->setDepthThumbsActive (enabled);
}

void LaneMixerPanel::setModulationSlot (int slot)
{
    // There are two slots, 0 and 1; any other number is ignored and leaves the current slot in
    // place.
    if ((slot != 0 && slot != 1) || slot == modulationSlot)
        return;
    modulationSlot = slot;
    // Outside modulation-depth mode the thumbs show morph depths, which do not depend on the slot.
    if (modulationDepthMode)
        refreshThumbDepths (-1);
}

juce::PopupMenu LaneMixerPanel::buildMorphKnobMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (1, "Clear All Morph Destinations");
    menu.addItem (2, "Clear All Morph Gestures (all lanes)");
    return menu;
}

void LaneMixerPanel::showMorphKnobContextMenu()
{
    auto menu = buildMorphKnobMenu();
    // The menu stays open after this method returns, so its look-and-feel is a member and not a
    // local.
    menu.setLookAndFeel (&popupLookAndFeel);
    // The result arrives later, when the panel may be gone; the SafePointer then reads as null.
    // Dismissing the menu gives 0, which handleMorphMenuResult() ignores.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (morphKnob.get()),
                        [safePanel = juce::Component::SafePointer<LaneMixerPanel> (this)] (int result) {
                            if (safePanel != nullptr)
                                safePanel->handleMorphMenuResult (result);
                        });
}

void LaneMixerPanel::handleMorphMenuResult (int result)
{
    if (result == 1)
    {
        controller.clearAllMorphDestinations();
        refresh();
        // refresh() covers only the lanes in view and skips one being dragged; this brings the
        // remaining lanes up to date as well.
        updateEffectiveAmounts (morphKnob->getDisplayedValue(), -1, false);
    }
    else if (result == 2)
    {
        controller.clearAllMorphGesturesAllLanes();
        // Applied again with the morph already in effect, since the gestures it was applied with
        // have just been cleared.
        controller.applyMorphToSplineLanes (controller.getAppliedMorph());
    }
}

//==============================================================================
// Layout and scrolling

void LaneMixerPanel::setBackdrop (juce::Colour colour)
{
    if (colour == backdrop)
        return;
    backdrop = colour;
    // An opaque component promises to fill all its pixels. paint() uses the same test, so the
    // promise is made exactly when the fill takes place.
    setOpaque (backdrop.isOpaque());
    ui_core::KeptComponentPicture::keepWhileOpaque (*this);
    repaint();
}

void LaneMixerPanel::paint (juce::Graphics& g)
{
    if (backdrop.isOpaque())
        g.fillAll (backdrop);
}

void LaneMixerPanel::resized()
{
    // The card would otherwise stay where its row used to be.
    valueEditCard->hide();

    // Each part is limited to the space left, so a tiny panel gives zero widths instead of
    // negative ones. A width of 402 gives an area of 400, a left column of 60, a gap of 4, x0 = 65
    // and right = 336.
    const int area = juce::jmax (getWidth() - 2, 0); // the area starts at x = 1
    const int bottom = juce::jmax (getHeight() - 1, 0);
    const int left = juce::jmin (area, leftColumnWidth);
    const int gap = juce::jmin (area - left, leftColumnGap);
    const int x0 = 1 + left + gap;
    const int right = area - left - gap;

    const int selectorH = juce::jmin (selectorHeight, bottom);
    const int selectorY = bottom - selectorH;
    mixerModeCombo->setBounds (1 + juce::jmin (4, left), selectorY, left - juce::jmin (4, left), selectorH);

    const int knobHeight = morphKnobHeight();
    // The knob stands directly on the selector: with a height of 201 the selector starts at y =
    // 180 and the 46 px knob at y = 134.
    morphKnob->setBounds (knobX, selectorY - knobHeight, knobWidth, knobHeight);

    const int buttonY = bottom - juce::jmin (laneButtonSize, bottom);
    // For the 402 px panel the remove button starts at x = 367, exactly where the 302 px strip
    // ends, and the add button at x = 385.
    removeLaneButton->setBounds (x0 + right - laneButtonsWidth, buttonY, laneButtonSize, laneButtonSize);
    addLaneButton->setBounds (x0 + right - laneButtonSize, buttonY, laneButtonSize, laneButtonSize);

    const int stripWidth = right - juce::jmin (right, laneButtonsWidth);
    int viewportY = 0;
    int viewportH = bottom;

    // Given the width, the strip lays itself out and widens itself when the lanes do not fit.
    sliderContainer->setSize (stripWidth, bottom);
    // The strip's width is read back because its own layout may have widened it. Only then are the
    // bar shown and the viewport moved down to make room.
    if (sliderContainer->getWidth() <= stripWidth)
    {
        scrollBar->setVisible (false);
    }
    else
    {
        const int barHeight = juce::jmin (scrollBarHeight, bottom);
        const int barGap = juce::jmin (bottom - barHeight, ui_core::theme::spacing()[6]);
        scrollBar->setBounds (x0, 0, stripWidth, barHeight);
        scrollBar->setVisible (true);
        viewportY = barHeight + barGap;
        viewportH = bottom - barHeight - barGap;
    }

    viewport->setBounds (x0, viewportY, stripWidth, viewportH);
    // Keeps the width the strip chose and gives it the height that remains under the bar.
    sliderContainer->setSize (sliderContainer->getWidth(), viewportH);
    // Comes after the bounds are final, since it reads both the view's width and the strip's.
    syncScrollBar();
}

void LaneMixerPanel::syncScrollBar()
{
    if (scrollBar == nullptr || viewport == nullptr || sliderContainer == nullptr)
        return;

    const double start = viewport->getViewPositionX();
    const double end = juce::jmax (start + viewport->getWidth(), start);
    // Limits go first because the bar confines its current range to them. Neither call notifies:
    // scrollBarMoved() would move the viewport, which calls back here.
    scrollBar->setRangeLimits (0.0, sliderContainer->getWidth(), juce::dontSendNotification);
    scrollBar->setCurrentRange (start, end - start, juce::dontSendNotification);
}

void LaneMixerPanel::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // Moving the view leads through visibleLanesChanged() to syncScrollBar(), so the bar then
    // takes the whole-pixel position the viewport settled on.
    viewport->setViewPosition ((int) newRangeStart, 0);
    valueEditCard->hide();
}

//==============================================================================
// Status text

juce::String LaneMixerPanel::getStatusText() const
{
    // The first match wins: a knob drag, the knob's active tooltip, an amount drag, a depth drag,
    // and last the lanes whose equations are not drawn.
    if (morphKnobDragging)
        return morphKnob->getTooltip();

    if (auto text = morphKnob->getActiveTooltip(); text.isNotEmpty())
        return text;

    if (draggingSliderLane >= 0)
        return draggingSliderLane < numLanes
                   ? laneTitle (draggingSliderLane) + " Amount: " + shareText (laneAmplitude (draggingSliderLane))
                   : juce::String();

    // No depth drag is lane -1, for which getDepthThumb() returns null.
    if (auto* thumb = getDepthThumb (draggingDepthLane))
        return laneTitle (draggingDepthLane) + (modulationDepthMode ? " Modulation Depth: " : " Morph Depth: ")
             + shareText (thumb->depth);

    return notDrawnEquationsText();
}

juce::String LaneMixerPanel::notDrawnEquationsText() const
{
    const auto& mixer = controller.getLaneMixer();
    std::vector<int> notDrawn;
    {
        // The list is copied under the content lock and the lock released at once, so building the
        // text does not hold up others that need it.
        const auto lock = mixer.lockContent();
        notDrawn = mixer.equationLanesNotDrawn;
    }

    const auto now = juce::Time::getMillisecondCounter();
    // The hold time starts when a status request first sees the changed list, not when the mixer
    // changed it. That is why the two remembered values are mutable.
    if (notDrawn != notDrawnSeen)
    {
        notDrawnSeen = notDrawn;
        notDrawnSeenAt = now;
    }
    // The unsigned difference stays right when the millisecond counter wraps: from 4294967000 to
    // 704 is 1000 ms. The true in isMouseOver() counts the panel's children too.
    if (notDrawn.empty() || (now - notDrawnSeenAt > notDrawnHoldMs && ! isMouseOver (true)))
        return {};

    constexpr int namedAtMost = 6;
    juce::StringArray names;
    int more = 0;
    // The list holds lane ids, which are looked up among the present lanes to get a name. An id
    // that no lane has any more is left out of both the names and the count.
    for (const int id : notDrawn)
    {
        for (int i = 0; i < numLanes && i < mixer.numLanes; ++i)
        {
            if (mixer.lanes[(size_t) i].laneId != id)
                continue;
            if (names.size() < namedAtMost)
                names.add (laneTitle (i));
            else
                ++more;
            break;
        }
    }
    if (names.isEmpty())
        return {};

    juce::String list = names[0];
    // The last name is joined by "and" only when no count follows. Three lanes read "A, B and C";
    // eight read as six names with commas and then "and 2 more".
    for (int k = 1; k < names.size(); ++k)
        list << (k == names.size() - 1 && more == 0 ? " and " : ", ") << names[k];
    if (more > 0)
        list << " and " << more << " more";

    // The verb must agree with all the lanes meant, so one name followed by a count would still be
    // plural.
    const bool one = names.size() == 1 && more == 0;
    return list + (one ? " plays silence: its equation takes too long to evaluate"
                       : " play silence: their equations take too long to evaluate");
}

//==============================================================================
// Theme

void LaneMixerPanel::refreshTheme()
{
    const auto sliderStyle = ui_core::theme::makeVerticalSliderStyle();
    for (auto& slider : sliders)
        slider->setStyle (sliderStyle);

    applyThumbStyles();
    scrollBarLookAndFeel->style = ui_core::theme::makeScrollBarStyle();
    // The style is a plain field of the look-and-feel, so changing it does not redraw the bar.
    scrollBar->repaint();

    // Rebuilt labels have no place yet, so the strip is laid out again at once.
    sliderContainer->rebuildLabels();
    sliderContainer->resized();

    addLaneButton->setStyle (laneButtonStyle (true));
    removeLaneButton->setStyle (laneButtonStyle (true));
    mixerModeCombo->setStyle (ui_core::theme::makeInlineComboBoxStyle());

    morphKnob->setStyle (ui_core::theme::makeRotaryKnobStyle());
    morphKnob->setDepthRingStyle (ui_core::theme::makeModDepthRingStyle());

    if (harmonicBalanceDisplay != nullptr)
        harmonicBalanceDisplay->repaint();
    // Runs last so that the rebuilt labels get the Scan highlight back. The mode itself is
    // unchanged, so the owner is not notified.
    applyModeVisibility();
}
