// Every user edit of a parameter-bound control reaches the host as one gesture (begin, values,
// end) and the undo history as one step named as the control's drag is.

#include "SettingsStripFixture.h"

#include "plugin/editor/ModulationTargets.h"
#include "support/HeadlessWindow.h"
#include "support/HostGestureLog.h"
#include "support/SyntheticMouse.h"
#include "transfer_function_editor/TransferFunctionPanel.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_core/NumberBox.h"
#include "ui_core/VerticalSlider.h"
#include "ui_panels/ModulatorSlotPanel.h"

#include <cmath>
#include <map>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace parameter_edit_gestures_test_cases {

namespace
{
using test_support::HostGestureLog;
using test_support::isOneGesture;

// A key as a window delivers it: to the focused component first, then up through its parents,
// each one's key listener before the component itself (the editor listens to itself).
void deliverKey (juce::Component& focused, const juce::KeyPress& key)
{
    for (auto* target = &focused; target != nullptr; target = target->getParentComponent())
    {
        if (auto* listener = dynamic_cast<juce::KeyListener*> (target); listener != nullptr && listener->keyPressed (key, &focused))
            return;
        if (target->keyPressed (key))
            return;
    }
}

void typeAndReturn (juce::Component& field, const juce::String& text)
{
    for (const auto character : text)
        deliverKey (field, juce::KeyPress ((int) character, {}, character));
    deliverKey (field, juce::KeyPress (juce::KeyPress::returnKey));
}

juce::Point<float> centreOf (const juce::Component& c) { return c.getLocalBounds().getCentre().toFloat(); }

// A point on a depth ring, `angle` radians clockwise from 12 o'clock.
juce::Point<float> onRing (const ui_core::ModDepthRing& ring, float angle)
{
    const auto r = ring.effectiveRadius();
    return { (float) ring.getWidth() / 2.0f + r * std::sin (angle), (float) ring.getHeight() / 2.0f - r * std::cos (angle) };
}

void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

class ParameterEditGesturesTest : public SettingsStripTest
{
protected:
    void SetUp() override
    {
        SettingsStripTest::SetUp();
        setPlain ("slot1_env_input", 1.0f); // "Main": the envelope page's boxes take input
        pumpMessages();
        history().clearUndoHistory();
        log.clear();
    }

    // The one parameter the edit touched heard exactly one gesture, and the history gained
    // exactly one step of that name, which undo takes back to `before`.
    void expectOneGestureAndOneStep (const juce::String& parameterId, const juce::String& stepName, float before)
    {
        const auto heard = log.byId();
        ASSERT_EQ (heard.size(), 1u) << "only the edited parameter hears anything";
        ASSERT_EQ (heard.begin()->first, parameterId);
        EXPECT_TRUE (isOneGesture (heard.begin()->second)) << heard.begin()->second;

        EXPECT_EQ (history().getUndoDescription(), stepName);
        EXPECT_NE (parameter (parameterId).getValue(), before);
        history().undo();
        EXPECT_FLOAT_EQ (parameter (parameterId).getValue(), before);
        EXPECT_FALSE (history().canUndo()) << "one step, no more";
    }

    ui_core::NumberBox& envGainBox() { return widgets().slotPanels[0]->getEnvelopePanel().gainBox; }

