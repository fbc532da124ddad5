/*
 * Assembles the host's parameters: build() adds them in sequence, directly or through the
 * envelope, LFO and depth helpers, and each ends in addFloat() or addChoice(). A float comes with
 * a ValueText, a pair of functions from parameter_texts that turns a value in range units into
 * text and typed text back into range units. The layout is a member that build() fills and then
 * moves out, so a builder is spent after one call.
 */
#include "plugin/ParameterLayout.h"

#include "plugin/ParameterValueTexts.h"
#include "plugin/PlainValueParameters.h"
#include "ui_core/ParameterIds.h"
#include "ui_panels/ModulatorValueFormats.h"

#include <cmath>

namespace plugin_core
{

// Named rather than anonymous: unity builds put other files' helpers beside these.
namespace parameter_texts
{
    using ValueText = ParameterLayoutBuilder::ValueText;
    using value_text::fixed;
    using value_text::readNumber;

    // Slots count from 0 in code and from 1 in names, and the two parts bring their own leading
    // spaces: 0, " Env" and " Gain" give "Slot 1 Env Gain".
    juce::String slotName (int slot, const char* source, const char* suffix)
    {
        return "Slot " + juce::String (slot + 1) + source + suffix;
    }

    ValueText decibels (int decimals)
    {
        return { [decimals] (double db) { return fixed (db, decimals) + " dB"; },
                 [] (const juce::String& text) { return readNumber (text, { { "dB", 1.0 } }); } };
    }

    // A value shown as a whole percentage of `unit` (100 for a plain percentage, 1 for a 0..1 amount).
    ValueText percentOf (double unit)
    {
        // Percent per range unit. With unit 1 it is 100, so 0.5 shows as "50 %" and a typed "50"
        // returns 50 / 100 = 0.5; with unit 100 it is 1 and the number stays as it is.
        const double scale = 100.0 / unit;
        return { [scale] (double value) { return fixed (value * scale, 0) + " %"; },
                 [scale] (const juce::String& text) -> std::optional<double>
                 {
                     // The sign is optional but the number is a percentage either way: "0.5" typed
                     // for a 0..1 amount gives 0.005, not one half.
                     if (const auto percent = readNumber (text, { { "%", 1.0 } }))
                         return *percent / scale;
                     return std::nullopt;
                 } };
    }

    // Gives milliseconds, also for a bare number: "150" is 150 and "1.5 s" is 1500.
    std::optional<double> readTime (const juce::String& text)
    {
        return readNumber (text, { { "ms", 1.0 }, { "s", 1000.0 } });
    }

    // Two decimals because the surge duration, which uses this, spans only 0 to 2 ms.
    ValueText milliseconds()
    {
        return { [] (double ms) { return fixed (ms, 2) + " ms"; },
                 [] (const juce::String& text) { return readTime (text); } };
    }

    // Envelope times as the modulator panel shows them: "150 ms", "1.5 s".
    ValueText envelopeTime()
    {
        return { [] (double ms) { return ui_panels::formats::time (ms); },
                 [] (const juce::String& text) { return readTime (text); } };
    }

    ValueText highPass()
    {
        return { [] (double hz) { return ui_panels::formats::highPass (hz); },
                 [] (const juce::String& text) -> std::optional<double>
                 {
                     // Tested before the number, as readNumber() rejects a text without digits. 0
                     // is the bottom of the filter's range.
                     if (text.trim().equalsIgnoreCase ("Off"))
                         return 0.0;
                     return readNumber (text, { { "Hz", 1.0 } });
                 } };
    }

    ValueText lfoRate()
    {
        return { [] (double hz) { return ui_panels::formats::rate (hz); },
                 [] (const juce::String& text) { return readNumber (text, { { "Hz", 1.0 } }); } };
    }

