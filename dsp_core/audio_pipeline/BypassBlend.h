#pragma once

#include "dsp_core/TransferTableSet.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::audio_pipeline
{

// The weight of a stage's own output against its input while the stage is switched on or off:
// a smoothstep over a fixed time (by default the table crossfade's 5 ms), so switching a stage
// sounds like a curve change rather than a click. Audio thread; one weight per sample frame.
class BypassBlend
{
public:
    enum class Shape
    {
        smoothstep,  // (3 - 2u) u^2, as the table crossfade
        smootherstep // 6u^5 - 15u^4 + 10u^3: no jump in the rate of change either, for slow glides
    };

    explicit BypassBlend (double seconds = TransferTableSet::fadeMilliseconds / 1000.0, Shape shape = Shape::smoothstep) noexcept
        : seconds (seconds), shape (shape)
    {
    }

    // The length follows the rate. Right after a prepare or a reset the stage takes its setting
    // at once (no fade): there is nothing playing yet to fade from.
    void prepare (double sampleRate) noexcept
    {
        length = lengthAt (sampleRate);
        reset();
    }
    void reset() noexcept { restarted = true; }

    // A new rate mid-stream (the oversampler changed its factor): a blend under way goes on from
    // where it was, at the new rate, instead of jumping to its end.
    void retime (double sampleRate) noexcept
    {
        const int newLength = lengthAt (sampleRate);
        position = static_cast<int> (std::lround (static_cast<double> (position) * newLength / length));
        length = newLength;
    }

    // At the start of each block, with the stage's setting for it.
    void startBlock (bool on) noexcept
    {
        if (restarted)
            position = on ? length : 0;
        restarted = false;
    }

    bool isSettled (bool on) const noexcept { return position == (on ? length : 0); }
    // The stage's output is not heard at all.
    bool isBypassed() const noexcept { return position == 0; }

    // Moves one sample towards `on` and returns the weight of the stage's output.
    double next (bool on) noexcept
    {
        position = on ? std::min (length, position + 1) : std::max (0, position - 1);
        const double u = static_cast<double> (position) / static_cast<double> (length);
        return shape == Shape::smoothstep ? TransferTableSet::smoothstep (u) : u * u * u * (u * (6.0 * u - 15.0) + 10.0);
    }

private:
    int lengthAt (double sampleRate) const noexcept
    {
        const double samples = sampleRate * seconds;
        return std::max (1, static_cast<int> (std::min (std::round (samples), 1.0e9)));
    }

    double seconds;
    Shape shape;
    int length = 1;
    int position = 0;
    bool restarted = true;
};

} // namespace dsp_core::audio_pipeline
