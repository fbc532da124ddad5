#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/**
    Turns the signals that ask a process to end (SIGTERM from a session manager or `kill`, SIGHUP
    from a logout or a closed terminal, SIGINT from Ctrl+C) into a call on the message thread, so
    the app ends them as it ends a close: settings written, the plug-in let go in order.

    The handler only writes a byte to a pipe (async-signal-safe, whatever thread the kernel picks);
    the message loop watches the pipe's other end and calls onSignal with the signal's number.
    The loop wakes at once, even when the signal went to another thread. One object at a time;
    while it lives it replaces the signals' earlier handlers (JUCE's own for SIGINT, which quits
    without the close and only when the message thread happens to wake), and restores them when
    it goes. Create and destroy on the message thread.
*/
class QuitSignals final
{
public:
    QuitSignals();
    ~QuitSignals();

    /** True when the pipe and the handlers are in place. */
    bool isWatching() const noexcept { return watching; }

    /** Called on the message thread with the signal's number, once per signal received. */
    std::function<void (int signalNumber)> onSignal;

private:
    void drain();

    int pipeEnds[2] { -1, -1 };
    bool watching = false;

    JUCE_DECLARE_NON_COPYABLE (QuitSignals)
};
