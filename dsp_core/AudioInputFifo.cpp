/*
 * Moves audio blocks through one ring per channel, all indexed by a single juce::AbstractFifo that
 * holds positions but no samples. prepare has to come first, since until then write has no ring to
 * copy into. write fills free space and readPeak empties it, each in up to two stretches because
 * the rings wrap.
 */
#include "dsp_core/AudioInputFifo.h"

#include <algorithm>
#include <cmath>

namespace dsp_core
{

// AbstractFifo keeps one slot free, so the minimum of 2 leaves room for one sample.
AudioInputFifo::AudioInputFifo (int capacitySamples)
    : capacity (std::max (2, capacitySamples)), fifo (capacity)
{
}

void AudioInputFifo::prepare (int channelCount)
{
    numChannels = std::max (0, channelCount);
    channels.assign (static_cast<size_t> (numChannels), std::vector<double> (static_cast<size_t> (capacity), 0.0));
    fifo.reset();
}

void AudioInputFifo::write (const juce::AudioBuffer<double>& buffer) noexcept
{
    const int m = std::min (fifo.getFreeSpace(), buffer.getNumSamples());
    if (m <= 0)
        return;

    // With capacity 8 and the write position at 6, five samples split into size1 = 2 at index 6
    // and size2 = 3 at index 0.
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (m, start1, size1, start2, size2);

    const int channelCount = std::min (numChannels, buffer.getNumChannels());
    for (int c = 0; c < channelCount; ++c)
    {
        const double* source = buffer.getReadPointer (c);
        double* ring = channels[static_cast<size_t> (c)].data();
        std::copy (source, source + size1, ring + start1);
        std::copy (source + size1, source + size1 + size2, ring + start2);
    }

    fifo.finishedWrite (size1 + size2); // publishes the samples after they are in place
}

double AudioInputFifo::readPeak() noexcept
{
    const int pending = fifo.getNumReady();
    if (pending <= 0)
        return 0.0;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (pending, start1, size1, start2, size2);

    // A NaN sample fails the comparison inside std::max and leaves the peak unchanged.
    double peak = 0.0;
    for (int c = 0; c < numChannels; ++c)
    {
        const double* ring = channels[static_cast<size_t> (c)].data();
        for (int i = 0; i < size1; ++i)
            peak = std::max (peak, std::abs (ring[start1 + i]));
        for (int i = 0; i < size2; ++i)
            peak = std::max (peak, std::abs (ring[start2 + i]));
    }

    fifo.finishedRead (size1 + size2);
    return peak;
}

void AudioInputFifo::clear() noexcept
{
    fifo.reset();
    for (auto& ring : channels)
        std::fill (ring.begin(), ring.end(), 0.0);
}

} // namespace dsp_core
