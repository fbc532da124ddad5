#pragma once

#include "ui_core/Rotary3DKnob.h"
#include "ui_core/TextLabel.h"
#include "ui_panels/ControlPanelStyle.h"

namespace ui_panels
{

/**
    A floating panel with one captioned knob sitting on the bottom of its inner area. The knob's
    tooltip shows its current value and is rebuilt on every change, so the status line can show
    the value while the knob is dragged. The editor sizes the panel and keeps the knob size in
    step with the mixer panel's.
*/
class SingleKnobPanel : public juce::Component
{
public:
    static constexpr int defaultKnobSize = 56;

    ~SingleKnobPanel() override;

    // Re-applies the knob's and the caption's looks; copies the record and repaints only when it differs.
    void setStyle (const ControlPanelStyle& newStyle);
    const ControlPanelStyle& getStyle() const noexcept { return style; }

    void setKnobSize (int size);
    int getKnobSize() const noexcept { return knobSize; }

    ui_core::Rotary3DKnob& getKnob() noexcept { return knob; }
    ui_core::TextLabel& getCaption() noexcept { return caption; }

    void paint (juce::Graphics&) override;
    void resized() override;

protected:
    SingleKnobPanel (const juce::String& captionText, double maximum);

    // The knob's look for the panel's current state.
    virtual ui_core::Rotary3DKnobStyle knobStyle() const;
    virtual juce::String tooltipFor (double value) const = 0;

    // Builds the first tooltip; called by the concrete panel once it is complete.
    void updateTooltip();

    ui_core::Rotary3DKnob knob;

private:
    ControlPanelStyle style;
    int knobSize = defaultKnobSize;
    ui_core::TextLabel caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleKnobPanel)
};

// "Hysteresis Loop Width: 35 %" for 0.35 (whole percent, halves away from zero).
juce::String hysteresisTooltip (double width);
// "Surge Duration: 1.00 ms" for 1.0.
juce::String surgeTooltip (double durationMs);

// The "Coercivity" knob of the hysteresis stage, muted while hysteresis is off.
class HysteresisControlsPanel final : public SingleKnobPanel
{
public:
    HysteresisControlsPanel();

    void setActive (bool isActive);
    bool isActive() const noexcept { return active; }

    // The theme's knob look with its two accent colours taken from the caption grey.
    static ui_core::Rotary3DKnobStyle makeMutedKnobStyle();

protected:
    ui_core::Rotary3DKnobStyle knobStyle() const override;
    juce::String tooltipFor (double value) const override { return hysteresisTooltip (value); }

private:
    bool active = true;
};

// The "Time" knob of the surge stage.
class SurgeControlsPanel final : public SingleKnobPanel
{
public:
    SurgeControlsPanel();

protected:
    juce::String tooltipFor (double value) const override { return surgeTooltip (value); }
};

} // namespace ui_panels
