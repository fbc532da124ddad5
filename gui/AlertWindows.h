#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Gui
{

/**
    The app's alert windows: JUCE's alert, made by the look-and-feel of the component it belongs
    to, as juce::AlertWindow::showAsync makes it, but
    - wholly on the screen: over the component when there is room, moved onto the screen's usable
      area when centring over the component would push an edge past it (its icon and title are
      never cut by the screen's top edge);
    - in front: kept above the app's other windows while it is shown, so a window manager that
      keeps a new window behind the focused one cannot hide the only way on.
*/
namespace AlertWindows
{

/** The alert, not yet shown; buttons answer as showAsync's do (with two, the first 1, the
    second 0; Return presses the first, Escape the last). */
std::unique_ptr<juce::AlertWindow> make (const juce::MessageBoxOptions& options);

/** Moves the alert wholly onto the usable area of the screen it is on (or the one nearest). */
void placeOnScreen (juce::AlertWindow& alert);

/** Shows the alert, modal and in front; it deletes itself once answered and then calls `answer`
    with the button's value. Returns it while it is shown. */
juce::AlertWindow* show (std::unique_ptr<juce::AlertWindow> alert, std::function<void (int)> answer);

/** make, then show. */
juce::AlertWindow* showAsync (const juce::MessageBoxOptions& options, std::function<void (int)> answer);

} // namespace AlertWindows
} // namespace Gui
