#include "plugin/editor/OutputGainKnobBinding.h"

#include "plugin/PluginAudioProcessor.h"
#include "ui_core/MixerDisplay.h"
#include "ui_core/ParameterIds.h"

#include <cmath>

namespace
{
namespace ids = plugin_core::ParameterIds;

// Below what a text of one decimal shows: the two values read as one.
constexpr float sameGainDb = 0.005f;
} // namespace

OutputGainKnobBinding::OutputGainKnobBinding (PluginAudioProcessor& p, ui_core::Rotary3DKnob& k)
    : processor (p), knob (k), output (*p.parameters.getParameter (ids::outputGain)), baseTooltip (k.getTooltip())
{
    knob.valueFromTextFunction = [this] (const juce::String& text) {
        return (double) output.convertFrom0to1 (output.getValueForText (text));
    };
    knob.textFromValueFunction = [this] (double value) { return output.getText (output.convertTo0to1 ((float) value), 0); };
    knob.setDoubleClickReturnValue (true, output.convertFrom0to1 (output.getDefaultValue()));
    knob.setNormalisableRange (ui_panels::sliderRangeOf (output));

    outputAttachment = std::make_unique<ui_panels::RealtimeSafeParameterAttachment> (output, [this] (float) { show(); });
    inputAttachment = std::make_unique<ui_panels::RealtimeSafeParameterAttachment> (*p.parameters.getParameter (ids::inputGain),
                                                                                    [this] (float) { show(); });
    show();
    knob.addListener (this);
}

OutputGainKnobBinding::~OutputGainKnobBinding()
{
    knob.removeListener (this);
}

void OutputGainKnobBinding::refresh()
{
    show();
}

void OutputGainKnobBinding::show()
{
    const float played = processor.playedOutputGain();
    const float own = output.convertFrom0to1 (output.getValue());
    const bool differ = processor.settings.gainLink && std::abs (played - own) >= sameGainDb;

    {
        const juce::ScopedValueSetter<bool> guard (showing, true);
        knob.setValue (played, juce::sendNotificationSync);
    }
    shownPlayed = knob.getValue();
    knob.setSecondValueMark (differ ? std::optional<double> (own) : std::nullopt);

    // A sentence of its own: the one-line status strip puts the description after it.
    const auto line = differ ? "Plays " + ui_core::formatGainText (played) + " dB (linked to the input gain); Output Gain "
                                   + ui_core::formatGainText (own) + " dB."
                             : juce::String();
    // The level that plays leads: a line too short for the whole hint keeps it and loses the
    // knob's description after it.
    knob.setTooltip (line.isEmpty() ? baseTooltip : line + "\n" + baseTooltip);
    if (line != linkLine)
    {
        linkLine = line;
        if (onLinkTextChanged)
            onLinkTextChanged (linkLine);
    }
}

void OutputGainKnobBinding::sliderValueChanged (juce::Slider*)
{
    if (showing)
        return;
    if (steppingOwnValue)
    {
        // A wheel notch moves Output Gain by the notch's step. Where the link holds the level
        // that plays at the end of its range, the level the notch points at would take Output
        // Gain all the way across the part of its range that plays nothing different.
        const auto own = output.convertFrom0to1 (output.getValue());
        outputAttachment->setValueAsPartOfGesture (own + (float) (knob.getValue() - shownPlayed));
    }
    else
    {
        // The Output Gain that plays the level the knob was turned to (the nearest the range allows).
        outputAttachment->setValueAsPartOfGesture (processor.outputGainPlaying ((float) knob.getValue()));
    }
    show();
}

void OutputGainKnobBinding::sliderDragStarted (juce::Slider*)
{
    // A gesture without a button held on the knob is the wheel's.
    steppingOwnValue = ! knob.isMouseButtonDown();
    outputAttachment->beginGesture();
}

void OutputGainKnobBinding::sliderDragEnded (juce::Slider*)
{
    steppingOwnValue = false;
    outputAttachment->endGesture();
}
