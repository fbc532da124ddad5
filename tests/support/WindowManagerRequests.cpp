/*
 * Reads and drives X windows over a private libX11 connection, so that tests can play the window
 * manager's part. The first call to any of the public functions builds the one shared Xlib
 * instance, which loads the library, resolves its functions and opens the display. A null display
 * stands for every way that can fail, so each function tests it before touching a function
 * pointer. Questions about a window that may belong to another process run under WindowMayGo,
 * which swaps the X error handler for their duration. Requests that expect no answer are flushed,
 * since Xlib would otherwise keep them in its output buffer.
 */
#include "support/WindowManagerRequests.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <dlfcn.h>

namespace halvo_test::window_manager
{
namespace
{
// libX11 taken at run time, as JUCE takes it: the test executables do not link it.
struct Xlib
{
    Xlib()
    {
        // Without DISPLAY the second half is not evaluated, so the library is not even loaded and
        // both library and display stay null.
        if (std::getenv ("DISPLAY") == nullptr || (library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) == nullptr)
            return;
        openDisplay = reinterpret_cast<decltype (openDisplay)> (::dlsym (library, "XOpenDisplay"));
        internAtom = reinterpret_cast<decltype (internAtom)> (::dlsym (library, "XInternAtom"));
        getWindowProperty = reinterpret_cast<decltype (getWindowProperty)> (::dlsym (library, "XGetWindowProperty"));
        sendEvent = reinterpret_cast<decltype (sendEvent)> (::dlsym (library, "XSendEvent"));
        flush = reinterpret_cast<decltype (flush)> (::dlsym (library, "XFlush"));
        sync = reinterpret_cast<decltype (sync)> (::dlsym (library, "XSync"));
        free = reinterpret_cast<decltype (free)> (::dlsym (library, "XFree"));
        rootWindow = reinterpret_cast<decltype (rootWindow)> (::dlsym (library, "XDefaultRootWindow"));
        createWindow = reinterpret_cast<decltype (createWindow)> (::dlsym (library, "XCreateSimpleWindow"));
        queryTree = reinterpret_cast<decltype (queryTree)> (::dlsym (library, "XQueryTree"));
        getWindowAttributes = reinterpret_cast<decltype (getWindowAttributes)> (::dlsym (library, "XGetWindowAttributes"));
        translateCoordinates = reinterpret_cast<decltype (translateCoordinates)> (::dlsym (library, "XTranslateCoordinates"));
        moveWindow = reinterpret_cast<decltype (moveWindow)> (::dlsym (library, "XMoveWindow"));
        setErrorHandler = reinterpret_cast<decltype (setErrorHandler)> (::dlsym (library, "XSetErrorHandler"));
        // The display is opened last and only when every lookup succeeded, so a non-null display
        // proves that all the function pointers are usable. A function added here belongs in this
        // condition too, or callers could jump through a null pointer.
        if (moveWindow != nullptr && setErrorHandler != nullptr && openDisplay != nullptr && internAtom != nullptr && getWindowProperty != nullptr && sendEvent != nullptr
            && flush != nullptr && sync != nullptr && free != nullptr && rootWindow != nullptr && createWindow != nullptr
            && queryTree != nullptr && getWindowAttributes != nullptr && translateCoordinates != nullptr)
            display = openDisplay (nullptr); // left open until the process ends
    }

    // The property's bytes when it exists with the given type and 8-bit format.
    std::string property (Window window, const char* name, Atom type) const
    {
        Atom actualType = None;
        int format = 0;
        unsigned long items = 0, left = 0;
        unsigned char* data = nullptr;
        std::string text;
        // The length 4096 counts 32-bit units, so at most 16384 bytes are read and a longer value
        // is cut there. Asking for any type lets the server report the real one, which is compared
        // below.
        if (getWindowProperty (display, window, internAtom (display, name, False), 0, 4096, False, AnyPropertyType,
                               &actualType, &format, &items, &left, &data) == Success
            && data != nullptr)
        {
            // A value held in another type or format gives an empty text, the same as a missing
            // property.
            if (actualType == type && format == 8)
                text.assign (reinterpret_cast<const char*> (data), items);
            // Xlib allocated the bytes, so they go back through XFree, also when the type did not
            // match.
            free (data);
        }
        return text;
    }

