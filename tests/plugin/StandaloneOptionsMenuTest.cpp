// The Standalone window's Options button, pressed twice as a double click: its menu opens beside
// the button, so the second click lands on the button (closing the menu), not on the menu's
// first item, "Audio/MIDI Settings...".

#include "plugin/StandaloneOptionsMenu.h"
#include "support/HeadlessWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace standalone_options_menu_test_cases {

namespace
{
void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The shown menu window, or null.
juce::Component* shownMenu()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isVisible())
            return c;
    return nullptr;
}

// A mouse event at a point of the screen, delivered as the X server delivers it: to the window on
// top there (the menu's own, once it covers the point), through that window's peer.
void mouseAt (juce::Point<int> screen, juce::ModifierKeys mods, juce::int64 time)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || ! window->isVisible() || ! window->getScreenBounds().contains (screen))
            continue;
        if (auto* peer = window->getPeer())
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, window->getLocalPoint (nullptr, screen).toFloat(),
                                    mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        return;
    }
}
} // namespace

TEST (StandaloneOptionsMenu, ADoubleClickOnOptionsOpensNothingFromTheMenu)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";
    ASSERT_TRUE (halvo_test::becomeTheActiveApplication());

    // The window's title bar as JUCE's Standalone window lays it out: the Options button at
    // (8, 6), 60 wide, acting on its press.
    juce::Component titleBar;
    titleBar.setSize (530, 300);
    juce::TextButton options ("Options");
    options.setTriggeredOnMouseDown (true);
    options.setBounds (8, 6, 60, 24);
    titleBar.addAndMakeVisible (options);
    std::vector<int> answers;
    options.onClick = [&] { StandaloneOptionsMenu::show (options, [&answers] (int item) { answers.push_back (item); }); };
    halvo_test::HeadlessWindow window (titleBar);

    // The pointer rests on the button; the menus ask the display where it is.
    const auto pointer = options.getScreenBounds().getCentre();
    juce::Desktop::setMousePosition (pointer);
    pumpFor (20);

    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto t = juce::Time::currentTimeMillis();
    mouseAt (pointer, {}, t);
    mouseAt (pointer, left, t + 10);
    pumpFor (20);
    auto* menu = shownMenu();
    ASSERT_NE (menu, nullptr) << "the press opened the menu";
    EXPECT_FALSE (menu->getScreenBounds().contains (pointer)) << "no item of the menu lies under the pointer";
    for (auto* item : menu->getChildren())
        EXPECT_FALSE (item->getScreenBounds().contains (pointer));

    mouseAt (pointer, {}, t + 70);
    pumpFor (300); // a slow hand: the menu takes a release once it has been up a while
    mouseAt (pointer, left, t + 380);
    pumpFor (20);
    mouseAt (pointer, {}, t + 440);
    pumpFor (300);

    EXPECT_EQ (std::count (answers.begin(), answers.end(), (int) StandaloneOptionsMenu::audioSettings), 0)
        << "the second click chose no item";
    EXPECT_EQ (shownMenu(), nullptr) << "the second click closed the menu";

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpFor (50);
}

} // namespace standalone_options_menu_test_cases
