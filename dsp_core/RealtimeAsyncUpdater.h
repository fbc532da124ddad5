#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace dsp_core
{

// A drop-in for juce::AsyncUpdater whose trigger is safe on the audio thread.
//
// juce::AsyncUpdater posts a message, and posting takes the message queue's lock (and may grow the
// queue) whenever no update is already pending. Here a call made on the message thread posts as
// usual, while a call from any other thread only raises an atomic flag that a short message-thread
// timer collects, so the audio thread never locks, allocates or waits. Many requests between two
// deliveries give one callback, as with juce::AsyncUpdater.
class RealtimeAsyncUpdater
{
public:
    static constexpr int pollIntervalMs = 5;

    RealtimeAsyncUpdater();
    virtual ~RealtimeAsyncUpdater();

    // Runs on the message thread after one or more triggers.
    virtual void handleAsyncUpdate() = 0;

    void triggerAsyncUpdate() noexcept;
    void cancelPendingUpdate() noexcept;
    bool isUpdatePending() const noexcept;
    void handleUpdateNowIfNeeded();

private:
    void deliver();

    struct Poster final : juce::AsyncUpdater
    {
        explicit Poster (RealtimeAsyncUpdater& o) : owner (o) {}
        void handleAsyncUpdate() override { owner.deliver(); }
        RealtimeAsyncUpdater& owner;
    };

    struct Poller final : juce::Timer
    {
        explicit Poller (RealtimeAsyncUpdater& o) : owner (o) {}
        void timerCallback() override
        {
            if (owner.requestedOffMessageThread.load (std::memory_order_acquire))
                owner.deliver();
        }
        RealtimeAsyncUpdater& owner;
    };

    std::atomic<bool> requestedOffMessageThread { false };
    Poster poster { *this };
    Poller poller { *this };

    JUCE_DECLARE_NON_COPYABLE (RealtimeAsyncUpdater)
};

} // namespace dsp_core
