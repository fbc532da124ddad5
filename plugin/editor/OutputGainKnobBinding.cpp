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
    knob.setSecondValueMark (differ ? std::optional<double> (own) : std::nullopt);

    const auto line = differ ? "Plays " + ui_core::formatGainText (played) + " dB (linked to the input gain); Output Gain "
                                   + ui_core::formatGainText (own) + " dB"
                             : juce::String();
    knob.setTooltip (line.isEmpty() ? baseTooltip : baseTooltip + "\n" + line);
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
    // The Output Gain that plays the level the knob was turned to (the nearest the range allows).
    outputAttachment->setValueAsPartOfGesture (processor.outputGainPlaying ((float) knob.getValue()));
    show();
}

void OutputGainKnobBinding::sliderDragStarted (juce::Slider*)
{
    outputAttachment->beginGesture();
}

void OutputGainKnobBinding::sliderDragEnded (juce::Slider*)
{
    outputAttachment->endGesture();
}
