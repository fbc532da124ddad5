/*
 * Plays the X side of a plug-in host on one Xlib connection, which the constructor opens and the
 * destructor closes. Errors come back asynchronously: a process-wide handler stores them as text
 * in a shared list until takeErrors empties it. Call sync before takeErrors, or errors of requests
 * just sent may be missed. Methods that use the connection need isAvailable to be true.
 */
#include "HostXWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <mutex>
#include <utility>

namespace host_x11
{
namespace
{
// Guards errors, since Xlib runs the handler on whichever thread is reading from its connection.
std::mutex errorsLock;
std::vector<std::string> errors;

// Returning keeps the process alive, where Xlib's default handler would exit; Xlib ignores the
// value returned.
int recordError (Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    const std::scoped_lock lock (errorsLock);
    errors.push_back (std::string (text) + " (request " + std::to_string (event->request_code) + ", resource "
                      + std::to_string (event->resourceid) + ")");
    return 0;
}

Display* asDisplay (void* display) { return static_cast<Display*> (display); }
} // namespace

HostXWindows::HostXWindows()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    display = XOpenDisplay (nullptr);
    if (display != nullptr)
        XSetErrorHandler (recordError); // the host's, for the whole process, as a toolkit sets it at start-up
}

HostXWindows::~HostXWindows()
{
    // The error handler stays installed after the connection closes.
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

unsigned long HostXWindows::createWindow (int width, int height)
{
    auto* d = asDisplay (display);
    const auto window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, (unsigned int) width, (unsigned int) height, 0, 0, 0);
    XSelectInput (d, window, StructureNotifyMask);
    XMapWindow (d, window);
    // The round trip makes the window exist on the server before its id is used on another
    // connection.
    XSync (d, False);
    return window;
}

void HostXWindows::resizeWindow (unsigned long window, int width, int height)
{
    XResizeWindow (asDisplay (display), window, (unsigned int) width, (unsigned int) height);
    XFlush (asDisplay (display));
}

void HostXWindows::destroyWindow (unsigned long window)
{
    XDestroyWindow (asDisplay (display), window);
    XFlush (asDisplay (display));
}

std::vector<unsigned long> HostXWindows::childrenOf (unsigned long window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> result;
    // A zero status leaves the result empty.
    if (XQueryTree (asDisplay (display), window, &root, &parent, &children, &count) != 0)
        result.assign (children, children + count);
    if (children != nullptr)
        XFree (children);
    return result;
}

void HostXWindows::sendXEmbed (unsigned long to, XEmbedMessage message, unsigned long data)
{
    auto* d = asDisplay (display);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = XInternAtom (d, "_XEMBED", False);
    // Format 32 has the data read as longs, so focusIn travels as 4 in l[1].
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = message;
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = (long) data;
    // With an empty mask the event goes to the client that created the window, whatever it
    // selected.
    XSendEvent (d, to, False, NoEventMask, &event);
    XFlush (d);
}

void HostXWindows::focus (unsigned long window)
{
    // The window must be viewable, or the server answers with a BadMatch error.
    XSetInputFocus (asDisplay (display), window, RevertToParent, CurrentTime);
    XFlush (asDisplay (display));
}

void HostXWindows::sync()
{
    XSync (asDisplay (display), False);
}

std::vector<std::string> HostXWindows::takeErrors()
{
    const std::scoped_lock lock (errorsLock);
    return std::exchange (errors, {});
}

} // namespace host_x11
