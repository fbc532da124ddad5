/*
 * Checks a freshly built processor's parameters against a hand-written table of ids, names, order,
 * ranges, defaults and choice labels. The helpers build the rows, and the first test walks the
 * table and the processor's own list side by side by index. The other tests look at the steps
 * declared to the host, the value tree behind the parameters, and the way from a value to its text
 * and back. Each test makes its own processor, so no state passes between them. A parameter that
 * is added, moved or renamed needs the same change in the table, and a new total also in the
 * literal counts.
 */
#include <gtest/gtest.h>

#include "plugin/PluginAudioProcessor.h"

#include <vector>

namespace
{
// One row of the expected table. An empty choices list marks the row as a float, so a choice row
// needs at least one label or the test would check it as a float.
struct ExpectedParameter
{
    juce::String id, name;
    float start, end, interval, skew; // floats only
    float defaultValue;               // real units, or the default index of a choice
    juce::StringArray choices;        // empty for floats
};

// Interval and skew are both floats, so swapping them still compiles: interval comes first, as in
// juce::NormalisableRange. The empty braces at the end leave choices empty, which sends the row
// down the float branch of the test.
ExpectedParameter number (juce::String id, juce::String name, float start, float end, float interval, float skew, float def)
{
    return { id, name, start, end, interval, skew, def, {} };
}

// The four range fields are zero because the choice branch doesn't read them. The default index
// travels as a float in the shared field and is cast back to int before it is compared or used to
// pick a label.
ExpectedParameter choice (juce::String id, juce::String name, juce::StringArray labels, int def)
{
    return { id, name, 0, 0, 0, 0, (float) def, std::move (labels) };
}

// Builds the rows in the order the processor must hold them, since they are paired by index. The
// total is 8 single parameters, then 2 slots with 5 envelope rows, 2 with 6 LFO rows and 2 with 6
// depths: 8 + 10 + 12 + 12 = 42.
std::vector<ExpectedParameter> expectedLayout()
{
    const juce::StringArray type { "Envelope", "LFO" }, input { "Off", "Main", "Sidechain" },
        shape { "Off", "Sin", "Tri", "Saw", "Sq", "Random" }, units { "Hz", "BPM" },
        div { "1/16", "1/8", "1/4", "1/2", "Bar", "2 Bar", "4 Bar" }, flavor { "Str", "Tri", "Dot" };

    std::vector<ExpectedParameter> p {
        number ("inputGain", "Input Gain", -36, 36, 0, 1, 0),
        number ("outputGain", "Output Gain", -36, 36, 0, 1, 0),
        number ("dry_wet_mix", "Dry/Wet Mix", 0, 100, 0, 1, 100),
        number ("morph", "Morph", 0, 1, 0, 1, 0),
        number ("hysteresisWidth", "Hysteresis Width", 0, 1, 0, 1, 0.5f),
        number ("surgeDuration", "Surge Duration", 0, 2, 0, 1, 1),
        choice ("slot1_type", "Slot 1 Type", type, 0),
        choice ("slot2_type", "Slot 2 Type", type, 1),
    };
    for (const juce::String s : { "1", "2" })
    {
        const auto id = "slot" + s + "_env_", name = "Slot " + s + " Env";
        p.push_back (number (id + "gain", name + " Gain", -36, 36, 1, 1, 0));
        // A skew of 0.2 gives the short times most of the travel: the normalised value is raised
        // to 1 / 0.2 = 5, so the middle of the control is 10000 * 0.5^5 = 312.5 ms before the
        // interval of 1 applies.
        p.push_back (number (id + "attack", name + " Attack", 0, 10000, 1, 0.2f, 5));
        p.push_back (number (id + "release", name + " Release", 0, 10000, 1, 0.2f, 150));
        p.push_back (choice (id + "input", name + " Input", input, 0));
        p.push_back (number (id + "hpfHz", name + " HPF Hz", 0, 500, 1, 0.3f, 0));
    }
    for (const juce::String s : { "1", "2" })
    {
        const auto id = "slot" + s + "_lfo_", name = "Slot " + s + " LFO";
        p.push_back (choice (id + "shape", name + " Shape", shape, 0));
        // The range starts at 0.01 and not at 0, so the LFO cannot be set to stand still. The
        // interval of 0 leaves the rate continuous, unlike the skewed envelope times, which snap
        // to whole units.
        p.push_back (number (id + "rate", name + " Rate", 0.01f, 20, 0, 0.3f, 1));
        p.push_back (choice (id + "units", name + " Units", units, 0));
        p.push_back (choice (id + "div", name + " Div", div, 2));
        p.push_back (choice (id + "flavor", name + " Flavor", flavor, 0));
        p.push_back (number (id + "phase", name + " Phase", -180, 180, 0, 1, 0));
    }
    for (const juce::String s : { "1", "2" })
    {
        // The name ends in a space because the suffix is appended to it directly, while the id
        // ends in an underscore for the same reason.
        const auto id = "modDepth_slot" + s + "_", name = "Mod Depth S" + s + " ";
        // Naming std::pair on the first element fixes the list's type, so the others can be plain
        // braces. Id and name suffixes differ in places: surgeDuration is shown as "Surge" and
        // dryWetMix as "Mix".
        for (const auto& [idSuffix, nameSuffix] : { std::pair { "morph", "Morph" }, { "surgeDuration", "Surge" },
                                                    { "coercivity", "Coercivity" }, { "inputGain", "Input Gain" },
                                                    { "outputGain", "Output Gain" }, { "dryWetMix", "Mix" } })
            p.push_back (number (id + idSuffix, name + nameSuffix, -1, 1, 0, 1, 0));
    }
    return p;
}
} // namespace