    HostGestureLog log { processor };
};

TEST_F (ParameterEditGesturesTest, AValueTypedIntoAKnobIsOneGestureAndOneAdjustStep)
{
    auto& knob = *widgets().targetKnobs[modulation_targets::inputGain];
    const float before = parameter ("inputGain").getValue();

    halvo_test::doubleClick (knob, centreOf (knob));
    auto* field = knob.getTextEntry().getEditor();
    ASSERT_NE (field, nullptr);
    typeAndReturn (*field, "6");
    pumpMessages();

    EXPECT_FLOAT_EQ (plain ("inputGain"), 6.0f);
    expectOneGestureAndOneStep ("inputGain", "Adjust Input Gain", before);
}

TEST_F (ParameterEditGesturesTest, ATypedValueThatChangesNothingIsNeitherAGestureNorAStep)
{
    auto& knob = *widgets().targetKnobs[modulation_targets::outputGain];
    halvo_test::doubleClick (knob, centreOf (knob));
    auto* field = knob.getTextEntry().getEditor();
    ASSERT_NE (field, nullptr);
    typeAndReturn (*field, "0");
    pumpMessages();

    EXPECT_TRUE (log.byId().empty());
    EXPECT_FALSE (history().canUndo());
}

TEST_F (ParameterEditGesturesTest, AValueTypedIntoANumberBoxIsOneGestureAndOneAdjustStep)
{
    auto& box = envGainBox();
    const float before = parameter ("slot1_env_gain").getValue();

    halvo_test::MouseGesture click (box, centreOf (box));
    click.release(); // a click without movement opens the typed entry
    auto* field = box.getTextEditor();
    ASSERT_NE (field, nullptr);
    typeAndReturn (*field, "12");
    pumpMessages();

    EXPECT_FLOAT_EQ (plain ("slot1_env_gain"), 12.0f);
    expectOneGestureAndOneStep ("slot1_env_gain", "Adjust Slot 1 Env Gain", before);
}

TEST_F (ParameterEditGesturesTest, ANumberBoxDragIsOneGestureAndOneAdjustStep)
{
    auto& box = envGainBox();
    const float before = parameter ("slot1_env_gain").getValue();

    halvo_test::MouseGesture drag (box, centreOf (box));
    drag.dragTo (centreOf (box).translated (0.0f, -10.0f));
    drag.dragTo (centreOf (box).translated (0.0f, -30.0f));
    drag.release();

    expectOneGestureAndOneStep ("slot1_env_gain", "Adjust Slot 1 Env Gain", before);
}

TEST_F (ParameterEditGesturesTest, ADepthRingDragIsOneGestureAndOneAdjustStep)
{
    auto* ring = widgets().targetKnobs[modulation_targets::inputGain]->getDepthRing();
    ASSERT_NE (ring, nullptr);
    const float before = parameter ("modDepth_slot1_inputGain").getValue();

    halvo_test::MouseGesture drag (*ring, onRing (*ring, 0.5f));
    drag.dragTo (onRing (*ring, 0.9f));
    drag.dragTo (onRing (*ring, 1.3f));
    drag.release();

    expectOneGestureAndOneStep ("modDepth_slot1_inputGain", "Adjust Slot 1 Input Gain Mod Depth", before);
}

TEST_F (ParameterEditGesturesTest, ALaneFaderDragReachesTheHostAsOneGestureOfItsAutomationSlot)
{
    auto* laneMixer = editor->getTransferFunctionPanel()->getLaneMixerPanel();
    ASSERT_NE (laneMixer, nullptr);
    auto* fader = laneMixer->getSlider (0);
    ASSERT_NE (fader, nullptr);
    ASSERT_GT (fader->getHeight(), 40);

    halvo_test::MouseGesture drag (*fader, centreOf (*fader));
    drag.dragTo (centreOf (*fader).translated (0.0f, 10.0f));
    drag.dragTo (centreOf (*fader).translated (0.0f, 20.0f));
    drag.release();

    const auto heard = log.byId();
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_TRUE (heard.begin()->first.startsWith ("auto_slot_")) << heard.begin()->first;
    EXPECT_TRUE (isOneGesture (heard.begin()->second)) << heard.begin()->second;
    EXPECT_TRUE (history().canUndo());

    // Undo is the user's edit too: the slot it moves back hears one gesture; the others, whose
    // values it leaves alone, hear no gesture.
    const auto slotId = heard.begin()->first;
    log.clear();
    history().undo();
    const auto undone = log.byId();
    ASSERT_EQ (undone.count (slotId), 1u);
    EXPECT_TRUE (isOneGesture (undone.at (slotId))) << undone.at (slotId);
    for (const auto& [id, events] : undone)
        if (id != slotId)
            EXPECT_EQ (events.find_first_not_of ('v'), std::string::npos) << id << ": " << events;
}

TEST_F (ParameterEditGesturesTest, ASoloThatResetsMorphMovesItInsideOneGesture)
{
    auto* laneMixer = editor->getTransferFunctionPanel()->getLaneMixerPanel();
    ASSERT_NE (laneMixer, nullptr);
    setPlain ("morph", 0.5f);
    pumpMessages();
    ASSERT_EQ (laneMixer->getMorphKnob().getValue(), 0.5);
    log.clear();

    laneMixer->getStrip().onSoloLane (0);

    const auto heard = log.byId();
    ASSERT_EQ (heard.count ("morph"), 1u);
    EXPECT_TRUE (isOneGesture (heard.at ("morph"))) << heard.at ("morph");
    EXPECT_EQ (plain ("morph"), 0.0f);
}

// The solo's step lives in the processor's history, which outlives the editor: undo and redo move
// the Morph parameter itself, as user gestures, whether the editor that recorded it is gone or
// another one is open.
TEST_F (ParameterEditGesturesTest, ASolosMorphResetUndoesAndRedoesAfterTheEditorClosed)
{
    for (const bool reopened : { false, true })
    {
        SCOPED_TRACE (reopened ? "editor closed and opened again" : "editor closed");
        if (editor == nullptr)
            editor.reset (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));
        auto* laneMixer = editor->getTransferFunctionPanel()->getLaneMixerPanel();
        ASSERT_NE (laneMixer, nullptr);
        setPlain ("morph", 0.5f);
        auto& mixer = processor.transferFunction->laneMixer;
        const auto& lanes = mixer.lanes;
        mixer.setLaneAmplitude (1, 0.6);
        const double otherLaneBefore = lanes[1].amplitude.load();
        pumpMessages();
        history().clearUndoHistory();

        {
            // A right click on the first lane's label solos it, as the window delivers the click.
            halvo_test::HeadlessWindow window (*editor);
            auto* label = laneMixer->getStrip().getLabel (0);
            ASSERT_NE (label, nullptr);
            window.click (editor->getLocalPoint (label, label->getLocalBounds().getCentre()).toFloat(), 80,
                          juce::ModifierKeys::rightButtonModifier);
        }
        ASSERT_EQ (plain ("morph"), 0.0f);
        ASSERT_EQ (lanes[1].amplitude.load(), 0.0);

        editor.reset();
        if (reopened)
            editor.reset (dynamic_cast<PluginProcessorEditor*> (processor.createEditor()));
        pumpMessages();
        log.clear();

        ASSERT_EQ (history().getUndoDescription(), "Solo Lane");
        history().undo();
        EXPECT_EQ (plain ("morph"), 0.5f);
        EXPECT_EQ (lanes[1].amplitude.load(), otherLaneBefore);
        ASSERT_EQ (log.byId().count ("morph"), 1u);
        EXPECT_TRUE (isOneGesture (log.byId().at ("morph"))) << log.byId().at ("morph");
        dsp_core::deliverRealtimeAsyncRequestsNow(); // the controls follow from the message thread's poll
        if (reopened)
            EXPECT_EQ (editor->getTransferFunctionPanel()->getLaneMixerPanel()->getMorphKnob().getValue(), 0.5);

        log.clear();
        history().redo();
        EXPECT_EQ (plain ("morph"), 0.0f);
        EXPECT_EQ (lanes[1].amplitude.load(), 0.0);
        ASSERT_EQ (log.byId().count ("morph"), 1u);
        EXPECT_TRUE (isOneGesture (log.byId().at ("morph"))) << log.byId().at ("morph");
    }
}

} // namespace parameter_edit_gestures_test_cases
