#pragma once

#include "dsp_core/RealtimeAsyncUpdater.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

/**
    Tells the message thread that the host's audio calls came back after they stopped, so what
    follows the audio there (the editor's tick) can sleep while no call arrives instead of polling
    for the next one.

    The audio thread counts each block. A sleeper arms the watch with what to run on the next
    block; that block only raises the updater's flag (no lock, no allocation), which the process's
    shared poll delivers on the message thread, and the watch is disarmed again. While nobody is
    armed, a block costs one relaxed increment and one relaxed load.
*/
class AudioBlockWatch final : private dsp_core::RealtimeAsyncUpdater
{
public:
    ~AudioBlockWatch() override { stopDeliveries(); }

    /** Audio thread, once per block. */
    void blockArrived() noexcept
    {
        blocks.fetch_add (1, std::memory_order_relaxed);
        if (armed.load (std::memory_order_relaxed) && armed.exchange (false))
            triggerAsyncUpdate();
    }

    /** Blocks so far; any thread. */
    std::uint64_t blockCount() const noexcept { return blocks.load (std::memory_order_relaxed); }

    /** Message thread: runs `onNextBlock` there once after the next block arrives. */
    void wakeOnNextBlock (std::function<void()> onNextBlock)
    {
        wake = std::move (onNextBlock);
        armed.store (wake != nullptr);
    }

    /** Message thread: nobody is woken any more. */
    void disarm()
    {
        armed.store (false);
        cancelPendingUpdate();
        wake = nullptr;
    }

    bool isArmed() const noexcept { return armed.load(); }

private:
    void handleAsyncUpdate() override
    {
        if (auto run = std::exchange (wake, nullptr))
            run();
    }

    std::atomic<std::uint64_t> blocks { 0 };
    std::atomic<bool> armed { false };
    std::function<void()> wake; // message thread only
};