TEST (ParameterLayout, FortyTwoParametersInOrderWithNamesRangesAndDefaults)
{
    PluginAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    const auto expected = expectedLayout();
    // Both sizes are asserted before the loop, because it indexes the processor's list with the
    // table's positions and would read past the end of a shorter one.
    ASSERT_EQ (expected.size(), 42u);
    ASSERT_EQ (parameters.size(), 42 + 400); // the automation slots follow the tree's parameters

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id.toStdString());
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[(int) i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getParameterID(), e.id);
        EXPECT_EQ (withId->getName (100), e.name);
        EXPECT_EQ (withId->getVersionHint(), 0);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_EQ (withId->getLabel(), "");

        if (e.choices.isEmpty())
        {
            auto* p = dynamic_cast<juce::AudioParameterFloat*> (withId);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->range.start, e.start);
            EXPECT_EQ (p->range.end, e.end);
            EXPECT_EQ (p->range.interval, e.interval);
            EXPECT_FLOAT_EQ (p->range.skew, e.skew);
            EXPECT_FALSE (p->range.symmetricSkew);
            // The default is stored normalised, so it is turned back into real units first. That
            // trip goes through the skew and can round, hence the float comparison. The cast to
            // the base class is there because AudioParameterFloat keeps its getDefaultValue
            // override private.
            EXPECT_FLOAT_EQ (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), e.defaultValue);
            // The raw value is in real units and nothing has been set yet, so a new processor must
            // already hold the default here as well.
            EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (e.id)->load(), e.defaultValue);
        }
        else
        {
            auto* p = dynamic_cast<juce::AudioParameterChoice*> (withId);
            ASSERT_NE (p, nullptr);
            EXPECT_EQ (p->choices, e.choices);
            EXPECT_EQ (p->getIndex(), (int) e.defaultValue);
            EXPECT_EQ (p->getCurrentChoiceName(), e.choices[(int) e.defaultValue]);
        }
    }
}

