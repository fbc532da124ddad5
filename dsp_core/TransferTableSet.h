#pragma once

#include "dsp_core/TransferTable.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace dsp_core
{

// Three transfer tables used as a triple buffer between one writer (the message thread, which
// renders the lane mix) and the audio thread, plus the crossfade the audio thread runs whenever
// it takes a new table.
//
// Slot roles: the audio thread plays `active` and, while fading, also reads `previous`; the
// writer fills `pending`. Who may touch `pending` is decided by one atomic hand-over word with
// three states, changed only by compare-and-swap or by its owner:
//   Idle   -> the writer owns the pending slot (nothing is published);
//   Ready  -> a finished table waits in the pending slot;
//   Taking -> the audio thread is rotating the slots (bounded work, never waits).
// The audio thread only takes Ready -> Taking -> Idle. The writer withdraws a table still Ready
// (Ready -> Idle) before it rewrites the pending slot, so a newer render replaces one not yet
// taken, and it waits out a running rotation. It therefore never writes a slot the audio thread
// takes, plays or fades from, and the audio thread never waits for the writer.
class TransferTableSet
{
public:
    // The soft-clip constants are shared by the three slots.
    static constexpr double softClipThreshold = TransferTable::softClipThreshold;
    static constexpr double softClipKneeEnd = TransferTable::softClipKneeEnd;
    static constexpr double softClipHeadroom = TransferTable::softClipHeadroom;
    static constexpr double softClipKneeScale = TransferTable::softClipKneeScale;

    static constexpr int slotCount = 3;
    static constexpr int initialFadeLength = 441; // until the first setSampleRate
    static constexpr double fadeMilliseconds = 5.0;

    TransferTableSet() = default;

    TransferTableSet (const TransferTableSet&) = delete;
    TransferTableSet& operator= (const TransferTableSet&) = delete;

    // ---- writer side (one writer at a time; the message thread) --------------------------------

    // Copies `numSamples` samples (cut or padded with 0.0 to the table size) into the pending
    // slot, stamps the mode, soft clip and end slopes, and publishes it.
    void publish (const double* samples, int numSamples, int extrapolationMode, bool softClipEnabled);

    // Claims the pending slot, lets `fill` write it, then stamps and publishes it. `fill` receives
    // the slot as a TransferTable& and sets samples, extrapolationMode and softClipEnabled; the
    // end slopes are derived afterwards.
    template <typename Fill>
    void publishWith (Fill&& fill)
    {
        TransferTable& slot = claimPendingSlot();
        fill (slot);
        finishPendingSlot (slot);
    }

    // ---- audio thread --------------------------------------------------------------------------

    // Also called from the prepare step (no block runs concurrently then).
    void setSampleRate (double sampleRate) noexcept;

    // Takes a published table, if any, and starts a crossfade to it. Wait-free.
    void acquireLatestTable() noexcept;

    // For a restart of the stream (prepare, reset): the latest table plays at once, with no
    // crossfade, neither one under way nor one to a table published meanwhile. Nothing plays
    // before the restart to fade from, and a fade carried across it would let a curve replaced
    // while stopped (a project load) sound into the new start. Wait-free.
    void settle() noexcept;

    // Value of the audible curve at x, crossfade included; does not advance the fade.
    double evaluate (double x) const noexcept;

    // Moves a running crossfade on by one sample frame.
    void advanceFade() noexcept;

    // A crossfade's progress, kept over passes that are undone afterwards (the oversampler's
    // factor change runs a block at two rates): restoring it, at the rate set since, puts the
    // fade back at the same fraction of its time. A table taken in between has a fade of its own,
    // which the restore leaves alone.
    struct FadeProgress
    {
        const TransferTable* fadingTo = nullptr;
        bool fading = false;
        int counter = 0;
        int length = 1;
    };
    FadeProgress holdFade() const noexcept { return { fadeTo, isFading(), fadeCounter, fadeLength }; }
    void restoreFade (const FadeProgress& held) noexcept;

    // Takes a published table, then replaces every sample of every channel by the audible curve's
    // value, advancing the crossfade once per frame.
    void processBlock (double* const* channels, int numChannels, int numSamples) noexcept;

    const TransferTable& activeTable() const noexcept { return slots[static_cast<size_t> (activeIndex)]; }
    // The table faded from while a crossfade runs, else null.
    const TransferTable* fadeSourceTable() const noexcept { return isFading() ? fadeFrom : nullptr; }

    // ---- state, for the owner and for tests ----------------------------------------------------

    bool isTableReady() const noexcept { return handOver.load (std::memory_order_acquire) == HandOver::Ready; }
    bool isFading() const noexcept { return fading.load (std::memory_order_relaxed); }
    int getFadeLength() const noexcept { return fadeLength; }
    int getFadeCounter() const noexcept { return fadeCounter; }
    double getSampleRate() const noexcept { return sampleRate; }

    // Weight of the table faded to, for the current fade counter: (3 - 2u) u^2.
    double currentFadeWeight() const noexcept;
    static double smoothstep (double u) noexcept;

private:
    enum HandOver : std::uint32_t
    {
        Idle = 0,
        Ready = 1,
        Taking = 2
    };

    TransferTable& claimPendingSlot() noexcept;
    void finishPendingSlot (TransferTable& slot) noexcept;
    void freezeAudibleMixInto (TransferTable& target, const TransferTable& fadedTo) const noexcept;
    static bool playsAlike (const TransferTable& a, const TransferTable& b) noexcept;

    std::array<TransferTable, slotCount> slots {};

    // Slot roles: written by the audio thread only while it holds Taking; read by the writer only
    // after it has seen Idle (acquire), which orders the read after the rotation.
    int activeIndex = 0;
    int previousIndex = 1;
    int pendingIndex = 2;

    alignas (64) std::atomic<std::uint32_t> handOver { Idle };

    alignas (64) double sampleRate = 44100.0;
    int fadeLength = initialFadeLength;
    int fadeCounter = 0;
    std::atomic<bool> fading { false };
    const TransferTable* fadeFrom = nullptr;
    const TransferTable* fadeTo = nullptr;
};

// ---------------------------------------------------------------------------------------------

inline double TransferTableSet::smoothstep (double u) noexcept
{
    u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
    return (3.0 - 2.0 * u) * u * u;
}

inline double TransferTableSet::currentFadeWeight() const noexcept
{
    if (fadeLength <= 0)
        return 1.0;
    return smoothstep (static_cast<double> (fadeCounter) / static_cast<double> (fadeLength));
}

inline double TransferTableSet::evaluate (double x) const noexcept
{
    if (! fading.load (std::memory_order_relaxed))
        return activeTable().evaluate (x);

    const double s = currentFadeWeight();
    return TransferTable::evaluateCrossfaded (*fadeFrom, *fadeTo, x, 1.0 - s, s);
}

inline void TransferTableSet::advanceFade() noexcept
{
    if (! fading.load (std::memory_order_relaxed))
        return;

    if (++fadeCounter >= fadeLength)
        fading.exchange (false);
}

} // namespace dsp_core
