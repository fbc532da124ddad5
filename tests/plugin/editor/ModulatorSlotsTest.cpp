#include "SettingsStripFixture.h"
#include "support/AllocationCounter.h"

#include "support/HeadlessWindow.h"
#include "support/RepaintCounter.h"
#include "support/SyntheticMouse.h"
#include "transfer_function_editor/controllers/CurveEditorController.h"
#include "transfer_function_editor/panels/LaneMixerPanel.h"
#include "ui_panels/ModulatorSlotPanel.h"

namespace
{
struct MenuItemState
{
    juce::String text;
    bool enabled, ticked;
};

std::vector<MenuItemState> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemState> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.push_back ({ it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked });
    return items;
}

// One edit of a depth ring that ends on `depth`, reported as the ring reports a press.
void dragRing (ui_core::ModDepthRing& ring, double depth)
{
    const juce::Slider::ScopedDragNotification press (ring);
    ring.setValue (depth, juce::sendNotificationSync);
}
} // namespace

TEST_F (SettingsStripTest, ChipMenuTicksTheTypeAndSwitchingIsOneUndoableStep)
{
    setPlain ("slot2_type", 1.0f);
    auto items = itemsOf (slots().buildChipMenu (1));
    ASSERT_EQ (items.size(), 3u);
    EXPECT_EQ (items[0].text, "Audio Follower");
    EXPECT_FALSE (items[0].ticked);
    EXPECT_EQ (items[1].text, "LFO");
    EXPECT_TRUE (items[1].ticked);
    EXPECT_EQ (items[2].text, "Clear All Destinations");
    EXPECT_EQ (widgets().chips[1]->getButtonText(), "LFO");
    EXPECT_TRUE (widgets().slotPanels[1]->showsLfo());

    history().clearUndoHistory();
    slots().handleChipMenuResult (1, ModulatorSlots::lfoItem); // already an LFO
    EXPECT_FALSE (history().canUndo());

    slots().handleChipMenuResult (1, ModulatorSlots::audioFollowerItem);
    dsp_core::deliverRealtimeAsyncRequestsNow(); // the chip follows from the message thread's poll
    EXPECT_EQ (history().getUndoDescription(), "Change Slot 2 Type");
    EXPECT_EQ (widgets().chips[1]->getButtonText(), "Env");
    EXPECT_FALSE (widgets().slotPanels[1]->showsLfo());

    history().undo();
    dsp_core::deliverRealtimeAsyncRequestsNow();
    EXPECT_EQ (widgets().chips[1]->getButtonText(), "LFO");
    EXPECT_TRUE (widgets().slotPanels[1]->showsLfo());
}

TEST_F (SettingsStripTest, ClearAllDestinationsIsEnabledByAnyDepthAndItsUndoRestoresEveryDepth)
{
    EXPECT_FALSE (itemsOf (slots().buildChipMenu (0))[2].enabled);

    processor.controller->setLaneModulationDepth (0, 0, 0.3);
    EXPECT_TRUE (itemsOf (slots().buildChipMenu (0))[2].enabled);
    EXPECT_FALSE (itemsOf (slots().buildChipMenu (1))[2].enabled);

    setPlain ("modDepth_slot1_inputGain", 0.5f);
    setPlain ("modDepth_slot1_morph", -0.25f);
    history().clearUndoHistory();
    slots().handleChipMenuResult (0, ModulatorSlots::clearDestinationsItem);
    EXPECT_EQ (plain ("modDepth_slot1_inputGain"), 0.0f);
    EXPECT_EQ (plain ("modDepth_slot1_morph"), 0.0f);
    EXPECT_EQ (processor.controller->getLaneModulationDepth (0, 0), 0.0);
    EXPECT_FALSE (itemsOf (slots().buildChipMenu (0))[2].enabled);

    history().undo();
    EXPECT_NEAR (processor.controller->getLaneModulationDepth (0, 0), 0.3, 1e-9);
    EXPECT_NEAR (plain ("modDepth_slot1_inputGain"), 0.5f, 1e-5);
    EXPECT_NEAR (plain ("modDepth_slot1_morph"), -0.25f, 1e-5);
    EXPECT_FALSE (history().canUndo());
}

