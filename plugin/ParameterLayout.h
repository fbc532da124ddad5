#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace plugin_core
{

// Builds the 42 host parameters of the parameter tree in their fixed order. The order, ids,
// names, ranges and defaults are what hosts store in projects: append, never reorder.
//
// Each parameter shows its value to the host in its unit with the precision the editor shows
// ("-23.98 dB", "50 %", "1.00 Hz", "150 ms", choice labels) and reads typed values back with or
// without the unit. Texts change nothing that is stored: values, ids and ranges stay as they are.
class ParameterLayoutBuilder
{
public:
    juce::AudioProcessorValueTreeState::ParameterLayout build();

    // Labels of the choice parameters, in index order.
    static juce::StringArray slotTypeLabels() { return { "Envelope", "LFO" }; }
    static juce::StringArray envInputLabels() { return { "Off", "Main", "Sidechain" }; }
    static juce::StringArray lfoShapeLabels() { return { "Off", "Sin", "Tri", "Saw", "Sq", "Random" }; }
    static juce::StringArray lfoUnitsLabels() { return { "Hz", "BPM" }; }
    static juce::StringArray lfoDivisionLabels() { return { "1/16", "1/8", "1/4", "1/2", "Bar", "2 Bar", "4 Bar" }; }
    static juce::StringArray lfoFlavorLabels() { return { "Str", "Tri", "Dot" }; }

    // A float parameter's text for its value in range units, and the typed value read back.
    struct ValueText
    {
        std::function<juce::String (double)> show;
        std::function<std::optional<double> (const juce::String&)> read;
    };

private:
    // The five envelope parameters of slot 0 or 1.
    void addEnvelopeParameters (int slot);
    // The six LFO parameters of slot 0 or 1.
    void addLfoParameters (int slot);
    void addDepthParameter (const char* id, const juce::String& name);

    void addFloat (const char* id, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue,
                   const ValueText& text);
    void addChoice (const char* id, const juce::String& name, const juce::StringArray& labels, int defaultIndex);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
};

} // namespace plugin_core
