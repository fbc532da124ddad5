/*
 * Drives the editor's bottom controls through synthetic drags and direct callback calls, then
 * compares the processor's parameters, the undo history and what the widgets show. Tests share
 * nothing with each other, but within one the undo history builds up, so it is cleared wherever
 * the next check must speak for a single action. Parameters can be read straight after an edit or
 * an undo. Widgets that follow them do so through the message thread, so the tests run the
 * dispatch loop or deliver pending requests before reading those.
 */
#include "SettingsStripFixture.h"

#include "support/ParameterEventLog.h"
#include "support/SyntheticMouse.h"
#include "ui_core/MixerIndicatorPillbox.h"
#include "ui_core/MultiLayerLogoButton.h"
#include "ui_core/NumberBox.h"
#include "ui_panels/HorizontalStrip.h"
#include "ui_panels/MixerControlsPanel.h"
#include "ui_panels/ModulatorSlotPanel.h"
#include "ui_panels/SingleKnobPanels.h"

namespace
{
using Align = ui_panels::HorizontalStrip::Align;

// One drag of a slider that ends at `to` (the press lands in its middle).
void dragSlider (juce::Slider& slider, double to)
{
    // The value is set directly between press and release, so the result doesn't depend on pixel
    // travel or the slider's sensitivity. Synchronous notification makes the listeners run while
    // the drag is still open.
    halvo_test::MouseGesture gesture (slider, slider.getLocalBounds().getCentre().toFloat());
    slider.setValue (to, juce::sendNotificationSync);
    gesture.release();
}

// A vertical drag on a number box, far enough to count as a drag.
void dragBox (ui_core::NumberBox& box, float dy)
{
    const auto centre = box.getLocalBounds().getCentre().toFloat();
    halvo_test::MouseGesture gesture (box, centre);
    // Coordinates are local to the box with y growing downwards, so a negative dy drags upwards.
    gesture.dragTo (centre.translated (0.0f, dy));
    gesture.release();
}
} // namespace

TEST_F (SettingsStripTest, StripHoldsItsControlsInOrderAndGroupsShowingTheSettings)
{
    // Both settings change before the editor is rebuilt, so the new controls have to read them at
    // construction instead of hearing of a change.
    processor.setOversamplingIndexWithUndo (2);
    processor.setOverflowModeWithUndo (OverflowMode::Surge);
    editor.reset();
    // Running the fixture's setup again also points the pointer, modulator and clock hooks at the
    // new strip, and clears the two steps recorded just above.
    SetUp();

    const auto& items = widgets().strip->getItems();
    ASSERT_EQ (items.size(), 7u);
    const juce::Component* expected[] = { widgets().oversampling, widgets().dcToggle, widgets().chips[0], widgets().chips[1],
                                          widgets().hysteresisToggle, widgets().clipMode, widgets().mixerDisplay };
    struct Placement
    {
        bool startsGroup, joinPrevious;
        Align align;
    };
    const Placement placements[] = { { true, false, Align::Left }, { false, true, Align::Left }, { false, true, Align::Left },
                                     { false, true, Align::Left }, { true, false, Align::Centre }, { false, true, Align::Centre },
                                     { true, false, Align::Right } };
    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (items[i].component.get(), expected[i]);
        EXPECT_FALSE (items[i].flexible);
        EXPECT_EQ (items[i].startsGroup, placements[i].startsGroup);
        // Alignment is compared only for an item that starts a group, and joining only for one
        // that doesn't. The other field in each row of the table is filler.
        if (placements[i].startsGroup)
            EXPECT_EQ (items[i].align, placements[i].align);
        else
            EXPECT_EQ (items[i].joinPrevious, placements[i].joinPrevious);
    }

    // Combo ids start at 1, so oversampling index 2 is item 3.
    EXPECT_EQ (widgets().oversampling->getSelectedId(), 3);
    EXPECT_EQ (widgets().clipMode->getSelectedId(), 5);
    EXPECT_EQ (widgets().chips[0]->getButtonText(), "Env");

    // Nothing floats above the strip after construction, not even after a tick, and no ring shows.
    tick();
    for (const juce::Component* popup : { (const juce::Component*) widgets().hysteresisPanel, (const juce::Component*) widgets().surgePanel,
                                          (const juce::Component*) widgets().mixerPanel, (const juce::Component*) widgets().slotPanels[0],
                                          (const juce::Component*) widgets().slotPanels[1] })
        EXPECT_FALSE (popup->isVisible());
    for (auto* knob : widgets().targetKnobs)
    {
        ASSERT_NE (knob, nullptr);
        EXPECT_FALSE (knob->isDepthRingVisible());
    }
}

