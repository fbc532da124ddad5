#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace plugin_core
{

// Builds the 42 host parameters of the parameter tree in their fixed order. The order, ids,
// names, ranges and defaults are what hosts store in projects: append, never reorder.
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

private:
    // The five envelope parameters of slot 0 or 1.
    void addEnvelopeParameters (int slot);
    // The six LFO parameters of slot 0 or 1.
    void addLfoParameters (int slot);
    void addDepthParameter (const char* id, const juce::String& name);

    void addFloat (const char* id, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue);
    void addChoice (const char* id, const juce::String& name, const juce::StringArray& labels, int defaultIndex);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
};

} // namespace plugin_core