    void* library = nullptr;
    Display* display = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
    int (*getWindowProperty) (Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                              unsigned char**) = nullptr;
    Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*flush) (Display*) = nullptr;
    int (*sync) (Display*, Bool) = nullptr;
    int (*free) (void*) = nullptr;
    Window (*rootWindow) (Display*) = nullptr;
    Window (*createWindow) (Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long) = nullptr;
    Status (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
    Status (*getWindowAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
    Bool (*translateCoordinates) (Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    int (*moveWindow) (Display*, Window, int, int) = nullptr;
    XErrorHandler (*setErrorHandler) (XErrorHandler) = nullptr;
};

// A window of another process may go at any moment: what is asked of it then fails quietly,
// instead of ending the test process in Xlib's own handler.
class WindowMayGo
{
public:
    // Xlib's error handler belongs to the whole process, not to one connection, so errors on other
    // connections are ignored too while this object lives. Member order matters: x is declared
    // before earlier, whose initialiser calls through it.
    explicit WindowMayGo (Xlib& xToUse) : x (xToUse), earlier (x.setErrorHandler (ignore)) {}
    ~WindowMayGo()
    {
        // X errors arrive some time after the request that caused them. The round trip brings in
        // those still due while ignore is in place; otherwise the earlier handler would get them.
        x.sync (x.display, False);
        x.setErrorHandler (earlier);
    }

private:
    static int ignore (Display*, XErrorEvent*) { return 0; }
    Xlib& x;
    XErrorHandler earlier;
};

// Built once, on first use: a DISPLAY set after that is not noticed, and a failed attempt is not
// repeated.
Xlib& xlib()
{
    static Xlib instance;
    return instance;
}
} // namespace

std::string titleOf (unsigned long window)
{
    auto& x = xlib();
    if (x.display == nullptr || window == 0)
        return {};
    const WindowMayGo mayGo (x);
    x.sync (x.display, False); // whatever the window's owner set so far
    // An empty _NET_WM_NAME, or one that is not UTF8_STRING, counts as absent and leaves the
    // answer to WM_NAME.
    if (auto title = x.property (window, "_NET_WM_NAME", x.internAtom (x.display, "UTF8_STRING", False)); ! title.empty())
        return title;
    return x.property (window, "WM_NAME", XA_STRING);
}

bool askToClose (unsigned long window)
{
    auto& x = xlib();
    if (x.display == nullptr || window == 0)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.internAtom (x.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // With format 32 the data travels as longs, even where a long has 64 bits. The first names the
    // protocol, the second is the time stamp.
    event.xclient.data.l[0] = (long) x.internAtom (x.display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask without propagation delivers the event to the client that created the
    // window. A true result says that the message could be sent, not that the window has closed or
    // will.
    const bool sent = x.sendEvent (x.display, window, False, NoEventMask, &event) != 0;
    x.flush (x.display);
    return sent;
}

void makeProtocolAtoms()
{
    auto& x = xlib();
    if (x.display == nullptr)
        return;
    // False for the last argument creates an atom that does not exist yet, instead of returning
    // None.
    for (const auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
        x.internAtom (x.display, name, False);
    x.sync (x.display, False);
}

bool moveWindow (unsigned long window, int left, int top)
{
    auto& x = xlib();
    if (x.display == nullptr || window == 0)
        return false;
    // The result tells only that the request was made; screenAreaOf shows where the window really
    // ended up.
    x.moveWindow (x.display, window, left, top);
    x.flush (x.display);
    return true;
}

ScreenArea screenAreaOf (unsigned long window)
{
    auto& x = xlib();
    XWindowAttributes attributes {};
    if (x.display == nullptr || window == 0)
        return {};
    const WindowMayGo mayGo (x);
    x.sync (x.display, False); // whatever the window's owner asked for so far
    int left = 0, top = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent, so the window's own 0, 0 is
    // translated to the root instead. A window at 5, 20 inside a frame whose inside starts at 100,
    // 100 gives 105, 120. If either call fails, the area is all zero.
    if (x.getWindowAttributes (x.display, window, &attributes) == 0
        || ! x.translateCoordinates (x.display, window, x.rootWindow (x.display), 0, 0, &left, &top, &child))
        return {};
    return { left, top, attributes.width, attributes.height };
}

ScreenArea screenSize()
{
    auto& x = xlib();
    // The root window lasts as long as the display does, so no WindowMayGo is needed here.
    XWindowAttributes attributes {};
    if (x.display == nullptr || x.getWindowAttributes (x.display, x.rootWindow (x.display), &attributes) == 0)
        return {};
    return { 0, 0, attributes.width, attributes.height };
}

std::vector<unsigned long> stackedBottomToTop()
{
    auto& x = xlib();
    std::vector<unsigned long> windows;
    if (x.display == nullptr)
        return windows;
    x.sync (x.display, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists children from the bottom of the stack to the top, so the order is kept as
    // it comes. The list is Xlib's memory and is copied before it is freed.
    if (x.queryTree (x.display, x.rootWindow (x.display), &root, &parent, &children, &count) != 0 && children != nullptr)
    {
        windows.assign (children, children + count);
        x.free (children);
    }
    return windows;
}

unsigned long unshownWindow()
{
    // The initialiser runs once, so each call returns the same id, and a 0 from a missing display
    // is kept as well. The window is created but never mapped, which keeps it off the screen; X
    // refuses a size of zero, hence 1 by 1.
    static const unsigned long window = []
    {
        auto& x = xlib();
        if (x.display == nullptr)
            return 0ul;
        const auto made = x.createWindow (x.display, x.rootWindow (x.display), 0, 0, 1, 1, 0, 0, 0);
        x.sync (x.display, False); // made before another connection names it
        return (unsigned long) made;
    }();
    return window;
}

} // namespace halvo_test::window_manager
