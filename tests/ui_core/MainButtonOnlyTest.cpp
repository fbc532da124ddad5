/*
 * Runs the same mouse sequence on four switches, each built by its own factory and hosted in a
 * headless window. Right clicks, whether quick, held or moving, must leave state and click count
 * alone. The left click at the end must change both, which also proves that the window's events
 * reach the button.
 */
#include "ui_core/IconButton.h"
#include "ui_core/MainButtonOnly.h"
#include "ui_core/TextButton.h"
#include "ui_core/ThemeOverlayPanel.h"

#include "support/HeadlessWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Clicks as a window delivers them on every kind of switch the kit builds on it (the colour
// card's glow switch, an icon or text button that toggles): only the main button switches.
TEST (MainButtonOnly, ARightClickNeverSwitches)
{
    // content owns what goes into the window; button points to the switch, which is content itself
    // or sits inside it, and is valid only while content lives.
    struct Built
    {
        std::unique_ptr<juce::Component> content;
        juce::Button* button = nullptr;
    };
    const auto toggling = [] (std::unique_ptr<juce::Button> b) {
        b->setClickingTogglesState (true);
        b->setSize (60, 30);
        // Taken before the move, which empties b. The button itself stays where it is, so the
        // pointer remains good.
        auto* raw = b.get();
        return Built { std::move (b), raw };
    };
    struct Case
    {
        const char* what;
        std::function<Built()> build;
    };
    const Case cases[] = {
        { "toggle button", [&] { return toggling (std::make_unique<ui_core::MainButtonOnly<juce::ToggleButton>> ("t")); } },
        { "icon button", [&] { return toggling (std::make_unique<ui_core::MainButtonOnly<ui_core::IconButton>> ("i")); } },
        { "text button", [&] { return toggling (std::make_unique<ui_core::MainButtonOnly<ui_core::TextButton>> ("x")); } },
        { "the colour card's glow switch", [] {
              auto card = std::make_unique<ui_core::ThemeOverlayPanel>();
              card->setSize (530, 615);
              auto* glow = &card->getGlowSwitch();
              return Built { std::move (card), glow };
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto built = c.build();
        halvo_test::HeadlessWindow window (*built.content);
        int clicks = 0;
        built.button->onClick = [&clicks] { ++clicks; };
        // Clicks are given in content's coordinates. For a lone 60 x 30 button the centre stays
        // (30, 15); for the card it is shifted to where the switch lies.
        const auto at = built.content->getLocalPoint (built.button, built.button->getLocalBounds().getCentre()).toFloat();
        const bool before = built.button->getToggleState();

        for (int heldMs : { 0, 400 })
            window.click (at, heldMs, juce::ModifierKeys::rightButtonModifier);
        // A right press that wanders over the switch before it is let go.
        const auto t = juce::Time::currentTimeMillis() + 100000;
        // The time stamps start 100 seconds ahead of the clock and only rise. Empty modifiers mean
        // that no button is held, so the event at t + 150 is the release.
        window.mouse (at, juce::ModifierKeys::rightButtonModifier, t);
        window.mouse (at + juce::Point<float> (6.0f, 0.0f), juce::ModifierKeys::rightButtonModifier, t + 50);
        window.mouse (at, juce::ModifierKeys::rightButtonModifier, t + 100);
        window.mouse (at, {}, t + 150);
        EXPECT_EQ (built.button->getToggleState(), before);
        EXPECT_EQ (clicks, 0);

        // The mouse first rests here with no button held, so the left press that follows is a
        // fresh one.
        window.mouse (at, {}, t + 2000);
        window.mouse (at, juce::ModifierKeys::leftButtonModifier, t + 2000);
        window.mouse (at, {}, t + 2060);
        EXPECT_NE (built.button->getToggleState(), before) << "the main button switches";
        EXPECT_EQ (clicks, 1);
    }
}
