#pragma once

#include <cstdlib>
#include <dlfcn.h>

namespace halvo_test
{

// JUCE looks the window manager's atoms up without creating them and then sets window properties
// with them; on a bare X server (a virtual one, no window manager) they do not exist yet and every
// new window (a popup menu too) fails. One static instance, constructed before JUCE opens its
// display, creates them, and keeps its connection open so that the server does not reset and
// forget them. Without a display it does nothing.
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Flush = int (*) (void*);
        auto open = reinterpret_cast<OpenDisplay> (::dlsym (library, "XOpenDisplay"));
        auto intern = reinterpret_cast<InternAtom> (::dlsym (library, "XInternAtom"));
        auto flush = reinterpret_cast<Flush> (::dlsym (library, "XFlush"));
        if (open == nullptr || intern == nullptr || flush == nullptr)
            return;
        display = open (nullptr);
        if (display == nullptr)
            return;
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                  "_NET_WM_ALLOWED_ACTIONS", "_MOTIF_WM_HINTS" })
            intern (display, name, 0);
        flush (display);
    }

    void* library = nullptr;
    void* display = nullptr; // left open until the process ends
};

} // namespace halvo_test