TEST (ParameterLayout, AFloatStepsDeclaredToTheHostAreValuesItHoldsAsTheyAre)
{
    // A host keeps a parameter that declares steps to k / (steps - 1): each such value must set
    // the parameter to a value whose normalised value is that step, so the host shows what
    // plays. Evenly stepped floats declare their steps; a skewed stepped range, whose legal values
    // lie unevenly, declares none (the host's wrapper reports its snapped values instead).
    PluginAudioProcessor processor;
    int declaring = 0;
    for (auto* parameter : processor.getParameters())
    {
        auto* f = dynamic_cast<juce::AudioParameterFloat*> (parameter);
        // Floats with an interval of 0 are continuous and have no steps to check; parameters of
        // another type give a null pointer and are skipped too.
        if (f == nullptr || f->range.interval <= 0.0f)
            continue;
        SCOPED_TRACE (f->getParameterID().toStdString());
        if (f->range.skew != 1.0f)
        {
            EXPECT_FALSE (parameter->isDiscrete());
            continue;
        }
        ++declaring;
        EXPECT_TRUE (parameter->isDiscrete());
        // Both ends count as steps, hence the added 1: an envelope gain from -36 to 36 in steps of
        // 1 gives 72 / 1 + 1 = 73.
        const int steps = juce::roundToInt ((f->range.end - f->range.start) / f->range.interval) + 1;
        EXPECT_EQ (parameter->getNumSteps(), steps);
        const float before = parameter->getValue();
        for (int k = 0; k < steps; ++k)
        {
            // For 73 steps, k = 36 gives 36 / 72 = 0.5, which is 0 dB. The parameter has to hand
            // back that same 0.5, so snapping to the interval must not move it.
            const float step = (float) k / (float) (steps - 1);
            parameter->setValue (step);
            EXPECT_NEAR (parameter->getValue(), step, 1.0e-6f) << k;
        }
        parameter->setValue (before);
    }
    // Without this count the test would also pass if the loop skipped everything and checked
    // nothing.
    EXPECT_EQ (declaring, 2); // the envelope gains
}

TEST (ParameterLayout, TreeHasItsOwnTypeAndNoUndoManager)
{
    PluginAudioProcessor processor;
    // The type name is the tag of the tree's root, so renaming it also changes what a state saved
    // from this tree is called.
    EXPECT_EQ (processor.parameters.state.getType().toString(), "PARAMETERS");
    EXPECT_EQ (processor.parameters.undoManager, nullptr);
}

