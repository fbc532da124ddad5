#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace Service
{

/**
    Ends a web exchange that outlasts its whole time budget.

    The stream's own limits only cover connecting and stalling: a server that dribbles a byte
    now and then would hold the client's one worker, and every job queued behind it, for as
    long as it likes. While this object lives, a watcher cancels the stream once the budget is
    spent; the exchange then fails like a broken connection.

    Create it right after the stream (so it goes first) and before connecting.
*/
class RequestDeadline
{
public:
    /** totalMs <= 0: no deadline. */
    RequestDeadline (juce::WebInputStream& stream, int totalMs);

    /** Stops watching; once it returns the stream is never touched again. */
    ~RequestDeadline();

    bool hasExpired() const;

    RequestDeadline (const RequestDeadline&) = delete;
    RequestDeadline& operator= (const RequestDeadline&) = delete;

private:
    void watch (juce::WebInputStream& stream, std::chrono::steady_clock::time_point deadline);

    mutable std::mutex lock;
    std::condition_variable wake;
    bool finished = false;
    bool expired = false;
    std::thread watcher;
};

/** The error text of an exchange that brought no usable reply: "Timed out" once its deadline
    has passed, "Damaged reply" when the service had begun to answer (a status line arrived),
    else "Network error" (the service could not be reached). */
juce::String exchangeFailureText (juce::WebInputStream& stream, const RequestDeadline& deadline);

} // namespace Service
