#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace Gui
{

/**
    The app's alert windows: JUCE's alert, made by the look-and-feel of the component it belongs
    to, as juce::AlertWindow::showAsync makes it, but
    - centred on the window of the component it belongs to and no wider or higher than that
      window, its words wrapping (a long path too), its icon clear of them and its buttons inside
      the window (a message taller than the window scrolls);
    - wholly on the screen: moved onto the screen's usable area when centring over the window
      would push an edge past it (its icon and title are never cut by the screen's top edge);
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

/** Makes the alert no wider and no higher than `window` (its text wrapping, and scrolling when
    taller than the window) and centres it on that window, then keeps it on the screen. Without a
    window shown, only the last. */
void placeOverWindow (juce::AlertWindow& alert, juce::Component* window);

/** Shows the alert, modal and in front, placed over `window` (see placeOverWindow); it deletes
    itself once answered and then calls `answer` with the button's value. Returns it while it is
    shown. An alert that has no look of the app's gets one whose icon stays clear of its words. */
juce::AlertWindow* show (std::unique_ptr<juce::AlertWindow> alert, std::function<void (int)> answer, juce::Component* window);

/** The window an alert of these options speaks for: the top-level window of its associated
    component (the app's window, or the editor's in a host). */
juce::Component* windowFor (const juce::MessageBoxOptions& options);

/** make, then show. */
juce::AlertWindow* showAsync (const juce::MessageBoxOptions& options, std::function<void (int)> answer);

/**
    While a notice (an alert with a single button, "OK") is modal in front of the window, a click
    on the window's own close button answers the notice as that button does, and does nothing else.
    The button is drawn by JUCE in the window's title bar, so the modal notice refused the press
    like any other click on the window: the ✕ did nothing until OK. The notice is answered on the
    release, with the pointer still on the button, as a button acts: answered on the press, the
    notice was gone by the release, which then (once a window manager had handed the focus back)
    reached the button as a whole click and closed the window too. With
    any other alert in front (a question with two answers), the press is refused as before. Lives
    no longer than the window; message thread only.
*/
class CloseButtonAnswersNotices final : private juce::MouseListener,
                                        private juce::Timer
{
public:
    explicit CloseButtonAnswersNotices (juce::DocumentWindow& window);
    ~CloseButtonAnswersNotices() override;

private:
    // Only a blocked press reaches a global listener at all; its release never does, so the
    // press's source is watched until its button is up.
    void mouseDown (const juce::MouseEvent& e) override;
    void timerCallback() override;

    juce::DocumentWindow& window;
    juce::Component::SafePointer<juce::AlertWindow> pressedNotice;
    std::optional<juce::MouseInputSource> pressSource;

    JUCE_DECLARE_NON_COPYABLE (CloseButtonAnswersNotices)
};

} // namespace AlertWindows
} // namespace Gui