TEST (ParameterLayout, EveryParameterShowsItsValueInItsUnitAndReadsTypedTextsBack)
{
    struct Typed
    {
        const char* text;
        float value; // real units, or the choice index
    };
    // One parameter with a value, the text it must show, and further texts a user may type. The
    // shown text is itself added to the typed ones later, so it need not be repeated in that list;
    // for phases it is written without the degree sign.
    struct Case
    {
        const char* id;
        float value;
        const char* shown;
        std::vector<Typed> typed;
    };
    // The bytes go through CharPointer_UTF8 because juce::String expects plain ASCII when it is
    // given a bare char pointer.
    const juce::String minus (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    const auto degrees = [] (const char* number) { return juce::String (number) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0")); };
    // Typed numbers are read in the shown unit, not the stored one: "25 %" sets morph to 0.25, and
    // "1.5 s" sets an attack held in milliseconds to 1500. Values past the end are clamped ("99
    // dB" gives 36), and an unknown choice label gives the default index, 0 for slot 1's type and
    // 1 for slot 2's.
    const std::vector<Case> cases {
        { "inputGain", -23.982811f, "-23.98 dB", { { "-23.98 dB", -23.98f }, { "-23.98", -23.98f }, { "+6dB", 6.0f }, { " 12 db ", 12.0f } } },
        { "outputGain", 0.0f, "0.00 dB", { { "-36", -36.0f }, { "99 dB", 36.0f } } },
        { "dry_wet_mix", 50.0f, "50 %", { { "50 %", 50.0f }, { "75", 75.0f }, { "20%", 20.0f } } },
        { "morph", 0.5f, "50 %", { { "25 %", 0.25f }, { "100", 1.0f } } },
        { "hysteresisWidth", 0.5f, "50 %", { { "10", 0.1f } } },
        { "surgeDuration", 1.0f, "1.00 ms", { { "1.5", 1.5f }, { "0.25 ms", 0.25f }, { "0.002 s", 2.0f } } },
        { "slot1_type", 1.0f, "LFO", { { "Envelope", 0.0f }, { "lfo", 1.0f }, { "nothing", 0.0f } } },
        { "slot2_type", 0.0f, "Envelope", { { "nothing", 1.0f } } },
        { "slot1_env_gain", -12.0f, "-12 dB", { { "-12", -12.0f }, { "6 dB", 6.0f } } },
        { "slot1_env_attack", 5.0f, "5 ms", { { "5", 5.0f }, { "1.5 s", 1500.0f }, { "20ms", 20.0f } } },
        { "slot2_env_release", 1500.0f, "1.5 s", { { "150 ms", 150.0f }, { "2 s", 2000.0f } } },
        { "slot1_env_input", 2.0f, "Sidechain", { { "main", 1.0f }, { "Sidechain", 2.0f } } },
        { "slot1_env_hpfHz", 0.0f, "Off", { { "off", 0.0f }, { "120", 120.0f }, { "80 Hz", 80.0f } } },
        { "slot2_env_hpfHz", 120.0f, "120 Hz", { { "Off", 0.0f } } },
        { "slot1_lfo_shape", 1.0f, "Sin", { { "sq", 4.0f }, { "Random", 5.0f } } },
        { "slot1_lfo_rate", 1.0f, "1.00 Hz", { { "2.5 Hz", 2.5f }, { "0.05", 0.05f } } },
        { "slot2_lfo_rate", 0.05f, "0.050 Hz", { { "12.3hz", 12.3f } } },
        { "slot1_lfo_units", 1.0f, "BPM", { { "hz", 0.0f }, { "bpm", 1.0f } } },
        { "slot1_lfo_div", 2.0f, "1/4", { { "1/16", 0.0f }, { "2 bar", 5.0f } } },
        { "slot2_lfo_flavor", 2.0f, "Dot", { { "tri", 1.0f } } },
        { "slot1_lfo_phase", 90.0f, "+90", { { "90", 90.0f }, { "-45", -45.0f }, { "-45 deg", -45.0f } } },
        { "slot2_lfo_phase", -45.0f, "-45", {} },
        { "modDepth_slot1_morph", 0.5f, "50 %", { { "-25", -0.25f }, { "100 %", 1.0f } } },
        { "modDepth_slot2_dryWetMix", -1.0f, "-100 %", { { "0", 0.0f } } },
        { "modDepth_slot1_coercivity", 0.0f, "0 %", { { "garbage", 0.0f } } },
    };

    PluginAudioProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = processor.parameters.getParameter (c.id);
        ASSERT_NE (p, nullptr);
        const auto range = p->getNormalisableRange();
        // The tolerance grows with the range because a shown text is rounded. For inputGain it is
        // 72 * 0.0001 = 0.0072, and "-23.98 dB" read back lies 0.0028 from the -23.982811 it was
        // made from.
        const float tolerance = 1.0e-4f * (range.end - range.start);

        juce::String expected (c.shown);
        if (juce::String (c.id).contains ("phase"))
            expected = degrees (c.shown);
        EXPECT_EQ (p->getText (p->convertTo0to1 (c.value), 100), expected);

        auto typed = c.typed;
        typed.push_back ({ c.shown, c.value });
        for (const auto& t : typed)
            EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (t.text)), t.value, tolerance) << t.text;
        // The typographic minus reads as a minus.
        if (expected.startsWith ("-"))
            EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (minus + expected.substring (1))), c.value, tolerance);
    }

    // The one-hertz default of the LFO rate is stored as 0.9999998 and reads as one hertz.
    EXPECT_EQ (processor.parameters.getParameter ("slot1_lfo_rate")->getCurrentValueAsText(), "1.00 Hz");
}

// Compares texts and not normalised values, because a shown text is rounded and may read back
// slightly off. What must hold is that showing the value read back gives the same text again, so
// that confirming an untouched text field doesn't change what it displays.
TEST (ParameterLayout, EveryShownTextReadsBackAsTheSameValue)
{
    PluginAudioProcessor processor;
    // The bound of 42 keeps to the tree's own parameters; the automation slots that follow them
    // are left out.
    for (int i = 0; i < 42; ++i)
    {
        auto* p = processor.getParameters()[i];
        SCOPED_TRACE (p->getName (100).toStdString());
        for (const float normalised : { 0.0f, 0.1f, 0.37f, 0.5f, 0.83f, 1.0f })
        {
            const auto text = p->getText (normalised, 100);
            const auto back = p->getValueForText (text);
            EXPECT_EQ (p->getText (back, 100), text) << normalised;
        }
    }
}
