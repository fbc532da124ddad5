#pragma once

#include "ui_core/Rotary3DKnob.h"
#include "ui_panels/RealtimeSafeParameterAttachment.h"

#include <functional>
#include <memory>

class PluginAudioProcessor;

/**
    The OUT knob bound to Output Gain through the gain link. The knob shows the output gain that
    plays: Output Gain itself with the link off, the linked value with it on. Turning it sets
    Output Gain so that the level chosen is what plays (the host's gesture as for any knob; the
    undo step is the drag listener's, in Output Gain's own values). While the link makes the two
    differ, a mark on the arc shows Output Gain's own value, and the knob's tooltip names both,
    the level that plays first. A wheel notch moves Output Gain by the notch's step, also where
    the link holds the level that plays at the end of its range.
    Message thread.
*/
class OutputGainKnobBinding final : private juce::Slider::Listener
{
public:
    OutputGainKnobBinding (PluginAudioProcessor& processor, ui_core::Rotary3DKnob& knob);
    ~OutputGainKnobBinding() override;

    // The link was switched or its reference restored: shows the knob again.
    void refresh();

    // Told the texts whenever what plays or Output Gain's own value changes: the line that says
    // which is which while they differ (empty otherwise).
    std::function<void (const juce::String& linkLine)> onLinkTextChanged;

    // "Plays -9.0 dB (linked to the input gain); Output Gain -6.0 dB." while the two differ: the
    // first line of the knob's tooltip and of the mixer display's.
    const juce::String& getLinkLine() const noexcept { return linkLine; }

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void show();

    PluginAudioProcessor& processor;
    ui_core::Rotary3DKnob& knob;
    juce::RangedAudioParameter& output;
    const juce::String baseTooltip;
    juce::String linkLine;
    std::unique_ptr<ui_panels::RealtimeSafeParameterAttachment> outputAttachment, inputAttachment;
    bool showing = false; // the knob's own value change is not sent back
    double shownPlayed = 0.0;      // the level the knob showed last
    bool steppingOwnValue = false; // in a wheel notch

    JUCE_DECLARE_NON_COPYABLE (OutputGainKnobBinding)
};