TEST_F (SettingsStripTest, TooltipsAreTheProductsOwnWords)
{
    // A missing logo button gives an empty string here, so the check fails instead of crashing.
    EXPECT_EQ (editor->getLogoButton() != nullptr ? static_cast<ui_core::MultiLayerLogoButton*> (editor->getLogoButton())->getTooltip() : "",
               "Halvo Instruments Pellucite Vivuzedude v1.1.0");
    // An exact match works while the gain link is off; with it on, this tooltip also carries the
    // played and set levels.
    EXPECT_EQ (widgets().mixerDisplay->getTooltip(), "Mixer controls.");
    EXPECT_EQ (editor->getIndicatorPill()->getTooltip(), "Click N to toggle Auto-Normalize, L to toggle Gain Link.");
    EXPECT_EQ (strip->getGainLinkButton()->getTooltip(),
               "Link: input gain changes are compensated by output gain. Output remains independently adjustable.");
}

TEST_F (SettingsStripTest, PicksAndTogglesAreNamedStepsAndUndoMovesTheWidgetsBackWithoutTheirCallbacks)
{
    auto* clip = widgets().clipMode;
    // The callback is called by hand, as a user's pick would, and must compare with the current
    // mode before it records anything.
    clip->onSelectionChanged (clip->getSelectedId()); // re-pick of the current mode
    EXPECT_FALSE (history().canUndo());

    clip->setSelectedId (3);
    clip->onSelectionChanged (3);
    EXPECT_EQ (processor.settings.overflowMode.get(), OverflowMode::Linear);
    EXPECT_EQ (history().getUndoDescription(), "Change Overflow Mode");

    auto* dc = widgets().dcToggle;
    int dcClicks = 0;
    const auto wired = dc->onClick;
    // The wrapper counts calls and still forwards to the original handler, so the click below
    // takes its normal effect.
    dc->onClick = [&] { ++dcClicks; wired(); };
    // The new state is set silently first because the handler is then called by hand; a
    // notification here could run it twice.
    dc->setToggleState (false, juce::dontSendNotification);
    dc->onClick();
    EXPECT_EQ (history().getUndoDescription(), "Disable DC Block");
    // From here on the count covers undo and redo only. A callback fired while the widget follows
    // the setting would record a new step and spoil the redo chain.
    dcClicks = 0;

    history().undo(); // "Disable DC Block"
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (dc->getToggleState());
    history().undo(); // "Change Overflow Mode"
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (clip->getSelectedId(), 1);
    // Redo replays in the original order: the clip mode first, then the DC block.
    history().redo();
    history().redo();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (dc->getToggleState());
    EXPECT_EQ (clip->getSelectedId(), 3);
    EXPECT_EQ (dcClicks, 0);

    // The gain-link button and the pill agree with the setting after an undo.
    strip->getGainLinkButton()->setToggleState (true, juce::dontSendNotification);
    strip->getGainLinkButton()->onClick();
    // The pill is checked without running the message loop, so the click has to update it
    // directly. After the undo below, it may follow asynchronously.
    EXPECT_TRUE (editor->getIndicatorPill()->isGainLinkActive());
    history().undo();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (strip->getGainLinkButton()->getToggleState());
    EXPECT_FALSE (editor->getIndicatorPill()->isGainLinkActive());
    EXPECT_FALSE (widgets().mixerPanel->isLinked());
}

