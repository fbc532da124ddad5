#pragma once

#include <new>
#include <utility>

namespace Service::AppQuit
{

/** True once the application is quitting: JUCE's message loop has been asked to stop (the
    Standalone's close button, a host shutting down). Safe on any thread. */
bool isQuitting() noexcept;

/** When the application is quitting, moves the value out to the heap and never frees it: the
    process's exit gives the memory back at once, where freeing a catalogue of hundreds of
    thousands of rows string by string holds the quit up by a large part of a second. Otherwise
    leaves the value alone, for its owner to free as usual. */
template <typename Value>
void leaveToExitWhenQuitting (Value& value)
{
    if (isQuitting())
        new Value (std::move (value));
}

} // namespace Service::AppQuit
