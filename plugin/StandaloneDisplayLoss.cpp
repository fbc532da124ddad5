#include "plugin/StandaloneDisplayLoss.h"

#include <dlfcn.h>

#include <utility>

namespace
{
// Xlib's handler type, with the display as an opaque pointer: no X header is needed for it.
using IOErrorHandler = int (*) (void* display);
using SetIOErrorHandler = IOErrorHandler (*) (IOErrorHandler);

IOErrorHandler previous = nullptr;
std::function<void()>* current = nullptr;
bool ran = false;

SetIOErrorHandler findSetter()
{
    // JUCE loads the X library at run time; asking for it again gives that same copy, whose
    // handler is the one in force. RTLD_NOLOAD: without a display there is nothing to hook.
    void* const library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;

    return reinterpret_cast<SetIOErrorHandler> (::dlsym (library, "XSetIOErrorHandler"));
}

int whenBroken (void* display)
{
    // Once: a handler that is called again finds nothing left to do.
    if (current != nullptr && *current && ! std::exchange (ran, true))
        (*current)();

    return previous != nullptr ? previous (display) : 0;
}
} // namespace

StandaloneDisplayLoss::StandaloneDisplayLoss (std::function<void()> whenLost)
{
    auto* const setter = findSetter();
    if (setter == nullptr || current != nullptr)
        return;

    current = new std::function<void()> (std::move (whenLost));
    previous = setter (whenBroken);
    installed = true;
}

StandaloneDisplayLoss::~StandaloneDisplayLoss()
{
    if (! installed)
        return;

    if (auto* const setter = findSetter())
        setter (previous);

    delete current;
    current = nullptr;
    previous = nullptr;
    ran = false;
}
