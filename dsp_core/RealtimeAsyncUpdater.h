#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace dsp_core
{

// A drop-in for juce::AsyncUpdater whose trigger is safe on the audio thread.
//
// juce::AsyncUpdater posts a message, and posting takes the message queue's lock (and may grow the
// queue) whenever no update is already pending. Here a call made on the message thread posts as
// usual, while a call from any other thread only raises an atomic flag that a message-thread poll
// collects, so the audio thread never locks, allocates or waits. Many requests between two
// deliveries give one callback, as with juce::AsyncUpdater.
//
// All updaters of the process share one poll timer. It polls every `pollIntervalMs` while
// requests arrive and every `idlePollIntervalMs` once none has arrived for `idleAfterMs`, so an
// idle plug-in does not wake the message thread hundreds of times a second; the first request
// after a quiet spell waits at most one slow interval. The poll lives while any updater does.
//
// An updater may be destroyed on any thread: destruction waits for a callback of its own that is
// running, and no callback starts afterwards. A subclass whose callback uses its own members and
// that may be destroyed off the message thread calls stopDeliveries() first in its destructor,
// before those members go. A callback must not wait for a thread that destroys its updater.
class RealtimeAsyncUpdater
{
public:
    static constexpr int pollIntervalMs = 5;
    static constexpr int idlePollIntervalMs = 50;
    static constexpr int idleAfterMs = 500;

    RealtimeAsyncUpdater();
    virtual ~RealtimeAsyncUpdater();

    // Runs on the message thread after one or more triggers.
    virtual void handleAsyncUpdate() = 0;

    // On the message thread it posts, unless a ScopedFlagsOnly exists there; elsewhere it only
    // raises the flag the shared poll collects.
    void triggerAsyncUpdate() noexcept;
    // Only raises the flag the shared poll collects, on whatever thread, the message thread
    // included: no lock, allocation, system call or question about the calling thread. For a
    // caller that may hold a lock another thread waits for (a parameter's listener lock); the
    // callback follows within one poll interval.
    void requestAsyncUpdate() noexcept;
    // Posts the update's message as a message-thread trigger does, from any thread that may lock
    // and allocate (never the audio thread): the callback follows without waiting for the poll.
    void postAsyncUpdate() noexcept;
    void cancelPendingUpdate() noexcept;
    bool isUpdatePending() const noexcept;
    void handleUpdateNowIfNeeded();
    // Runs the callback now, on the message thread, as a delivery does (never after
    // stopDeliveries), whether or not an update was asked for; a pending request is taken by it.
    void deliverNow();

    // Ends deliveries for good: waits for a callback in progress on another thread, then no
    // callback runs again and triggers are ignored. Idempotent; the destructor calls it too.
    void stopDeliveries() noexcept;

    // The shared poll's current interval in milliseconds, 0 while no updater exists.
    static int getSharedPollIntervalMs();

    // While one exists on the message thread, every trigger there only raises its updater's flag,
    // as a trigger from another thread does: for code that runs under a lock the audio thread
    // takes (JUCE's parameter listener lock), whatever updaters it reaches. Nests; message thread
    // only (elsewhere triggers raise flags anyway).
    class ScopedFlagsOnly
    {
    public:
        ScopedFlagsOnly() noexcept;
        ~ScopedFlagsOnly();
        ScopedFlagsOnly (const ScopedFlagsOnly&) = delete;
        ScopedFlagsOnly& operator= (const ScopedFlagsOnly&) = delete;

    private:
        const bool onMessageThread;
    };

    class SharedPoll;
    struct Link;

private:
    void deliver();

    std::shared_ptr<Link> link;
    std::shared_ptr<SharedPoll> sharedPoll;

    JUCE_DECLARE_NON_COPYABLE (RealtimeAsyncUpdater)
};

} // namespace dsp_core