TEST_F (SettingsStripTest, EachKnobDragIsOneNamedStepAndARoundTripRecordsNothing)
{
    struct Case
    {
        ui_core::Rotary3DKnob* knob;
        const char* id;
        float target; // plain value the drag ends on
        const char* name;
    };
    const Case cases[] = {
        { widgets().targetKnobs[modulation_targets::coercivity], "hysteresisWidth", 0.8f, "Adjust Hysteresis Width" },
        { widgets().targetKnobs[modulation_targets::surge], "surgeDuration", 1.5f, "Adjust Surge Duration" },
        { widgets().targetKnobs[modulation_targets::inputGain], "inputGain", 6.0f, "Adjust Input Gain" },
        { widgets().targetKnobs[modulation_targets::outputGain], "outputGain", -6.0f, "Adjust Output Gain" },
        { widgets().targetKnobs[modulation_targets::mix], "dry_wet_mix", 40.0f, "Adjust Dry/Wet Mix" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const float before = plain (c.id);
        dragSlider (*c.knob, c.target);
        EXPECT_NEAR (plain (c.id), c.target, 1e-3);
        EXPECT_EQ (history().getUndoDescription(), c.name);

        history().clearUndoHistory();
        // One gesture that goes away and comes back: for input gain, from 6 to its starting value
        // and to 6 again. Start and end are equal, so no step may remain, even though the value
        // changed on the way.
        halvo_test::MouseGesture roundTrip (*c.knob, c.knob->getLocalBounds().getCentre().toFloat());
        c.knob->setValue (before, juce::sendNotificationSync);
        c.knob->setValue (c.target, juce::sendNotificationSync);
        roundTrip.release();
        EXPECT_FALSE (history().canUndo());

        // This drag starts at the target left by the first one, so its undo must return there and
        // not to the value the case began with.
        dragSlider (*c.knob, before);
        history().undo();
        EXPECT_NEAR (plain (c.id), c.target, 1e-3); // undo goes back to the value between the drags
    }
}

TEST_F (SettingsStripTest, SlotControlsRecordStepsNamedAfterTheirSlot)
{
    setPlain ("slot2_env_input", 1.0f); // boxes are enabled only with an input
    history().clearUndoHistory();
    auto& slot2Env = widgets().slotPanels[1]->getEnvelopePanel();
    // The panel hasn't been opened, so it is given a size by hand; the drag needs a box with a
    // real centre to press on.
    slot2Env.setBounds (0, 0, 300, 44);
    slot2Env.riseBox.setBounds (0, 0, 50, 40);
    dragBox (slot2Env.riseBox, -30.0f);
    EXPECT_EQ (history().getUndoDescription(), "Adjust Slot 2 Env Rise");

    auto& slot1Env = widgets().slotPanels[0]->getEnvelopePanel();
    // Item ids are one above the parameter's choice: item 3 stores 2.
    slot1Env.inputCombo.setSelectedId (3);
    slot1Env.inputCombo.onSelectionChanged (3); // "Sidechain"
    EXPECT_EQ (juce::roundToInt (plain ("slot1_env_input")), 2);
    EXPECT_EQ (history().getUndoDescription(), "Adjust Slot 1 Env Input");
    const int before = slot1Env.inputCombo.getSelectedId();
    // A second step would carry the same name, so the name alone can't rule it out. The single
    // undo below does, as it must already move the combo off item 3.
    slot1Env.inputCombo.onSelectionChanged (before); // the current item again
    EXPECT_EQ (history().getUndoDescription(), "Adjust Slot 1 Env Input");
    history().undo();
    dsp_core::deliverRealtimeAsyncRequestsNow(); // the combo follows from the message thread's poll
    EXPECT_NE (slot1Env.inputCombo.getSelectedId(), 3);
    EXPECT_EQ (slot1Env.getInputChoice(), juce::roundToInt (plain ("slot1_env_input")));
}

TEST_F (SettingsStripTest, PopupsSitAboveTheirControls)
{
    // The mixer popup: 126 high directly above the display, as wide as it.
    pointAt (editor->getIndicatorPill());
    // Hover is reported by calling the handler, with the pointer already placed over the pill so
    // that both agree.
    editor->getIndicatorPill()->onMouseEnter();
    ASSERT_TRUE (widgets().mixerPanel->isVisible());
    const auto display = inEditor (widgets().mixerDisplay);
    // The popup's bottom edge meets the display's top: a display at y 400 would put the popup from
    // 274 to 400.
    EXPECT_EQ (widgets().mixerPanel->getBounds(), juce::Rectangle<int> (display.getX(), display.getY() - 126, display.getWidth(), 126));

    // Slot panels: 44 high, bottom at the DC toggle's top, right edge at chip 2's right.
    widgets().chips[0]->onClick();
    // The first chip's panel still lines up with the second chip's right edge, not with its own.
    const auto& panel = *widgets().slotPanels[0];
    ASSERT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getHeight(), 44);
    EXPECT_EQ (panel.getBottom(), inEditor (widgets().dcToggle).getY());
    EXPECT_EQ (panel.getRight(), inEditor (widgets().chips[1]).getRight());

    // The hysteresis popup: above the toggle, as wide as it; the Clip selector fits the surge knob.
    pointAt (widgets().hysteresisToggle);
    // This popup opens from the tick reading the pointer, with no enter callback.
    tick();
    const auto toggle = inEditor (widgets().hysteresisToggle);
    ASSERT_TRUE (widgets().hysteresisPanel->isVisible());
    EXPECT_EQ (widgets().hysteresisPanel->getBottom(), toggle.getY());
    EXPECT_EQ (widgets().hysteresisPanel->getX(), toggle.getX());
    EXPECT_EQ (widgets().hysteresisPanel->getWidth(), toggle.getWidth());
    // The inset counts on both sides: a 40 wide knob with an inset of 4 would need a selector at
    // least 48 wide.
    EXPECT_GE (widgets().clipMode->getWidth(),
               widgets().surgePanel->getKnobSize() + 2 * widgets().surgePanel->getStyle().contentInset);
}

