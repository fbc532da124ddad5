/*
 * Checks that combo boxes and plugin parameters stay in step in both directions. Picks enter
 * through the combo's callbacks, and the tests then read the parameter, the recorded listener
 * events and the before/after hooks. Host changes enter through setValueNotifyingHost, and the
 * tests then read what the combo shows, pumping the message loop where the update may arrive
 * later. Throughout, combo ids start at 1 while choice indices start at 0, and a choice's
 * normalised value is its index divided by the number of choices less one. The two fixtures bind
 * one combo to one parameter and one combo to a pair.
 */
#include "ui_panels/ComboBoxAttachments.h"

#include "plugin/BareProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using integration_test::BareProcessor;

// What the host hears: gestures and values, in order.
struct GestureRecorder final : juce::AudioProcessorParameter::Listener
{
    // Four fixed decimals turn each value into text that can be compared exactly, so 2/5 is
    // recorded as "value 0.4000".
    void parameterValueChanged (int, float value) override { events.push_back ("value " + juce::String (value, 4)); }
    void parameterGestureChanged (int, bool starting) override { events.push_back (starting ? "begin" : "end"); }
    std::vector<juce::String> events;
};

// Parameter changes reach the combos from the message thread's poll.
template <typename Predicate>
bool pumpUntil (Predicate predicate)
{
    // Each pass runs the message loop for 5 ms, so 2000 passes give up after roughly ten seconds.
    // The predicate is tested before each pass, so a condition that already holds costs no wait.
    for (int i = 0; i < 2000 && ! predicate(); ++i) // a generous liveness limit
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    return predicate();
}

// Normalised parameter values on either side of one user change, as passed to the hook.
struct HookCall
{
    float before, after;
};

// Binds a six-item combo to the slot 1 shape parameter and records both the listener events and
// the hook calls. The recorder is added last, so it hears nothing from the attachment's
// construction.
struct ShapeFixture
{
    ShapeFixture()
    {
        // Ids come from the current item count plus one, giving "Off" id 1 and "Random" id 6.
        for (auto* text : { "Off", "Sin", "Tri", "Saw", "Sq", "Random" })
            combo.addItem (text, combo.getItems().size() + 1);
        attachment = std::make_unique<ui_panels::InlineComboBoxAttachment> (processor.parameters, "slot1_lfo_shape", combo);
        attachment->onUserChange = [this] (float a, float b) { hooks.push_back ({ a, b }); };
        parameter().addListener (&recorder);
    }
    // The destructor body runs before the members are destroyed, so the recorder is unregistered
    // while it and the parameter still exist.
    ~ShapeFixture() { parameter().removeListener (&recorder); }

    juce::RangedAudioParameter& parameter() { return *processor.parameters.getParameter ("slot1_lfo_shape"); }
    // Takes an id, not an index: pick (3) asks for index 2.
    void pick (int id) { combo.onSelectionChanged (id); }

    // Members are destroyed in reverse order, so the attachment goes before the combo and the
    // processor it was given by reference.
    BareProcessor processor;
    ui_core::InlineComboBox combo { "Shape" };
    std::unique_ptr<ui_panels::InlineComboBoxAttachment> attachment;
    GestureRecorder recorder;
    std::vector<HookCall> hooks;
};

TEST (InlineComboBoxAttachment, InitialUpdateShowsTheStoredChoice)
{
    BareProcessor processor;
    processor.parameters.getParameter ("slot2_env_input")->setValueNotifyingHost (1.0f); // Sidechain
    ui_core::InlineComboBox combo ("Input");
    ui_panels::InlineComboBoxAttachment attachment (processor.parameters, "slot2_env_input", combo);
    // Read without pumping, so the constructor itself has to bring the combo up to date. The top
    // value 1.0 is the last of three choices, hence id 3.
    EXPECT_EQ (combo.getSelectedId(), 3);
}

