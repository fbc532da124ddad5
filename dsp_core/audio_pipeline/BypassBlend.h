#pragma once

#include "dsp_core/TransferTableSet.h"

#include <algorithm>
#include <cmath>

namespace dsp_core::audio_pipeline
{

// The weight of a stage's own output against its input while the stage is switched on or off:
// a smoothstep over the table crossfade's 5 ms, so switching a stage sounds like a curve change
// rather than a click. Audio thread; one weight per sample frame.
class BypassBlend
{
public:
    // The length follows the rate. Right after a prepare or a reset the stage takes its setting
    // at once (no fade): there is nothing playing yet to fade from.
    void prepare (double sampleRate) noexcept
    {
        const double samples = sampleRate * TransferTableSet::fadeMilliseconds / 1000.0;
        length = std::max (1, static_cast<int> (std::min (std::round (samples), 1.0e9)));
        reset();
    }
    void reset() noexcept { restarted = true; }

    // At the start of each block, with the stage's setting for it.
    void startBlock (bool on) noexcept
    {
        if (restarted)
            position = on ? length : 0;
        restarted = false;
    }

    bool isSettled (bool on) const noexcept { return position == (on ? length : 0); }

    // Moves one sample towards `on` and returns the weight of the stage's output.
    double next (bool on) noexcept
    {
        position = on ? std::min (length, position + 1) : std::max (0, position - 1);
        return TransferTableSet::smoothstep (static_cast<double> (position) / static_cast<double> (length));
    }

private:
    int length = 1;
    int position = 0;
    bool restarted = true;
};

} // namespace dsp_core::audio_pipeline
