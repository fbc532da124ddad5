#pragma once

#include "dsp_core/RealtimeAsyncUpdater.h"

#include <atomic>
#include <functional>
#include <utility>

/**
    What the editor's tick hears of the host while it runs and while it sleeps. The processor
    calls `noteActivity` for each audio block that brings sound or moves a modulator, each
    parameter change and each restore, from whatever thread they happen on, the audio thread among
    them: it marks that something happened (one atomic store) and, only while the tick sleeps,
    raises the updater's flag, which the process's shared poll delivers as `onWake` on the message
    thread. It never locks, allocates or waits.

    The tick takes the mark each time it runs (`takeActivity`); once the host has been silent for
    long enough it goes to sleep (`sleep`), which refuses when activity came in meanwhile so that
    no block is missed between the last look and the sleep.
*/
class EditorTickWaker final : private dsp_core::RealtimeAsyncUpdater
{
public:
    explicit EditorTickWaker (std::function<void()> onWakeToRun) : onWake (std::move (onWakeToRun)) {}
    ~EditorTickWaker() override { stopDeliveries(); }

    /** Any thread. */
    void noteActivity() noexcept
    {
        // Sequentially consistent store and load, on both sides (see sleep): a weaker load may be
        // ordered before the store on a weakly ordered CPU, and then both sides miss each other
        // (the host reads an old "not armed", the tick an old "no activity") and the wake is lost.
        active.store (true, std::memory_order_seq_cst);
        // Only the flag, on the message thread too: a parameter change arrives here under JUCE's
        // listener lock, which the audio thread takes for every value the host sends.
        if (armed.load (std::memory_order_seq_cst) && armed.exchange (false))
            requestAsyncUpdate();
    }

    /** Message thread: whether the host did anything since the last call. */
    bool takeActivity() noexcept { return active.exchange (false); }

    /** Message thread: the next activity runs `onWake`. Refused (false, nothing armed) when
        activity came since the last `takeActivity`: the caller stays awake. */
    bool sleep() noexcept
    {
        // Both sides store before they load, all four sequentially consistent, so the four are in
        // one order every thread agrees on: either this sees the mark or the host sees the arm.
        armed.store (true, std::memory_order_seq_cst);
        if (! active.load (std::memory_order_seq_cst))
            return true;
        disarm();
        return false;
    }

    /** Message thread: awake again by other means; a wake already on its way is dropped. */
    void disarm() noexcept
    {
        armed.store (false);
        cancelPendingUpdate();
    }

private:
    void handleAsyncUpdate() override
    {
        if (onWake)
            onWake();
    }

    std::atomic<bool> active { false };
    std::atomic<bool> armed { false };
    std::function<void()> onWake;
};
