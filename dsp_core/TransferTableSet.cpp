#include "dsp_core/TransferTableSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace dsp_core
{

void TransferTableSet::publish (const double* samples, int numSamples, int extrapolationMode, bool softClipEnabled)
{
    publishWith ([&] (TransferTable& slot)
    {
        const int count = samples != nullptr ? std::clamp (numSamples, 0, TransferTable::tableSize) : 0;
        std::copy_n (samples, count, slot.samples.begin());
        std::fill (slot.samples.begin() + count, slot.samples.end(), 0.0);
        slot.extrapolationMode = extrapolationMode;
        slot.softClipEnabled = softClipEnabled;
    });
}

TransferTable& TransferTableSet::claimPendingSlot() noexcept
{
    for (;;)
    {
        auto state = handOver.load (std::memory_order_acquire);

        if (state == Idle)
            break;

        if (state == Ready)
        {
            // Withdraw the table nobody has taken yet; it is about to be replaced.
            if (handOver.compare_exchange_weak (state, Idle, std::memory_order_acq_rel, std::memory_order_acquire))
                break;
            continue;
        }

        // The audio thread is rotating the slots: a bounded pass, so yielding is enough.
        std::this_thread::yield();
    }

    return slots[static_cast<size_t> (pendingIndex)];
}

void TransferTableSet::finishPendingSlot (TransferTable& slot) noexcept
{
    // A non-finite sample would reach the output unchanged in Clamp and Mirror mode; silence it
    // here, once per render, instead of testing every lookup on the audio thread.
    for (auto& value : slot.samples)
        if (! std::isfinite (value))
            value = 0.0;

    slot.updateEndSlopes();
    handOver.store (Ready, std::memory_order_release);
}

void TransferTableSet::setSampleRate (double newSampleRate) noexcept
{
    if (! std::isfinite (newSampleRate) || newSampleRate <= 0.0)
        return;

    sampleRate = newSampleRate;
    const double length = std::floor (newSampleRate * fadeMilliseconds / 1000.0);
    fadeLength = static_cast<int> (std::min (length, 1.0e9));

    if (fading.load (std::memory_order_relaxed) && fadeCounter >= fadeLength)
        fading.exchange (false);
}

void TransferTableSet::restoreFade (const FadeProgress& held) noexcept
{
    if (held.fadingTo != fadeTo)
        return;

    if (! held.fading || fadeLength <= 0)
    {
        fading.exchange (false);
        return;
    }

    const double fraction = static_cast<double> (held.counter) / static_cast<double> (std::max (1, held.length));
    fadeCounter = std::clamp (static_cast<int> (std::lround (fraction * fadeLength)), 0, fadeLength - 1);
    fading.exchange (true);
}

void TransferTableSet::acquireLatestTable() noexcept
{
    // A fade between tables of different mode or soft clip cannot be frozen into one table
    // without a jump: the new table waits (still replaceable by the writer) until it ends.
    if (fading.load (std::memory_order_relaxed) && ! fadeFrom->readsLike (*fadeTo))
        return;

    auto expected = static_cast<std::uint32_t> (Ready);
    if (! handOver.compare_exchange_strong (expected, Taking, std::memory_order_acquire, std::memory_order_relaxed))
        return;

    const int a = activeIndex;
    const int b = previousIndex;
    const int c = pendingIndex;

    // A table that plays exactly as the one played or faded to (the state in force sent again, a
    // render of unchanged lanes) is dropped: a fade between equal tables is not exact to the last
    // bit, and the output must not change when nothing did.
    if (playsAlike (slots[static_cast<size_t> (c)], slots[static_cast<size_t> (a)]))
    {
        handOver.store (Idle, std::memory_order_release);
        return;
    }

    if (fading.load (std::memory_order_relaxed))
    {
        // A fade from b to a is half done: freeze what is audible now into b and fade from
        // there, so the output does not jump.
        freezeAudibleMixInto (slots[static_cast<size_t> (b)], slots[static_cast<size_t> (a)]);
        activeIndex = c;
        pendingIndex = a;
    }
    else
    {
        activeIndex = c;
        previousIndex = a;
        pendingIndex = b;
    }

    fadeFrom = &slots[static_cast<size_t> (previousIndex)];
    fadeTo = &slots[static_cast<size_t> (activeIndex)];
    fading.exchange (true);
    fadeCounter = 0;

    // Hands the new pending slot (never read by the audio thread from now on) to the writer.
    handOver.store (Idle, std::memory_order_release);
}

bool TransferTableSet::playsAlike (const TransferTable& a, const TransferTable& b) noexcept
{
    if (! a.readsLike (b) || a.slopeLow != b.slopeLow || a.slopeHigh != b.slopeHigh)
        return false;

    // A new render mostly moves whole stretches of the curve: a sparse pass finds such a
    // difference in a few steps, where the compare from the start would run up to it.
    constexpr size_t probeStride = 64;
    for (size_t k = 0; k < a.samples.size(); k += probeStride)
        if (a.samples[k] != b.samples[k])
            return false;

    // Equal bits are equal values, as no sample is NaN (a publish silences them and a freeze
    // mixes finite ones): the library's block compare settles a table sent again. Only a
    // difference between the probes, or zeros of opposite signs, take the compare by value.
    if (std::memcmp (a.samples.data(), b.samples.data(), sizeof (a.samples)) == 0)
        return true;
    return a.samples == b.samples;
}

void TransferTableSet::settle() noexcept
{
    // Ending the fade first lets the take below rotate even after a fade between unlike tables.
    fading.exchange (false);
    acquireLatestTable();
    fading.exchange (false);
    fadeCounter = 0;
}

void TransferTableSet::freezeAudibleMixInto (TransferTable& target, const TransferTable& fadedTo) const noexcept
{
    const double s = currentFadeWeight();
    const double r = 1.0 - s;

    for (size_t k = 0; k < static_cast<size_t> (TransferTable::tableSize); ++k)
        target.samples[k] = s * fadedTo.samples[k] + r * target.samples[k];

    target.slopeLow = s * fadedTo.slopeLow + r * target.slopeLow;
    target.slopeHigh = s * fadedTo.slopeHigh + r * target.slopeHigh;
    // Both tables read alike (a fade between unlike ones is never frozen), so the mix reads
    // as they do; the fade onwards reads the new table with its own settings.
    target.extrapolationMode = fadedTo.extrapolationMode;
    target.softClipEnabled = fadedTo.softClipEnabled;
}

void TransferTableSet::processBlock (double* const* channels, int numChannels, int numSamples) noexcept
{
    acquireLatestTable();

    if (channels == nullptr || numChannels <= 0)
        return;

    for (int n = 0; n < numSamples; ++n)
    {
        if (fading.load (std::memory_order_relaxed))
        {
            const double s = currentFadeWeight();
            for (int ch = 0; ch < numChannels; ++ch)
            {
                double& x = channels[ch][n];
                x = TransferTable::evaluateCrossfaded (*fadeFrom, *fadeTo, x, 1.0 - s, s);
            }
            advanceFade();
        }
        else
        {
            const TransferTable& table = activeTable();
            for (int ch = 0; ch < numChannels; ++ch)
            {
                double& x = channels[ch][n];
                x = table.evaluate (x);
            }
        }
    }
}

} // namespace dsp_core