TEST_F (SettingsStripTest, ChipsLightWhileTheirModulatorIsSwitchedOn)
{
    struct Case
    {
        float type, envInput, lfoShape;
        bool lit;
    };
    const Case cases[] = {
        { 0.0f, 0.0f, 1.0f, false }, { 0.0f, 1.0f, 0.0f, true }, { 0.0f, 2.0f, 0.0f, true },
        { 1.0f, 0.0f, 0.0f, false }, { 1.0f, 0.0f, 3.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + juce::String (c.envInput) + " " + juce::String (c.lfoShape));
        setPlain ("slot1_type", c.type);
        setPlain ("slot1_env_input", c.envInput);
        setPlain ("slot1_lfo_shape", c.lfoShape);
        EXPECT_EQ (widgets().chips[0]->isOn(), c.lit);
    }
    // An envelope follower without input leaves its page's boxes disabled.
    setPlain ("slot1_type", 0.0f);
    setPlain ("slot1_env_input", 0.0f);
    EXPECT_FALSE (widgets().slotPanels[0]->getEnvelopePanel().riseBox.isEnabled());
    setPlain ("slot1_env_input", 1.0f);
    EXPECT_TRUE (widgets().slotPanels[0]->getEnvelopePanel().riseBox.isEnabled());
}

TEST_F (SettingsStripTest, OpeningAnLfoSlotShowsRingsBoundToItsDepths)
{
    setPlain ("slot1_type", 1.0f);
    widgets().chips[0]->onClick();
    EXPECT_EQ (slots().getActiveSlot(), 0);
    EXPECT_TRUE (widgets().chips[0]->isSelected());
    EXPECT_TRUE (widgets().chips[0]->isActive());
    EXPECT_TRUE (widgets().slotPanels[0]->isVisible());
    for (auto* knob : widgets().targetKnobs)
        EXPECT_TRUE (knob->isDepthRingVisible());

    dragRing (*widgets().targetKnobs[modulation_targets::mix]->getDepthRing(), 0.4);
    EXPECT_NEAR (plain ("modDepth_slot1_dryWetMix"), 0.4f, 1e-4);
    EXPECT_EQ (history().getUndoDescription(), "Adjust Slot 1 Mix Mod Depth");

    // Slot 2 as an envelope follower without input: marked, but nothing can be modulated.
    setPlain ("slot2_type", 0.0f);
    setPlain ("slot2_env_input", 0.0f);
    widgets().chips[1]->onClick();
    EXPECT_EQ (slots().getActiveSlot(), 1);
    EXPECT_TRUE (widgets().chips[1]->isSelected());
    EXPECT_FALSE (widgets().chips[1]->isActive());
    EXPECT_FALSE (widgets().chips[0]->isSelected());
    EXPECT_FALSE (widgets().slotPanels[0]->isVisible());
    for (auto* knob : widgets().targetKnobs)
        EXPECT_FALSE (knob->isDepthRingVisible());
    EXPECT_EQ (slots().getRings().getBoundSlot(), 1);

    // Giving it an input makes the rings appear, bound to slot 2.
    setPlain ("slot2_env_input", 1.0f);
    EXPECT_TRUE (widgets().targetKnobs[modulation_targets::inputGain]->isDepthRingVisible());
    dragRing (*widgets().targetKnobs[modulation_targets::inputGain]->getDepthRing(), -0.5);
    EXPECT_EQ (history().getUndoDescription(), "Adjust Slot 2 Input Gain Mod Depth");
}