TEST_F (SettingsStripTest, ClosingTheEditorLeavesNoDragListenerOnTheMorphRing)
{
    auto& morphKnob = *widgets().targetKnobs[modulation_targets::morph];
    auto* ring = morphKnob.getDepthRing();
    ASSERT_NE (ring, nullptr);
    const auto editRing = [ring] (double depth) {
        // The scoped object sends drag start here and drag end when the lambda returns, so each
        // call is one complete edit.
        const juce::Slider::ScopedDragNotification press (*ring);
        ring->setValue (depth, juce::sendNotificationSync);
    };

    // Shows that an edit is recorded while listeners are attached; without this, the empty history
    // at the end would prove nothing.
    editRing (0.3);
    EXPECT_TRUE (history().canUndo()) << "bound, an edit of the ring is a step";
    history().clearUndoHistory();

    editor->getSettingsStrip()->detachParameterListeners();
    // A different depth from the first edit, so an empty history can't be explained by an
    // unchanged value.
    editRing (-0.3);
    EXPECT_FALSE (history().canUndo()) << "detached, nothing records it";
}

// With the gain link on, OUT shows the level that plays and a drag sets that level, through
// Output Gain, as one step with the host's gesture; while the two differ the knob marks Output
// Gain's own value and the texts name both.
TEST_F (SettingsStripTest, WithTheLinkOnTheOutKnobShowsAndSetsTheLevelThatPlays)
{
    // The link has to go on before the input moves, since the input level at that moment becomes
    // the reference. Switched on after the change to 6 dB, it would have nothing to compensate.
    processor.setGainLinkEnabledWithUndo (true); // reference: the 0 dB input
    setPlain ("inputGain", 6.0f);
    setPlain ("outputGain", -2.0f);
    strip->refresh();
    dsp_core::deliverRealtimeAsyncRequestsNow();

    auto& knob = *widgets().targetKnobs[modulation_targets::outputGain];
    // Played level is Output Gain minus the input's rise over the reference: -2 - (6 - 0) = -8.
    EXPECT_NEAR (knob.getValue(), -8.0, 1e-3);
    ASSERT_TRUE (knob.getSecondValueMark().has_value());
    EXPECT_NEAR (*knob.getSecondValueMark(), -2.0, 1e-3);
    const juce::String both = "Plays -8.0 dB (linked to the input gain); Output Gain -2.0 dB";
    EXPECT_TRUE (knob.getTooltip().contains (both)) << knob.getTooltip();
    EXPECT_EQ (widgets().mixerDisplay->getValueTexts()[1], "-8.0");
    EXPECT_TRUE (widgets().mixerDisplay->getTooltip().contains (both)) << widgets().mixerDisplay->getTooltip();

    history().clearUndoHistory();
    // Attached after the setup writes, so the log holds only the drag's events.
    test_support::ParameterEventLog events (parameter ("outputGain"));
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    halvo_test::MouseGesture drag (knob, centre);
    for (int step = 1; step <= 5; ++step)
        drag.dragTo (centre.translated (0.0f, -6.0f * (float) step)); // upwards: louder
    drag.release();
    dsp_core::deliverRealtimeAsyncRequestsNow();

    const double shown = knob.getValue();
    // More than 1 dB above the starting -8, so the drag clearly moved the level.
    EXPECT_GT (shown, -7.0);
    EXPECT_NEAR (processor.playedOutputGain(), shown, 1e-3);
    // The drag sets the played level, and the parameter gets the inverse of the sum above: a knob
    // at -5 would store 1.
    EXPECT_NEAR (plain ("outputGain"), shown + 6.0, 1e-3);
    ASSERT_FALSE (events.events().empty());
    EXPECT_EQ (events.events().front(), "begin");
    EXPECT_EQ (events.events().back(), "end");
    EXPECT_EQ (history().getUndoDescription(), "Adjust Output Gain");

    history().undo();
    dsp_core::deliverRealtimeAsyncRequestsNow();
    EXPECT_NEAR (plain ("outputGain"), -2.0f, 1e-3);
    EXPECT_NEAR (knob.getValue(), -8.0, 1e-3);

    // Unlinked, Output Gain plays as it is, and the knob shows one value.
    processor.setGainLinkEnabledWithUndo (false);
    strip->refresh();
    dsp_core::deliverRealtimeAsyncRequestsNow();
    // The knob stays at -8 instead of jumping back to -2, so switching the link off carries the
    // played level over into Output Gain.
    EXPECT_NEAR (knob.getValue(), -8.0, 1e-3);
    EXPECT_FALSE (knob.getSecondValueMark().has_value());
    EXPECT_FALSE (knob.getTooltip().contains ("linked"));
}
