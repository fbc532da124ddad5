#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The Standalone window's Options menu: JUCE's items, opened below the Options button that shows
    it (above it where the screen has no room below), never at the pointer. The button shows the
    menu on its press, so a menu opened at the pointer put its first item under it, and the second
    click of a double click on the button chose "Audio/MIDI Settings...". Beside the button, that
    click lands on the button, which only closes the menu. Message thread only.
*/
namespace StandaloneOptionsMenu
{
/** The item ids JUCE's window answers to (StandaloneFilterWindow::handleMenuResult). */
enum Item
{
    audioSettings = 1,
    saveState = 2,
    loadState = 3,
    resetState = 4
};

juce::PopupMenu makeMenu();

/** Shows the menu for `button`; `onResult` gets the chosen item's id, or 0 when the menu closed
    without a choice. It is not called once `button` is gone. */
void show (juce::Component& button, std::function<void (int)> onResult);
} // namespace StandaloneOptionsMenu