TEST_F (SettingsStripTest, IndicatorsShowTheModulatedValuesAndLevels)
{
    auto* inputKnob = widgets().targetKnobs[modulation_targets::inputGain];
    setPlain ("inputGain", 0.0f);
    setPlain ("modDepth_slot1_inputGain", 0.5f);
    struct Case
    {
        double m1, m2;
        std::optional<double> shown;
        float chip1, chip2;
    };
    const Case cases[] = {
        { 0.5, 0.0, 18.0, 0.5f, 0.0f },
        { 2.0, 0.0, 36.0, 1.0f, 0.0f },  // clamped to the display range
        { 0.0, 1.7, std::nullopt, 0.0f, 1.0f }, // slot 2 has no depth here
        { -0.2, -3.0, -7.2, 0.0f, 0.0f },  // negative outputs: empty chips, the knob below its base
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.m1);
        modulator = { c.m1, c.m2 };
        tick();
        ASSERT_EQ (inputKnob->getDisplayValue().has_value(), c.shown.has_value());
        if (c.shown)
            EXPECT_NEAR (*inputKnob->getDisplayValue(), *c.shown, 1e-4);
        EXPECT_FLOAT_EQ (widgets().chips[0]->getLevel(), c.chip1);
        EXPECT_FLOAT_EQ (widgets().chips[1]->getLevel(), c.chip2);
    }

    // A depth too small to matter shows the knob's own value.
    setPlain ("modDepth_slot1_inputGain", 1e-7f);
    modulator = { 1.0, 0.0 };
    tick();
    EXPECT_FALSE (inputKnob->getDisplayValue().has_value());

    // The Hysteresis toggle shows the modulated coercivity.
    setPlain ("hysteresisWidth", 0.2f);
    setPlain ("modDepth_slot2_coercivity", 0.5f);
    modulator = { 0.0, 0.4 };
    tick();
    EXPECT_NEAR (widgets().hysteresisToggle->getLevel(), 0.4f, 1e-4);
}

// The indicators run with every editor tick while a modulator moves: one that finds nothing new to
// show builds nothing either (no parameter is looked up by its name).
TEST_F (SettingsStripTest, AnIndicatorTickWithNothingNewToShowAllocatesNothing)
{
    if (! test_support::AllocationCounter::isSupported())
        GTEST_SKIP() << "the allocator cannot be replaced in this build";
    setPlain ("modDepth_slot1_inputGain", 0.5f);
    setPlain ("modDepth_slot2_coercivity", 0.5f);
    modulator = { 0.3, 0.6 };
    tick();
    ASSERT_TRUE (widgets().targetKnobs[modulation_targets::inputGain]->getDisplayValue().has_value());

    test_support::AllocationCounter counter;
    strip->getRings().updateIndicators();
    EXPECT_EQ (counter.allocations(), 0u);
}

// An LFO sweeps chip 2's meter by several pixels per tick: the chip still repaints at most once a
// display frame, its last level shown at the frame after it, and a meter whose fill would not move
// is never repainted.
TEST_F (SettingsStripTest, ChipMeterRepaintsAtMostOnceADisplayFrameAndOnlyWhenItsFillMoves)
{
    auto& chip = *widgets().chips[1];
    ASSERT_TRUE (chip.currentStyle().showMeter);
    constexpr double tickMs = 16.0;
    const auto lfo = [] (double ms) { return 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::twoPi * ms / 1000.0); };
    {
        halvo_test::RepaintCounter repaints (chip);
        for (double ms = 0.0; ms < 1000.0; ms += tickMs)
        {
            modulator = { 0.0, lfo (ms) };
            tick (tickMs);
        }
        EXPECT_LE (repaints.count(), 32) << "one second of a 2 Hz sweep";
        EXPECT_GE (repaints.count(), 25) << "the meter follows the sweep at the display's frame";
    }
    EXPECT_FLOAT_EQ (chip.getLevel(), (float) juce::jlimit (0.0, 1.0, modulator[1]));

    struct Case
    {
        const char* name;
        double step; // added to the output at every tick
    };
    const Case stillCases[] = { { "a standing level", 0.0 }, { "a creep below a tenth of a pixel per second", 1.0e-6 } };
    for (const auto& c : stillCases)
    {
        SCOPED_TRACE (c.name);
        halvo_test::RepaintCounter repaints (chip);
        for (int i = 0; i < 60; ++i)
        {
            modulator[1] += c.step;
            tick (tickMs);
        }
        EXPECT_EQ (repaints.count(), 0);
    }
}