    ValueText phase()
    {
        // The first suffix is the degree sign in UTF-8, which readNumber() decodes as such; "90
        // deg" and a bare "90" both give 90.
        return { [] (double degrees) { return ui_panels::formats::phase (degrees); },
                 [] (const juce::String& text) { return readNumber (text, { { "\xc2\xb0", 1.0 }, { "deg", 1.0 } }); } };
    }
} // namespace parameter_texts

juce::AudioProcessorValueTreeState::ParameterLayout ParameterLayoutBuilder::build()
{
    namespace ids = ParameterIds;
    using namespace parameter_texts;
    using Range = juce::NormalisableRange<float>;

    // The first three from minimum, maximum and default alone: no step, no skew.
    addFloat (ids::inputGain, "Input Gain", Range (-36.0f, 36.0f), 0.0f, decibels (2));
    addFloat (ids::outputGain, "Output Gain", Range (-36.0f, 36.0f), 0.0f, decibels (2));
    addFloat (ids::dryWetMix, "Dry/Wet Mix", Range (0.0f, 100.0f), 100.0f, percentOf (100.0));
    addFloat (ids::morph, "Morph", Range (0.0f, 1.0f, 0.0f, 1.0f), 0.0f, percentOf (1.0));
    addFloat (ids::hysteresisWidth, "Hysteresis Width", Range (0.0f, 1.0f, 0.0f, 1.0f), 0.5f, percentOf (1.0));
    addFloat (ids::surgeDuration, "Surge Duration", Range (0.0f, 2.0f, 0.0f, 1.0f), 1.0f, milliseconds());
    // The slots start out different: index 0 is Envelope for slot 1, index 1 is LFO for slot 2.
    addChoice (ids::slots[0].type, "Slot 1 Type", slotTypeLabels(), 0);
    addChoice (ids::slots[1].type, "Slot 2 Type", slotTypeLabels(), 1);

    // Both slots get the envelope and the LFO parameters whatever their type is set to, so the
    // host's list stays the same when a type changes.
    addEnvelopeParameters (0);
    addEnvelopeParameters (1);
    addLfoParameters (0);
    addLfoParameters (1);

    // The last 12 of the 42 parameters, after 8 added directly, 10 for the envelopes and 12 for
    // the LFOs.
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

    // A member is not moved implicitly on return, and the layout holds its parameters through
    // unique pointers, so it cannot be copied.
    return std::move (layout);
}

void ParameterLayoutBuilder::addEnvelopeParameters (int slot)
{
    using namespace parameter_texts;
    using Range = juce::NormalisableRange<float>;
    const auto& ids = ParameterIds::slots[(size_t) slot];

    // The range moves in whole decibels, hence a text without decimals.
    addFloat (ids.envGain, slotName (slot, " Env", " Gain"), Range (-36.0f, 36.0f, 1.0f, 1.0f), 0.0f, decibels (0));
    // The skew gives short times most of the travel: JUCE raises the proportion to 1 / 0.2 = 5, so
    // halfway is 10000 * 0.5^5 = 312.5 ms before the 1 ms step is applied.
    addFloat (ids.envAttack, slotName (slot, " Env", " Attack"), Range (0.0f, 10000.0f, 1.0f, 0.2f), 5.0f, envelopeTime());
    addFloat (ids.envRelease, slotName (slot, " Env", " Release"), Range (0.0f, 10000.0f, 1.0f, 0.2f), 150.0f, envelopeTime());
    addChoice (ids.envInput, slotName (slot, " Env", " Input"), envInputLabels(), 0);
    addFloat (ids.envHpfHz, slotName (slot, " Env", " HPF Hz"), Range (0.0f, 500.0f, 1.0f, 0.3f), 0.0f, highPass());
}

void ParameterLayoutBuilder::addLfoParameters (int slot)
{
    using namespace parameter_texts;
    using Range = juce::NormalisableRange<float>;
    const auto& ids = ParameterIds::slots[(size_t) slot];

    addChoice (ids.lfoShape, slotName (slot, " LFO", " Shape"), lfoShapeLabels(), 0);
    // With a skew of 0.3, halfway along the range is about 2 Hz rather than 10.
    addFloat (ids.lfoRate, slotName (slot, " LFO", " Rate"), Range (0.01f, 20.0f, 0.0f, 0.3f), 1.0f, lfoRate());
    addChoice (ids.lfoUnits, slotName (slot, " LFO", " Units"), lfoUnitsLabels(), 0);
    // Index 2 is "1/4".
    addChoice (ids.lfoDiv, slotName (slot, " LFO", " Div"), lfoDivisionLabels(), 2);
    addChoice (ids.lfoFlavor, slotName (slot, " LFO", " Flavor"), lfoFlavorLabels(), 0);
    addFloat (ids.lfoPhase, slotName (slot, " LFO", " Phase"), Range (-180.0f, 180.0f, 0.0f, 1.0f), 0.0f, phase());
}

void ParameterLayoutBuilder::addDepthParameter (const char* id, const juce::String& name)
{
    // Shown as the editor's depth rings show it: -100 % to 100 %.
    using namespace parameter_texts;
    addFloat (id, name, juce::NormalisableRange<float> (-1.0f, 1.0f, 0.0f, 1.0f), 0.0f, percentOf (1.0));
}

// The show and read functions are copied into the attributes, because callers pass a temporary
// ValueText while the parameter lives on.
void ParameterLayoutBuilder::addFloat (const char* id, const juce::String& name, juce::NormalisableRange<float> range,
                                       float defaultValue, const ValueText& text)
{
    // Text a host cannot read as a value gives the default rather than the range's start.
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction ([show = text.show] (float value, int length)
                                                              {
                                                                  // A length of 0 or less is taken as no limit.
                                                                  const auto shown = show (static_cast<double> (value));
                                                                  return length > 0 ? shown.substring (0, length) : shown;
                                                              })
                                .withValueFromStringFunction ([read = text.read, defaultValue] (const juce::String& typed)
                                                              {
                                                                  const auto value = read (typed);
                                                                  return value.has_value() ? static_cast<float> (*value) : defaultValue;
                                                              });
    // Made as a PlainValueFloat so that plainValueOf() recognises it and the parameter handles get
    // the value that follows every set.
    layout.add (std::make_unique<PlainValueFloat> (juce::ParameterID (id, 0), name, range, defaultValue, attributes));
}

void ParameterLayoutBuilder::addChoice (const char* id, const juce::String& name, const juce::StringArray& labels, int defaultIndex)
{
    // Labels read back in any case; text that names none gives the default.
    const auto attributes = juce::AudioParameterChoiceAttributes().withValueFromStringFunction (
        [labels, defaultIndex] (const juce::String& typed) { return value_text::readChoice (typed, labels).value_or (defaultIndex); });
    layout.add (std::make_unique<PlainValueChoice> (juce::ParameterID (id, 0), name, labels, defaultIndex, attributes));
}

} // namespace plugin_core