TEST (InlineComboBoxAttachment, APickIsOneCompleteGestureAndCallsTheHookOnce)
{
    ShapeFixture f;
    const auto before = f.parameter().getValue();
    f.pick (3); // Tri: choice 2 of 6

    // The order matters as much as the content: the value has to fall between begin and end for a
    // host to record it as one gesture.
    EXPECT_EQ (f.recorder.events, (std::vector<juce::String> { "begin", "value 0.4000", "end" }));
    EXPECT_FLOAT_EQ (f.parameter().getValue(), 2.0f / 5.0f);
    ASSERT_EQ (f.hooks.size(), 1u);
    EXPECT_FLOAT_EQ (f.hooks[0].before, before);
    EXPECT_FLOAT_EQ (f.hooks[0].after, 0.4f);
    EXPECT_EQ (f.combo.getSelectedId(), 3);
}

TEST (InlineComboBoxAttachment, RepickingTheCurrentChoiceRecordsNothing)
{
    ShapeFixture f;
    f.pick (3);
    // The first pick is a real change and fills both lists. Clearing them leaves just the effect
    // of the second pick.
    f.recorder.events.clear();
    f.hooks.clear();
    f.pick (3);
    EXPECT_TRUE (f.recorder.events.empty());
    EXPECT_TRUE (f.hooks.empty());
}

TEST (InlineComboBoxAttachment, HostChangesUpdateTheComboWithoutTheHook)
{
    ShapeFixture f;
    struct Case
    {
        float normalised;
        int id;
    };
    // With six choices the index is the value times 5: 1.0 gives index 5 and id 6, and 0.6 gives
    // index 3 and id 4. The 0.58 case gives 2.9, which has to round to 3 instead of truncating to
    // 2.
    for (const auto& c : { Case { 1.0f, 6 }, Case { 0.0f, 1 }, Case { 0.6f, 4 }, Case { 0.58f, 4 } })
    {
        f.parameter().setValueNotifyingHost (c.normalised);
        EXPECT_TRUE (pumpUntil ([&] { return f.combo.getSelectedId() == c.id; })) << c.normalised;
    }
    EXPECT_TRUE (f.hooks.empty());
}

TEST (InlineComboBoxAttachment, OutOfRangeIdsAreClamped)
{
    ShapeFixture f;
    // Id 99 ends on the last index, 5 of 5, and id -3 on index 0, so the parameter stays within 0
    // to 1.
    f.pick (99);
    EXPECT_FLOAT_EQ (f.parameter().getValue(), 1.0f);
    f.pick (-3);
    EXPECT_FLOAT_EQ (f.parameter().getValue(), 0.0f);
}

// Covers the two layouts where index / (count - 1) has no meaning: one choice makes the divisor
// zero, and a float parameter has no choices.
TEST (InlineComboBoxAttachment, SingleChoiceAndNonChoiceParameters)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "one", 1 }, "One",
                                                              juce::StringArray { "Only" }, 0));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.25f));
    BareProcessor processor (std::move (layout));

    ui_core::InlineComboBox single ("One");
    ui_panels::InlineComboBoxAttachment singleAttachment (processor.parameters, "one", single);
    int hookCalls = 0;
    singleAttachment.onUserChange = [&] (float, float) { ++hookCalls; };
    EXPECT_EQ (single.getSelectedId(), 1);
    // Id 4 is clamped to index 0, which is already current, so it counts as a repick and the hook
    // stays silent.
    single.onSelectionChanged (4);
    EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("one"))->getIndex(), 0);
    EXPECT_EQ (hookCalls, 0);

    ui_core::InlineComboBox plain ("Level");
    // Set before attaching, so that an initial update from the attachment would show up as a
    // changed id.
    plain.setSelectedId (7);
    ui_panels::InlineComboBoxAttachment plainAttachment (processor.parameters, "level", plain);
    EXPECT_EQ (plain.getSelectedId(), 7); // untouched
    plain.onSelectionChanged (2);
    EXPECT_FLOAT_EQ (processor.parameters.getParameter ("level")->getValue(), 0.25f);
}

