#pragma once

#include <functional>

/**
    Runs a function when the app's connection to the X server breaks (its client killed, the
    server gone), before the process ends.

    Xlib ends the process itself once its I/O error handler returns (exit status 1), so neither
    the message loop's end nor the app's shutdown ever runs: whatever must outlive the session
    is written from here. The function runs in the handler, on the thread whose X call met the
    broken connection (the message thread in the app); then the process ends with status 1, as
    Xlib would end it, but without exit()'s static destructors running under the threads still
    alive. The handler that was in place is not called (JUCE's only stops the message loop;
    Xlib's default calls exit()). Install once the app's windowing is up (JUCE sets its handler
    when it opens the display); one at a time; removing it puts the earlier handler back.
*/
class StandaloneDisplayLoss final
{
public:
    explicit StandaloneDisplayLoss (std::function<void()> whenLost);
    ~StandaloneDisplayLoss();

    /** False when there is no X library to hook (no display was ever opened). */
    bool isInstalled() const noexcept { return installed; }

private:
    bool installed = false;

    StandaloneDisplayLoss (const StandaloneDisplayLoss&) = delete;
    StandaloneDisplayLoss& operator= (const StandaloneDisplayLoss&) = delete;
};
