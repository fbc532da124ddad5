#pragma once

#include <new>
#include <utility>

namespace Service::AppQuit
{

/** True once the application is quitting: JUCE's message loop has been asked to stop (the
    Standalone's close button, a host shutting down), or a ScopedQuitting lives. Safe on any
    thread. */
bool isQuitting() noexcept;

/** Makes the application read as quitting while it lives, without stopping JUCE's message loop
    (which cannot be started again in the same process). For tests of what a quit leaves. */
class ScopedQuitting
{
public:
    ScopedQuitting() noexcept;
    ~ScopedQuitting();

    ScopedQuitting (const ScopedQuitting&) = delete;
    ScopedQuitting& operator= (const ScopedQuitting&) = delete;
};

namespace Detail
{
    /** Holds a value left to the exit where a leak checker still finds it reachable. */
    void keepUntilExit (const void* leftValue);
}

/** When the application is quitting, moves the value out to the heap and never frees it: the
    process's exit gives the memory back at once, where freeing a catalogue of hundreds of
    thousands of rows string by string holds the quit up by a large part of a second. Otherwise
    leaves the value alone, for its owner to free as usual. */
template <typename Value>
void leaveToExitWhenQuitting (Value& value)
{
    if (isQuitting())
        Detail::keepUntilExit (new Value (std::move (value)));
}

} // namespace Service::AppQuit
