#pragma once

#include <functional>

namespace Service
{

/**
    Calls `call` on the message thread once, after `milliseconds`, as juce::Timer::callAfterDelay
    does; a call still pending when JUCE shuts down (a host unloading the plug-in, the app
    quitting) is deleted with the other objects deleted at shutdown rather than left behind.
    Message thread only; what `call` captures must guard its own lifetime (a SafePointer, a
    weak_ptr).
*/
void callAfterDelay (int milliseconds, std::function<void()> call);

} // namespace Service
