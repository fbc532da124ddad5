#include "plugin/StandaloneDisplayLoss.h"

#include <cstdlib>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace
{
// Xlib's handler type, with the display as an opaque pointer: no X header is needed for it.
using IOErrorHandler = int (*) (void* display);
using SetIOErrorHandler = IOErrorHandler (*) (IOErrorHandler);

IOErrorHandler previous = nullptr;
std::function<void()>* current = nullptr;
std::atomic<bool> ran { false };

SetIOErrorHandler findSetter()
{
    // JUCE loads the X library at run time; asking for it again gives that same copy, whose
    // handler is the one in force. RTLD_NOLOAD: without a display there is nothing to hook.
    void* const library = ::dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;

    return reinterpret_cast<SetIOErrorHandler> (::dlsym (library, "XSetIOErrorHandler"));
}

int whenBroken (void*)
{
    // The first thread to meet the broken connection writes what must outlive the session, then
    // ends the process as Xlib would (status 1), but without exit()'s static destructors, which
    // would run while the other threads (JUCE's timer thread among them) still use what they
    // destroy. The earlier handler is not called: Xlib's default ends the process through them,
    // JUCE's only stops a message loop that will not run again.
    if (! ran.exchange (true))
    {
        if (current != nullptr && *current)
            (*current)();
        std::_Exit (1);
    }

    // Another thread met it first and is still writing: it ends the process once it is done.
    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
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