// Binds one combo to two parameters, with a separate hook list for each, so a test can tell which
// of them a pick changed.
struct DivisionFixture
{
    DivisionFixture()
    {
        attachment = std::make_unique<ui_panels::LfoDivFlavorAttachment> (processor.parameters, "slot1_lfo_div",
                                                                          "slot1_lfo_flavor", combo);
        attachment->onDivisionUserChange = [this] (float a, float b) { divisionHooks.push_back ({ a, b }); };
        attachment->onFlavorUserChange = [this] (float a, float b) { flavorHooks.push_back ({ a, b }); };
    }

    juce::RangedAudioParameter& division() { return *processor.parameters.getParameter ("slot1_lfo_div"); }
    juce::RangedAudioParameter& flavor() { return *processor.parameters.getParameter ("slot1_lfo_flavor"); }

    BareProcessor processor;
    ui_components::LfoDivFlavorCombo combo { "Div" };
    std::unique_ptr<ui_panels::LfoDivFlavorAttachment> attachment;
    std::vector<HookCall> divisionHooks, flavorHooks;
};

TEST (LfoDivFlavorAttachment, PicksMapIdsToNormalisedValuesAndBack)
{
    DivisionFixture f;
    f.combo.onSelectionChanged (5); // Bar
    // Id 5 is index 4 of seven divisions, so the value is 4 / 6.
    EXPECT_FLOAT_EQ (f.division().getValue(), 4.0f / 6.0f);
    EXPECT_EQ (f.combo.division, 5);
    ASSERT_EQ (f.divisionHooks.size(), 1u);
    EXPECT_TRUE (f.flavorHooks.empty());

    // Moves away and back, so the combo has to end on id 5 again.
    f.division().setValueNotifyingHost (0.0f);
    f.division().setValueNotifyingHost (4.0f / 6.0f);
    EXPECT_EQ (f.combo.division, 5);
    EXPECT_EQ (f.divisionHooks.size(), 1u); // host changes call no hook
}

TEST (LfoDivFlavorAttachment, TextsFollowTheParameters)
{
    DivisionFixture f;
    struct Case
    {
        float division, flavor;
        juce::String text;
    };
    // The division supplies the base text and the flavor its suffix: 2/6 is index 2, "1/4", and
    // 0.5 adds "T". Flavor 1.0 adds a dot and 0.0 adds nothing.
    for (const auto& c : { Case { 2.0f / 6.0f, 0.5f, "1/4T" }, Case { 1.0f, 1.0f, "4 Bar." }, Case { 0.0f, 0.0f, "1/16" } })
    {
        f.division().setValueNotifyingHost (c.division);
        f.flavor().setValueNotifyingHost (c.flavor);
        EXPECT_TRUE (pumpUntil ([&] { return f.combo.getValueText() == c.text; })) << f.combo.getValueText();
    }
    EXPECT_TRUE (f.divisionHooks.empty());
    EXPECT_TRUE (f.flavorHooks.empty());

    f.combo.onFlavorChanged (2);
    EXPECT_FLOAT_EQ (f.flavor().getValue(), 0.5f);
    ASSERT_EQ (f.flavorHooks.size(), 1u);
    // The last case above left the flavor at 0.0, which is where this change starts.
    EXPECT_FLOAT_EQ (f.flavorHooks[0].before, 0.0f);
    EXPECT_FLOAT_EQ (f.flavorHooks[0].after, 0.5f);
    f.combo.onFlavorChanged (2);
    EXPECT_EQ (f.flavorHooks.size(), 1u);
}

TEST (LfoDivFlavorAttachment, InitialUpdateReplacesTheComboDefaults)
{
    BareProcessor processor;
    processor.parameters.getParameter ("slot2_lfo_div")->setValueNotifyingHost (1.0f / 6.0f);
    processor.parameters.getParameter ("slot2_lfo_flavor")->setValueNotifyingHost (1.0f);
    ui_components::LfoDivFlavorCombo combo ("Div");
    ui_panels::LfoDivFlavorAttachment attachment (processor.parameters, "slot2_lfo_div", "slot2_lfo_flavor", combo);
    // Index 1 of the divisions gives "1/8" and the top flavor adds the dot. There is no pumping
    // here, so both values must be applied during construction.
    EXPECT_EQ (combo.getValueText(), "1/8.");
}

} // namespace
