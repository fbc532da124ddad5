#include "ui_panels/SingleKnobPanels.h"

#include "ui_core/theme/ControlStyleBuilders.h"
#include "ui_core/theme/ThemePalette.h"

namespace ui_panels
{

SingleKnobPanel::SingleKnobPanel (const juce::String& captionText, double maximum) : caption (captionText)
{
    knob.setStyle (ui_core::theme::makeRotaryKnobStyle());
    knob.setRange (0.0, maximum, 0.0);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.onValueChange = [this] { updateTooltip(); };
    addAndMakeVisible (knob);

    caption.setStyle (ui_core::theme::makeCaptionLabelStyle());
    addAndMakeVisible (caption);
}

SingleKnobPanel::~SingleKnobPanel() = default;

ui_core::Rotary3DKnobStyle SingleKnobPanel::knobStyle() const
{
    return ui_core::theme::makeRotaryKnobStyle();
}

void SingleKnobPanel::updateTooltip()
{
    knob.setTooltip (tooltipFor (knob.getValue()));
}

void SingleKnobPanel::setStyle (const ControlPanelStyle& newStyle)
{
    // The knob and caption compare their own looks, which follow the theme even when the
    // panel's record does not change.
    knob.setStyle (knobStyle());
    caption.setStyle (ui_core::theme::makeCaptionLabelStyle());
    if (newStyle == style)
        return;
    style = newStyle;
    repaint();
}

void SingleKnobPanel::setKnobSize (int size)
{
    if (size == knobSize)
        return;
    knobSize = size;
    resized();
}

void SingleKnobPanel::resized()
{
    const auto innerW = juce::jmax (0, getWidth() - 2 * style.contentInset);
    const auto innerH = juce::jmax (0, getHeight() - 2 * style.contentInset);
    // The knob keeps its size and sits on the bottom of the inner area, even in a panel too short
    // for it: it then moves up into the inset rather than shrinking.
    const auto knobY = style.contentInset + innerH - knobSize;
    const auto labelH = caption.getPreferredHeight();
    caption.setBounds (style.contentInset, knobY - style.labelGap - labelH, innerW, labelH);
    knob.setBounds (style.contentInset + (innerW - knobSize) / 2, knobY, knobSize, knobSize);
}

void SingleKnobPanel::paint (juce::Graphics& g)
{
    paintControlPanelBody (g, style, (float) getWidth(), (float) getHeight());
}

juce::String hysteresisTooltip (double width)
{
    return juce::String::formatted ("Hysteresis Loop Width: %d %%", juce::roundToInt (width * 100.0));
}

juce::String surgeTooltip (double durationMs)
{
    return juce::String::formatted ("Surge Duration: %.2f ms", durationMs);
}

HysteresisControlsPanel::HysteresisControlsPanel() : SingleKnobPanel ("Coercivity", 1.0)
{
    updateTooltip();
}

ui_core::Rotary3DKnobStyle HysteresisControlsPanel::makeMutedKnobStyle()
{
    // The two fields the theme fills with its accent.
    const auto muted = ui_core::theme::palette()[11];
    auto style = ui_core::theme::makeRotaryKnobStyle();
    style.valueArcColour = muted;
    style.accentColour = muted;
    return style;
}

ui_core::Rotary3DKnobStyle HysteresisControlsPanel::knobStyle() const
{
    return active ? ui_core::theme::makeRotaryKnobStyle() : makeMutedKnobStyle();
}

void HysteresisControlsPanel::setActive (bool isActive)
{
    if (active == isActive)
        return;
    active = isActive;
    knob.setStyle (knobStyle());
}

SurgeControlsPanel::SurgeControlsPanel() : SingleKnobPanel ("Time", 2.0)
{
    updateTooltip();
}

} // namespace ui_panels
