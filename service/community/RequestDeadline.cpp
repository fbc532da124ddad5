/*
 * Runs a watcher thread per exchange that sleeps until the exchange ends or its time is spent, and
 * cancels the stream in the latter case; one mutex decides which came first.
 */
#include "service/community/RequestDeadline.h"

#include "service/community/CommunityErrors.h"

namespace Service
{

RequestDeadline::RequestDeadline (juce::WebInputStream& stream, int totalMs)
{
    // The end time is computed here, not in the thread, so a slow thread start does not lengthen
    // the budget.
    if (totalMs > 0)
        watcher = std::thread ([this, &stream, deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (totalMs)]
        {
            watch (stream, deadline);
        });
}

RequestDeadline::~RequestDeadline()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        finished = true;
    }

    wake.notify_all();

    if (watcher.joinable())
        watcher.join();
}

bool RequestDeadline::hasExpired() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return expired;
}

void RequestDeadline::watch (juce::WebInputStream& stream, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> guard (lock);

    // The predicate also catches a finish set before the wait began, when the notification would
    // have been missed.
    if (wake.wait_until (guard, deadline, [this] { return finished; }))
        return;

    expired = true;
    stream.cancel(); // under the lock, so the owner cannot be finishing with the stream meanwhile
}

juce::String exchangeFailureText (juce::WebInputStream& stream, const RequestDeadline& deadline)
{
    if (deadline.hasExpired())
        return CommunityErrorText::timedOut;

    return stream.getStatusCode() > 0 ? CommunityErrorText::damaged : CommunityErrorText::network;
}

} // namespace Service