// Presses as the window delivers them: opening a chip's context menu or the Clip menu closes the
// open slot's panel (one popup at a time), however short the press.
TEST_F (SettingsStripTest, OpeningAChipMenuOrTheClipMenuClosesTheOpenSlot)
{
    setPlain ("slot1_type", 1.0f);
    setPlain ("slot2_type", 1.0f);
    halvo_test::HeadlessWindow window (*editor);
    const auto clickOn = [&] (const juce::Component* c, juce::ModifierKeys button, int heldMs)
    {
        window.click (inEditor (c).getCentre().toFloat(), heldMs, button);
    };
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto right = juce::ModifierKeys::rightButtonModifier;

    struct Case
    {
        const char* what;
        const juce::Component* target;
        juce::ModifierKeys button;
        int heldMs;
    };
    const Case cases[] = {
        { "its own chip's menu", widgets().chips[0], right, 60 },
        { "the other chip's menu", widgets().chips[1], right, 0 },
        { "the Clip menu, a quick tap", widgets().clipMode, left, 0 },
        { "the Clip menu, a slow click", widgets().clipMode, left, 400 },
    };
    for (const auto& c : cases)
    {
        ASSERT_NE (c.target, nullptr) << c.what;
        clickOn (widgets().chips[0], left, 60);
        ASSERT_EQ (slots().getActiveSlot(), 0) << c.what;
        clickOn (c.target, c.button, c.heldMs);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20); // the menu opens
        EXPECT_EQ (slots().getActiveSlot(), -1) << c.what;
        EXPECT_FALSE (widgets().slotPanels[0]->isVisible()) << c.what;
        juce::PopupMenu::dismissAllActiveMenus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }
}

TEST_F (SettingsStripTest, AFreshPressOutsideTheSlotControlsClosesTheSlotOnce)
{
    widgets().chips[0]->onClick();
    ASSERT_EQ (slots().getActiveSlot(), 0);

    // Pressing chip 2 lies inside a chip: the tick leaves slot 1 open, the click switches.
    pointAt (widgets().chips[1], true);
    tick();
    EXPECT_EQ (slots().getActiveSlot(), 0);
    widgets().chips[1]->onClick();
    pointAt (widgets().chips[1], false);
    tick();
    EXPECT_EQ (slots().getActiveSlot(), 1);

    // A press on a modulatable knob or the lane mixer keeps the slot open.
    pointAt (widgets().laneMixer, true);
    tick();
    pointAt (widgets().laneMixer, false);
    tick();
    EXPECT_EQ (slots().getActiveSlot(), 1);

    // A press while a menu is open belongs to the menu, and its later ticks do nothing.
    const juce::Point<int> empty { editor->getWidth() - 2, editor->getHeight() - 2 };
    pointer.modalOpen = true;
    pointAt (empty, true);
    tick();
    pointer.modalOpen = false;
    tick();
    EXPECT_EQ (slots().getActiveSlot(), 1);

    // A fresh press on an empty part of the editor closes it at the next tick.
    pointAt (empty, false);
    tick();
    pointAt (empty, true);
    tick();
    EXPECT_EQ (slots().getActiveSlot(), -1);
    EXPECT_FALSE (widgets().slotPanels[1]->isVisible());
    EXPECT_FALSE (widgets().chips[1]->isSelected());

    // Reopened during the same press, the slot stays: only a press's first tick counts.
    widgets().chips[1]->onClick();
    tick();
    EXPECT_EQ (slots().getActiveSlot(), 1);
}

// While the display shows the moving curve frame by frame, the chips and the modulated knobs
// follow in those frames and repaint nowhere between them (a repaint between frames is a paint of
// the whole window of its own); once the frames stop, the tick shows the modulators again within
// a frame and a tick.
TEST_F (SettingsStripTest, ModulationIndicatorsRepaintInTheDisplayFramesWhileFramesCome)
{
    setPlain ("modDepth_slot1_inputGain", 0.5f);
    auto& chip = *widgets().chips[1];
    auto& knob = *widgets().targetKnobs[modulation_targets::inputGain];
    constexpr double tickMs = 16.0, frameMs = 1000.0 / 30.0;
    const auto showFrame = [this] { processor.transferFunction->refreshVisualizer(); }; // the dispatcher's frame
    const auto expectShown = [&] {
        EXPECT_FLOAT_EQ (chip.getLevel(), (float) modulator[1]);
        ASSERT_TRUE (knob.getDisplayValue().has_value());
        EXPECT_NEAR (*knob.getDisplayValue(), 72.0 * 0.5 * modulator[0] + plain ("inputGain"), 1e-4);
    };

    modulator = { 0.1, 0.1 };
    showFrame();
    expectShown();
    {
        halvo_test::RepaintCounter chipRepaints (chip), knobRepaints (knob);
        double sinceFrame = 0.0;
        for (int step = 1; step <= 30; ++step)
        {
            modulator = { 0.1 + 0.02 * step, 0.1 + 0.025 * step }; // several pixels a tick
            nowMs += tickMs;
            sinceFrame += tickMs;
            if (sinceFrame >= frameMs)
            {
                sinceFrame = 0.0;
                const int chipBefore = chipRepaints.count(), knobBefore = knobRepaints.count();
                showFrame();
                expectShown();
                EXPECT_GT (chipRepaints.count(), chipBefore);
                EXPECT_GT (knobRepaints.count(), knobBefore);
                continue;
            }
            chipRepaints.reset();
            knobRepaints.reset();
            editor->timerCallback();
            EXPECT_EQ (chipRepaints.count(), 0) << "a tick between frames, step " << step;
            EXPECT_EQ (knobRepaints.count(), 0) << "a tick between frames, step " << step;
        }
    }

    // No frame any more (the curve stands still): the ticks take over.
    modulator = { 0.9, 0.8 };
    for (double waited = 0.0; waited <= frameMs + 2.0 * tickMs; waited += tickMs)
        tick (tickMs);
    expectShown();
}

