#include <gtest/gtest.h>

#include "plugin/PluginAudioProcessor.h"

#include <vector>

namespace
{
struct ExpectedParameter
{
    juce::String id, name;
    float start, end, interval, skew; // floats only
    float defaultValue;               // real units, or the default index of a choice
    juce::StringArray choices;        // empty for floats
};

ExpectedParameter number (juce::String id, juce::String name, float start, float end, float interval, float skew, float def)
{
    return { id, name, start, end, interval, skew, def, {} };
}

ExpectedParameter choice (juce::String id, juce::String name, juce::StringArray labels, int def)
{
    return { id, name, 0, 0, 0, 0, (float) def, std::move (labels) };
}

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
        p.push_back (number (id + "attack", name + " Attack", 0, 10000, 1, 0.2f, 5));
        p.push_back (number (id + "release", name + " Release", 0, 10000, 1, 0.2f, 150));
        p.push_back (choice (id + "input", name + " Input", input, 0));
        p.push_back (number (id + "hpfHz", name + " HPF Hz", 0, 500, 1, 0.3f, 0));
    }
    for (const juce::String s : { "1", "2" })
    {
        const auto id = "slot" + s + "_lfo_", name = "Slot " + s + " LFO";
        p.push_back (choice (id + "shape", name + " Shape", shape, 0));
        p.push_back (number (id + "rate", name + " Rate", 0.01f, 20, 0, 0.3f, 1));
        p.push_back (choice (id + "units", name + " Units", units, 0));
        p.push_back (choice (id + "div", name + " Div", div, 2));
        p.push_back (choice (id + "flavor", name + " Flavor", flavor, 0));
        p.push_back (number (id + "phase", name + " Phase", -180, 180, 0, 1, 0));
    }
    for (const juce::String s : { "1", "2" })
    {
        const auto id = "modDepth_slot" + s + "_", name = "Mod Depth S" + s + " ";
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
            EXPECT_FLOAT_EQ (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), e.defaultValue);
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

TEST (ParameterLayout, TreeHasItsOwnTypeAndNoUndoManager)
{
    PluginAudioProcessor processor;
    EXPECT_EQ (processor.parameters.state.getType().toString(), "PARAMETERS");
    EXPECT_EQ (processor.parameters.undoManager, nullptr);
}
