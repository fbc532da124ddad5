#include "plugin/ParameterLayout.h"

#include "ui_core/ParameterIds.h"

namespace plugin_core
{

namespace
{
    juce::String slotName (int slot, const char* source, const char* suffix)
    {
        return "Slot " + juce::String (slot + 1) + source + suffix;
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout ParameterLayoutBuilder::build()
{
    namespace ids = ParameterIds;
    using Range = juce::NormalisableRange<float>;

    // The first three from minimum, maximum and default alone: no step, no skew.
    addFloat (ids::inputGain, "Input Gain", Range (-36.0f, 36.0f), 0.0f);
    addFloat (ids::outputGain, "Output Gain", Range (-36.0f, 36.0f), 0.0f);
    addFloat (ids::dryWetMix, "Dry/Wet Mix", Range (0.0f, 100.0f), 100.0f);
    addFloat (ids::morph, "Morph", Range (0.0f, 1.0f, 0.0f, 1.0f), 0.0f);
    addFloat (ids::hysteresisWidth, "Hysteresis Width", Range (0.0f, 1.0f, 0.0f, 1.0f), 0.5f);
    addFloat (ids::surgeDuration, "Surge Duration", Range (0.0f, 2.0f, 0.0f, 1.0f), 1.0f);
    addChoice (ids::slots[0].type, "Slot 1 Type", slotTypeLabels(), 0);
    addChoice (ids::slots[1].type, "Slot 2 Type", slotTypeLabels(), 1);

    addEnvelopeParameters (0);
    addEnvelopeParameters (1);
    addLfoParameters (0);
    addLfoParameters (1);

    for (int slot = 0; slot < 2; ++slot)
    {
        const auto& d = ids::depths[(size_t) slot];
        const auto prefix = "Mod Depth S" + juce::String (slot + 1) + " ";
        addDepthParameter (d.morph, prefix + "Morph");
        addDepthParameter (d.surgeDuration, prefix + "Surge");
        addDepthParameter (d.coercivity, prefix + "Coercivity");
        addDepthParameter (d.inputGain, prefix + "Input Gain");
        addDepthParameter (d.outputGain, prefix + "Output Gain");
        addDepthParameter (d.dryWetMix, prefix + "Mix");
    }

    return std::move (layout);
}

void ParameterLayoutBuilder::addEnvelopeParameters (int slot)
{
    using Range = juce::NormalisableRange<float>;
    const auto& ids = ParameterIds::slots[(size_t) slot];

    addFloat (ids.envGain, slotName (slot, " Env", " Gain"), Range (-36.0f, 36.0f, 1.0f, 1.0f), 0.0f);
    addFloat (ids.envAttack, slotName (slot, " Env", " Attack"), Range (0.0f, 10000.0f, 1.0f, 0.2f), 5.0f);
    addFloat (ids.envRelease, slotName (slot, " Env", " Release"), Range (0.0f, 10000.0f, 1.0f, 0.2f), 150.0f);
    addChoice (ids.envInput, slotName (slot, " Env", " Input"), envInputLabels(), 0);
    addFloat (ids.envHpfHz, slotName (slot, " Env", " HPF Hz"), Range (0.0f, 500.0f, 1.0f, 0.3f), 0.0f);
}

void ParameterLayoutBuilder::addLfoParameters (int slot)
{
    using Range = juce::NormalisableRange<float>;
    const auto& ids = ParameterIds::slots[(size_t) slot];

    addChoice (ids.lfoShape, slotName (slot, " LFO", " Shape"), lfoShapeLabels(), 0);
    addFloat (ids.lfoRate, slotName (slot, " LFO", " Rate"), Range (0.01f, 20.0f, 0.0f, 0.3f), 1.0f);
    addChoice (ids.lfoUnits, slotName (slot, " LFO", " Units"), lfoUnitsLabels(), 0);
    addChoice (ids.lfoDiv, slotName (slot, " LFO", " Div"), lfoDivisionLabels(), 2);
    addChoice (ids.lfoFlavor, slotName (slot, " LFO", " Flavor"), lfoFlavorLabels(), 0);
    addFloat (ids.lfoPhase, slotName (slot, " LFO", " Phase"), Range (-180.0f, 180.0f, 0.0f, 1.0f), 0.0f);
}

void ParameterLayoutBuilder::addDepthParameter (const char* id, const juce::String& name)
{
    addFloat (id, name, juce::NormalisableRange<float> (-1.0f, 1.0f, 0.0f, 1.0f), 0.0f);
}

void ParameterLayoutBuilder::addFloat (const char* id, const juce::String& name, juce::NormalisableRange<float> range, float defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID (id, 0), name, range, defaultValue));
}

void ParameterLayoutBuilder::addChoice (const char* id, const juce::String& name, const juce::StringArray& labels, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID (id, 0), name, labels, defaultIndex));
}

} // namespace plugin_core
