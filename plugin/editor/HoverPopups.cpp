/*
 * Decides from pointer position and press state when three hover panels show, and starts or stops
 * a game while a logo button is held down. The hysteresis and surge panels are recomputed from
 * scratch on each update call, with no state kept between calls beyond the panel's own visibility.
 * The mixer panel is driven the other way round: its display calls back into lambdas installed
 * here, which capture this, so they must be unwired before this object goes away if the display
 * outlives it. Widgets are looked up through the shared SettingsWidgets at each use and may be
 * null.
 */
#include "plugin/editor/HoverPopups.h"

#include "plugin/PluginAudioProcessor.h"
#include "ui_core/InlineComboBox.h"
#include "ui_core/InlineToggleButton.h"
#include "ui_core/MixerDisplay.h"
#include "ui_core/MixerIndicatorPillbox.h"
#include "ui_core/ModDepthRing.h"
#include "ui_core/MultiLayerLogoButton.h"
#include "ui_panels/MixerControlsPanel.h"
#include "ui_panels/SingleKnobPanels.h"

namespace
{
bool knobOrRingPressed (ui_core::Rotary3DKnob& knob)
{
    const auto* ring = knob.getDepthRing();
    // A pressed ring counts as well as a dragged knob, so a drag that leaves the panel does not
    // close it under the user's hand.
    return knob.isDragging() || (ring != nullptr && ring->isPressed());
}

// Hover opens a popup only where nothing lies on top (an open dialog covers the whole editor).
bool pointerReachesVisible (const juce::Component* popup, const EditorPointerState& pointer)
{
    return popup != nullptr && popup->isVisible() && pointerReaches (popup, pointer);
}
} // namespace

HoverPopups::HoverPopups (PluginAudioProcessor& p, SettingsWidgets& w, std::function<void()> layout)
    : processor (p), widgets (w), relayout (std::move (layout))
{
}

void HoverPopups::showPopup (juce::Component* popup, bool show)
{
    // The update methods call this on each pass, so returning when nothing changes keeps the
    // layout from running again each time.
    if (popup == nullptr || popup->isVisible() == show)
        return;
    popup->setVisible (show);
    if (relayout)
        relayout();
}

void HoverPopups::updateHysteresisPopup (const EditorPointerState& pointer)
{
    auto* panel = widgets.hysteresisPanel;
    if (widgets.hysteresisToggle == nullptr || panel == nullptr)
        return;

    // Also while hysteresis is off: the panel then shows its muted look.
    const bool overToggle = pointerReaches (widgets.hysteresisToggle, pointer);
    // The panel counts only while already visible: the pointer crossing the place of a hidden
    // panel does not open it, so only the toggle can.
    const bool overPanel = pointerReachesVisible (panel, pointer);
    const bool dragging = panel->isVisible() && knobOrRingPressed (panel->getKnob());
    showPopup (panel, overToggle || overPanel || dragging);
}

void HoverPopups::updateSurgePopup (const EditorPointerState& pointer)
{
    auto* panel = widgets.surgePanel;
    if (widgets.clipMode == nullptr || panel == nullptr)
        return;

    const bool surgeMode = processor.settings.overflowMode.get() == OverflowMode::Surge;
    const bool overSelector = surgeMode && pointerReaches (widgets.clipMode, pointer);
    const bool overPanel = pointerReachesVisible (panel, pointer);
    const bool dragging = panel->isVisible() && knobOrRingPressed (panel->getKnob());
    // The mode gates all three conditions, so leaving Surge closes the panel at the next update
    // even in the middle of a knob drag.
    showPopup (panel, surgeMode && (overSelector || overPanel || dragging));
}

void HoverPopups::wireMixerPopup (EditorPointerSource pointerSource)
{
    auto* display = widgets.mixerDisplay;
    if (display == nullptr)
        return;

    display->isPopupHovered = [this, pointerSource] {
        return pointerSource && pointerReachesVisible (widgets.mixerPanel, pointerSource());
    };
    display->isPopupControlHovered = [this] {
        auto* panel = widgets.mixerPanel;
        if (panel == nullptr || ! panel->isVisible())
            return false;
        return knobOrRingPressed (panel->getInputKnob()) || knobOrRingPressed (panel->getOutputKnob())
               || knobOrRingPressed (panel->getMixKnob());
    };
    display->isIndicatorHovered = [this, pointerSource] {
        return pointerSource && pointerReachesVisible (widgets.pill, pointerSource());
    };
    display->onHighlightStart = [this] { showPopup (widgets.mixerPanel, true); };
    display->onHighlightEnd = [this] { showPopup (widgets.mixerPanel, false); };
}

void HoverPopups::unwireMixerPopup()
{
    if (auto* display = widgets.mixerDisplay)
    {
        // The highlight is dropped while the callbacks are still installed, so an onHighlightEnd
        // it triggers can still hide the panel.
        display->setHighlighted (false);
        display->isPopupHovered = nullptr;
        display->isPopupControlHovered = nullptr;
        display->isIndicatorHovered = nullptr;
        display->onHighlightStart = nullptr;
        display->onHighlightEnd = nullptr;
    }
}

void HoverPopups::openMixerPopupFromPill()
{
    auto* panel = widgets.mixerPanel;
    auto* display = widgets.mixerDisplay;
    if (panel == nullptr || display == nullptr)
        return;

    // The display's poll then keeps the panel open while the pill, the display or the panel is
    // hovered, and closes it once none is.
    panel->setVisible (true);
    // The panel is already visible here, so an onHighlightStart triggered by this call returns
    // early in showPopup and adds no second layout.
    display->forceHighlight();
    if (relayout)
        relayout();
}

//==============================================================================

void LogoHold::update()
{
    auto* logo = widgets.logo;
    if (logo == nullptr || ! game.isRunning)
        return;

    const bool held = logo->getState() == juce::Button::buttonDown;
    const bool running = game.isRunning();
    // Only a mismatch between button and game acts; held with a running game, or released with an
    // idle one, changes nothing.
    if (held && ! running)
    {
        if (game.start)
            game.start();
        if (onGameStarted)
            onGameStarted();
        logo->setMouseCursor (juce::MouseCursor::NoCursor);
    }
    else if (! held && running)
    {
        stop();
    }
}

void LogoHold::stop()
{
    // Checked again because stop() can also be called directly, with no game running or with the
    // functions unset.
    if (game.isRunning && game.isRunning() && game.stop)
        game.stop();
    if (widgets.logo != nullptr)
        widgets.logo->setMouseCursor (juce::MouseCursor::NormalCursor);
}
