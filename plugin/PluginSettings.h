#pragma once

#include "dsp_core/TransferTable.h"

#include <atomic>
#include <optional>

// What the transfer function does with input beyond [-1, 1]. The numbers are stored in the
// plug-in state and presets.
enum class OverflowMode : int
{
    Hard = 0,
    Soft = 1,
    Linear = 2,
    Mirror = 3,
    Surge = 4
};

// What one overflow mode sets in the lane mixer's table settings and in the chain.
struct OverflowBehaviour
{
    dsp_core::ExtrapolationMode extrapolation;
    bool softClip;
    bool surge;
};

constexpr OverflowBehaviour behaviourOf (OverflowMode mode) noexcept
{
    using dsp_core::ExtrapolationMode;
    switch (mode)
    {
        case OverflowMode::Soft:   return { ExtrapolationMode::Clamp, true, false };
        case OverflowMode::Linear: return { ExtrapolationMode::Linear, false, false };
        case OverflowMode::Mirror: return { ExtrapolationMode::Mirror, false, false };
        case OverflowMode::Surge:  return { ExtrapolationMode::Linear, false, true };
        case OverflowMode::Hard:
        default:                   return { ExtrapolationMode::Clamp, false, false };
    }
}

// A value the message thread writes and the audio thread reads once per block. Reads and writes
// are relaxed atomics, so the record can be used like plain data (assigned, compared, copied)
// without a data race between the two threads.
template <typename T>
class SharedSetting
{
public:
    constexpr SharedSetting (T initial = {}) noexcept : value (initial) {}
    SharedSetting (const SharedSetting& other) noexcept : value (other.get()) {}
    SharedSetting& operator= (const SharedSetting& other) noexcept { set (other.get()); return *this; }
    SharedSetting& operator= (T newValue) noexcept { set (newValue); return *this; }

    T get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (T newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }
    operator T() const noexcept { return get(); }

private:
    std::atomic<T> value;
};

// Plug-in wide switches that are not host parameters. The field names are also the keys of the
// settings' state tree.
struct PluginSettings
{
    static constexpr int maxOversamplingIndex = 4;

    SharedSetting<int> oversampling { 0 };                        // factor 1 << index: 1x .. 16x
    SharedSetting<bool> dcBlocking { true };
    SharedSetting<OverflowMode> overflowMode { OverflowMode::Hard };
    SharedSetting<bool> gainLink { false };                       // output gain offset by input gain's moves
    // Normalised input gain when the link was switched on: with the link on, the output plays
    // clamp (output + reference - input) (see GainLink). Set before the link is switched on.
    SharedSetting<float> gainLinkReference { 0.5f };
    SharedSetting<bool> hysteresis { false };                     // shaper runs the magnetic model
    SharedSetting<bool> autoNormalize { false };                  // squash before, restore after

    // The link with its reference, so that a reader that sees the link on sees the reference that
    // came with it (the audio thread reads both at every grid point).
    void switchGainLink (bool on, float reference) noexcept
    {
        gainLinkReference = reference;
        std::atomic_thread_fence (std::memory_order_release);
        gainLink = on;
    }
    // The reference while the link is on; none while it is off.
    std::optional<float> gainLinkReferenceInForce() const noexcept
    {
        if (! gainLink.get())
            return std::nullopt;
        std::atomic_thread_fence (std::memory_order_acquire);
        return gainLinkReference.get();
    }
};
