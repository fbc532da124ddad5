#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

#include <dlfcn.h>

namespace halvo_test
{

/** The pointer as a user's mouse moves it: events of the X server's test extension, which the
    server delivers to the window under the pointer like any others, so the window system layer
    sees what it sees of a hand (the button state it keeps, focus and stacking on a press).
    Unavailable without a display or the extension's library. */
class ServerPointer
{
public:
    ServerPointer()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        x11 = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = ::dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        auto* openDisplay = reinterpret_cast<void* (*) (const char*)> (::dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (::dlsym (x11, "XCloseDisplay"));
        flush = reinterpret_cast<int (*) (void*)> (::dlsym (x11, "XFlush"));
        fakeMotion = reinterpret_cast<int (*) (void*, int, int, int, unsigned long)> (::dlsym (xtst, "XTestFakeMotionEvent"));
        fakeButton = reinterpret_cast<int (*) (void*, unsigned int, int, unsigned long)> (::dlsym (xtst, "XTestFakeButtonEvent"));
        setInputFocus = reinterpret_cast<int (*) (void*, unsigned long, int, unsigned long)> (::dlsym (x11, "XSetInputFocus"));
        fakeKey = reinterpret_cast<int (*) (void*, unsigned int, int, unsigned long)> (::dlsym (xtst, "XTestFakeKeyEvent"));
        keysymToKeycode = reinterpret_cast<unsigned char (*) (void*, unsigned long)> (::dlsym (x11, "XKeysymToKeycode"));
        if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && fakeMotion != nullptr && fakeButton != nullptr
            && setInputFocus != nullptr && fakeKey != nullptr && keysymToKeycode != nullptr)
            display = openDisplay (nullptr);
    }

    ~ServerPointer()
    {
        if (display != nullptr)
            closeDisplay (display);
        for (auto* library : { xtst, x11 })
            if (library != nullptr)
                ::dlclose (library);
    }

    bool isAvailable() const { return display != nullptr; }

    /** To a point of the screen, in physical pixels. */
    void moveTo (juce::Point<int> screen)
    {
        fakeMotion (display, -1, screen.x, screen.y, 0);
        flush (display);
    }

    void setButton (bool down)
    {
        fakeButton (display, 1, down ? 1 : 0, 0);
        flush (display);
    }

    /** Turns the wheel by `notches` (positive: down, towards the end of a text), each a press
        and release of its button, as the server reports a wheel. */
    void turnWheel (int notches)
    {
        const unsigned int button = notches > 0 ? 5 : 4;
        for (int i = 0; i < std::abs (notches); ++i)
        {
            fakeButton (display, button, 1, 0);
            fakeButton (display, button, 0, 0);
        }
        flush (display);
    }

    /** Presses Alt+F4 and lets go, as a hand does on the keyboard: the server delivers it to the
        window with the keyboard focus (nothing takes it on the way without a window manager). */
    void pressAltF4()
    {
        const auto alt = keysymToKeycode (display, 0xffe9);  // XK_Alt_L
        const auto f4 = keysymToKeycode (display, 0xffc1);   // XK_F4
        fakeKey (display, alt, 1, 0);
        fakeKey (display, f4, 1, 0);
        fakeKey (display, f4, 0, 60);
        fakeKey (display, alt, 0, 20);
        flush (display);
    }

    /** Gives the keyboard focus to the X window, as a window manager does when the focused window
        is gone (the window under it, or the one that owned it). */
    void focus (unsigned long window)
    {
        constexpr int revertToParent = 2;
        setInputFocus (display, window, revertToParent, 0);
        flush (display);
    }

private:
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*flush) (void*) = nullptr;
    int (*fakeMotion) (void*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton) (void*, unsigned int, int, unsigned long) = nullptr;
    int (*setInputFocus) (void*, unsigned long, int, unsigned long) = nullptr;
    int (*fakeKey) (void*, unsigned int, int, unsigned long) = nullptr;
    unsigned char (*keysymToKeycode) (void*, unsigned long) = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ServerPointer)
};

} // namespace halvo_test
