/*
 * Each case puts the pointer or a button into a state, runs one update step, then reads which
 * popup or game is showing. The settings strip's popups and the logo hold are stepped with tick(),
 * while closing the mixer popup is stepped through the mixer display's own timerCallback(). The
 * order matters: a new pointer position or mode is judged by the step after it, so each
 * expectation follows one. The logo hold is checked first with counting callbacks and then with
 * the editor's own game.
 */
#include "SettingsStripFixture.h"

#include "gui/DeleteConfirmDialog.h"
#include "gui/OverlaySlot.h"
#include "support/SyntheticMouse.h"
#include "transfer_function_editor/HalvoSkiGameOverlay.h"
#include "ui_core/MixerIndicatorPillbox.h"
#include "ui_core/MultiLayerLogoButton.h"
#include "ui_panels/MixerControlsPanel.h"
#include "ui_panels/SingleKnobPanels.h"

TEST_F (SettingsStripTest, SurgePopupOpensOnlyInSurgeMode)
{
    auto* surge = widgets().surgePanel;
    pointAt (widgets().clipMode);
    tick();
    EXPECT_FALSE (surge->isVisible()); // Hard

    // The pointer stays on the clip mode control from here on, so the mode alone must open the
    // popup and, further down, close it again.
    processor.setOverflowModeWithUndo (OverflowMode::Surge);
    tick();
    EXPECT_TRUE (surge->isVisible());

    processor.setOverflowModeWithUndo (OverflowMode::Mirror);
    tick();
    EXPECT_FALSE (surge->isVisible());
}

TEST_F (SettingsStripTest, HysteresisPopupFollowsThePointerAndAPressedKnobKeepsItOpen)
{
    auto* panel = widgets().hysteresisPanel;
    pointAt (widgets().hysteresisToggle);
    tick();
    ASSERT_TRUE (panel->isVisible()); // also while hysteresis is off

    pointAt (panel); // from the toggle onto the panel
    tick();
    EXPECT_TRUE (panel->isVisible());

    auto& knob = panel->getKnob();
    // The gesture holds the knob down until release(), so the pointer can leave the panel in
    // between without ending the press.
    halvo_test::MouseGesture press (knob, knob.getLocalBounds().getCentre().toFloat());
    pointAt ({ 5, 5 }, true);
    tick();
    EXPECT_TRUE (panel->isVisible()); // dragged outside, still pressed
    press.release();
    pointAt ({ 5, 5 }, false);
    tick();
    EXPECT_FALSE (panel->isVisible());
}

// Hover reaches nothing under an open dialog: its layer covers the whole editor.
TEST_F (SettingsStripTest, HoverPopupsStayClosedUnderAnOpenDialog)
{
    // Surge comes first because the surge popup stays closed in other modes, and the check under
    // the dialog would then pass without the dialog blocking anything.
    processor.setOverflowModeWithUndo (OverflowMode::Surge);
    Gui::OverlaySlot dialog;
    dialog.show (std::make_unique<DeleteConfirmDialogOverlay>(), *editor);

    for (auto [trigger, popup] : { std::pair<const juce::Component*, juce::Component*> { widgets().hysteresisToggle, widgets().hysteresisPanel },
                                   { widgets().clipMode, widgets().surgePanel } })
    {
        pointAt (trigger);
        tick();
        EXPECT_FALSE (popup->isVisible()) << popup->getName();
    }

    // The same two triggers now have to open their popups, which shows that the dialog was what
    // kept them closed.
    dialog.close();
    for (auto [trigger, popup] : { std::pair<const juce::Component*, juce::Component*> { widgets().hysteresisToggle, widgets().hysteresisPanel },
                                   { widgets().clipMode, widgets().surgePanel } })
    {
        pointAt (trigger);
        tick();
        EXPECT_TRUE (popup->isVisible()) << popup->getName() << " opens once the dialog is gone";
        // Moves off the trigger and steps once, so the next pair starts with nothing hovered.
        pointAt ({ 5, 5 });
        tick();
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

TEST_F (SettingsStripTest, HoveringThePillOpensTheMixerPopupUntilNothingIsHovered)
{
    auto* display = widgets().mixerDisplay;
    pointAt (editor->getIndicatorPill());
    // Opening goes through the pill's enter callback, called directly here, and the popup must
    // show without any timer step.
    editor->getIndicatorPill()->onMouseEnter();
    EXPECT_TRUE (widgets().mixerPanel->isVisible());
    EXPECT_TRUE (display->isHighlighted());

    pointAt (widgets().mixerPanel);
    display->timerCallback();
    EXPECT_TRUE (widgets().mixerPanel->isVisible());

    // A pressed knob keeps the popup open after the pointer has left everything.
    auto& knob = widgets().mixerPanel->getOutputKnob();
    halvo_test::MouseGesture press (knob, knob.getLocalBounds().getCentre().toFloat());
    pointAt ({ 5, 5 }, true);
    display->timerCallback();
    EXPECT_TRUE (widgets().mixerPanel->isVisible());

    press.release();
    pointAt ({ 5, 5 });
    display->timerCallback();
    EXPECT_FALSE (widgets().mixerPanel->isVisible());
    EXPECT_FALSE (display->isHighlighted());
}

TEST_F (SettingsStripTest, HoldingTheLogoPlaysTheGameAndRestartsItWhenItEnds)
{
    bool running = false;
    int starts = 0, stops = 0, menuCloses = 0;
    auto& hold = strip->getLogoHold();
    // The callbacks answer whether the game runs, start it and stop it. Starting sets running, so
    // of the two ticks with the logo held only the first starts a game and starts stays at 1.
    hold.game = { [&] { return running; }, [&] { running = true; ++starts; }, [&] { running = false; ++stops; } };
    hold.onGameStarted = [&] { ++menuCloses; };

    auto* logo = static_cast<ui_core::MultiLayerLogoButton*> (editor->getLogoButton());
    tick();
    EXPECT_EQ (starts, 0);

    logo->setState (juce::Button::buttonDown);
    tick();
    tick();
    EXPECT_EQ (starts, 1);
    EXPECT_EQ (menuCloses, 1);

    // Cleared without the stop callback, so stops is still 0 here and the 1 expected at the end
    // comes from letting go of the logo alone.
    running = false; // the game ended by itself while the logo is still held
    tick();
    EXPECT_EQ (starts, 2);

    logo->setState (juce::Button::buttonNormal);
    tick();
    EXPECT_EQ (stops, 1);
    EXPECT_FALSE (running);
}

TEST_F (SettingsStripTest, HoldingTheLogoRunsTheEditorsSkiGameAndClosesTheLogoMenu)
{
    auto* game = editor->getSkiGameOverlay();
    ASSERT_NE (game, nullptr);
    EXPECT_FALSE (game->isVisible()) << "an idle game is not shown";
    // Opened before the hold, so that its closing can be seen when the game starts.
    editor->showLogoMenu();
    ASSERT_TRUE (editor->isLogoMenuOpen());

    auto* logo = static_cast<ui_core::MultiLayerLogoButton*> (editor->getLogoButton());
    logo->setState (juce::Button::buttonDown);
    tick();
    EXPECT_TRUE (game->isRunning());
    EXPECT_TRUE (game->isVisible());
    EXPECT_FALSE (editor->isLogoMenuOpen());

    logo->setState (juce::Button::buttonNormal);
    tick();
    EXPECT_FALSE (game->isRunning());
    EXPECT_FALSE (game->isVisible());
}