// Escape as the window delivers it closes the topmost thing: a menu opened in the slot's panel
// first, then the panel itself; with nothing left open it goes on to the host.
TEST_F (SettingsStripTest, EscapeClosesTheTopmostThingDownToTheOpenSlotPanel)
{
    // The click that opens the menu comes through a host's window that holds the keyboard focus.
    ASSERT_TRUE (halvo_test::becomeTheActiveApplication()) << "no window of this process could take the keyboard focus";

    halvo_test::HeadlessWindow window (*editor);
    editor->grabKeyboardFocus();
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    const auto clickOn = [&] (const juce::Component* c) { window.click (inEditor (c).getCentre().toFloat(), 60); };

    struct Case
    {
        const char* what;
        int slot;
        bool menuInPanel; // the envelope page's input menu opened above the panel
    };
    const Case cases[] = {
        { "slot 1's panel", 0, false },
        { "slot 2's panel", 1, false },
        { "slot 1's panel under its input menu", 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto* panel = widgets().slotPanels[(size_t) c.slot];
        clickOn (widgets().chips[(size_t) c.slot]);
        ASSERT_EQ (slots().getActiveSlot(), c.slot);
        if (c.menuInPanel)
        {
            const auto modalCountBecomes = [] (int count)
            {
                for (int waited = 0; waited < 10000 && juce::Component::getNumCurrentlyModalComponents() != count; waited += 10)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
                return juce::Component::getNumCurrentlyModalComponents() == count;
            };
            clickOn (&panel->getEnvelopePanel().inputCombo);
            ASSERT_TRUE (modalCountBecomes (1)) << "the menu opens";
            EXPECT_TRUE (window.press (escape));
            EXPECT_TRUE (modalCountBecomes (0)) << "the menu closes first";
            ASSERT_EQ (slots().getActiveSlot(), c.slot) << "and only the menu";
        }
        EXPECT_TRUE (window.press (escape));
        EXPECT_EQ (slots().getActiveSlot(), -1);
        EXPECT_FALSE (panel->isVisible());
        EXPECT_FALSE (widgets().chips[(size_t) c.slot]->isSelected());
        EXPECT_FALSE (window.press (escape)) << "nothing left to close: the key goes on to the host";
    }
}

// A switch has no menu: a right click, quick or held, changes nothing and records nothing; the
// main button still switches.
TEST_F (SettingsStripTest, ARightClickOnASwitchDoesNothing)
{
    halvo_test::HeadlessWindow window (*editor);
    const auto right = juce::ModifierKeys::rightButtonModifier;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    struct Case
    {
        const char* what;
        const juce::Component* toggle;
        SharedSetting<bool>& setting;
    };
    const Case cases[] = {
        { "HYSTERESIS", widgets().hysteresisToggle, processor.settings.hysteresis },
        { "DC", widgets().dcToggle, processor.settings.dcBlocking },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_NE (c.toggle, nullptr);
        const auto at = inEditor (c.toggle).getCentre().toFloat();
        const bool before = c.setting.get();
        for (int heldMs : { 0, 400 })
            window.click (at, heldMs, right);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (c.setting.get(), before);
        EXPECT_FALSE (history().canUndo());
        window.click (at, 60, left);
        EXPECT_NE (c.setting.get(), before) << "a left click switches";
        history().clearUndoHistory();
    }
}
