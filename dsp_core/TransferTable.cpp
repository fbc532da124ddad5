/*
 * Resets the table to the identity curve and derives the end slopes from its outermost samples.
 * The slopes are stored, so updateEndSlopes() has to run again after the samples or the mode
 * change.
 */
#include "dsp_core/TransferTable.h"

#include <algorithm>

namespace dsp_core
{

namespace
{
    // A non-finite difference would make every point beyond the end non-finite; flat is safer.
    double boundedSlope (double difference) noexcept
    {
        // Tested before the clamp, which would let NaN through and turn infinity into the limit.
        if (! std::isfinite (difference))
            return 0.0;
        return std::clamp (difference, -TransferTable::endSlopeLimit, TransferTable::endSlopeLimit);
    }
} // namespace

void TransferTable::resetToIdentity() noexcept
{
    for (int k = 0; k < tableSize; ++k)
        samples[static_cast<size_t> (k)] = 2.0 * static_cast<double> (k) / static_cast<double> (lastIndex) - 1.0;

    extrapolationMode = static_cast<int> (ExtrapolationMode::Clamp);
    slopeLow = 0.0;
    slopeHigh = 0.0;
    softClipEnabled = false;
}

void TransferTable::updateEndSlopes() noexcept
{
    if (extrapolationMode == static_cast<int> (ExtrapolationMode::Linear))
    {
        // A difference per sample step, not per unit of x: the identity gives 2 / lastIndex.
        slopeLow = boundedSlope (samples[1] - samples[0]);
        slopeHigh = boundedSlope (samples[lastIndex] - samples[lastIndex - 1]);
    }
    else
    {
        slopeLow = 0.0;
        slopeHigh = 0.0;
    }
}

} // namespace dsp_core
