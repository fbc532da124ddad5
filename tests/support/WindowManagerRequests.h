#pragma once

#include <string>
#include <vector>

// What a window manager that follows the EWMH (and a tool such as wmctrl, which asks it) reads of
// a real X window and sends it, on an X connection of its own: tests under a virtual X server
// without a window manager play its part. Without a display each does nothing.
namespace halvo_test::window_manager
{

/** The window's title as EWMH window managers and tools read it: _NET_WM_NAME, else a WM_NAME
    held as Latin-1 text; empty when they find none. `window` is the X window's id. */
std::string titleOf (unsigned long window);

/** Asks the window to close as a window manager does for a close request (its close button,
    `wmctrl -c`): a WM_DELETE_WINDOW message. False when it could not be sent. */
bool askToClose (unsigned long window);

/** Makes the atoms of the window manager's protocols (WM_PROTOCOLS, WM_DELETE_WINDOW,
    WM_TAKE_FOCUS, _NET_WM_PING) exist on the display, as a running window manager has them: JUCE
    takes them only if they exist as its window opens, and without them it never hears askToClose.
    Call before another process opens its window; they stay while this process is connected. */
void makeProtocolAtoms();

/** Moves the window's top-left corner to x, y of the screen, as a window manager that grants
    the move does. False when it could not be asked. */
bool moveWindow (unsigned long window, int x, int y);

/** Where the window lies on the screen, as the X server holds it (x, y, width, height of its
    inside, in root coordinates); all zero when it cannot be read. */
struct ScreenArea
{
    int x = 0, y = 0, width = 0, height = 0;
};
ScreenArea screenAreaOf (unsigned long window);

/** The size of the screen, as ScreenArea at 0, 0. */
ScreenArea screenSize();

/** The root window's children, bottom first: the order they are stacked in (without a window
    manager, each top-level window itself). Empty without a display. */
std::vector<unsigned long> stackedBottomToTop();

/** A window of the display that is never shown, made once: a headless peer hands it out as its
    native window, where JUCE shows the mouse cursor (a resize cursor over a window's border).
    0 without a display. */
unsigned long unshownWindow();

} // namespace halvo_test::window_manager
