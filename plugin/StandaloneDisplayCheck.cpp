#include "plugin/StandaloneDisplayCheck.h"

#include <cstdlib>

#include <dlfcn.h>

namespace StandaloneDisplayCheck
{

juce::String problemWith (const char* displayName)
{
    if (displayName == nullptr || *displayName == 0)
        return "DISPLAY is not set";

    // Kept loaded: JUCE's window code opens this same copy next, and an X library unloaded after
    // a connection would leave what it keeps for the process pointing nowhere.
    void* const library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return "the X library libX11.so.6 could not be loaded";

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    auto* const open = reinterpret_cast<OpenDisplay> (::dlsym (library, "XOpenDisplay"));
    auto* const close = reinterpret_cast<CloseDisplay> (::dlsym (library, "XCloseDisplay"));
    if (open == nullptr || close == nullptr)
        return "the X library libX11.so.6 could not be loaded";

    void* const display = open (displayName);
    if (display == nullptr)
        return "the display " + juce::String (juce::CharPointer_UTF8 (displayName)) + " does not answer";

    close (display);
    return {};
}

juce::String problem()
{
    return problemWith (std::getenv ("DISPLAY"));
}

} // namespace StandaloneDisplayCheck
