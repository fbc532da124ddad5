#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace dsp_core
{

// Single-writer single-reader ring of samples from the audio thread to the editor's level
// meter. The writer drops what does not fit rather than overwrite unread samples; the reader
// consumes everything pending and keeps only its peak.
class AudioInputFifo
{
public:
    static constexpr int defaultCapacity = 48000;

    explicit AudioInputFifo (int capacitySamples = defaultCapacity);

    // Host prepare: that many rings of zeros, both positions at 0. Must not run while the
    // reader reads.
    void prepare (int channelCount);

    // Audio thread: copies as much of the block as fits; the rest is dropped.
    void write (const juce::AudioBuffer<double>& buffer) noexcept;

    // Reader thread: the largest magnitude among the pending samples, which are consumed;
    // 0.0 when none are pending.
    double readPeak() noexcept;

    // Both positions to 0, every ring zeroed. Only while neither side runs: it moves the reader's
    // position too.
    void clear() noexcept;

    int getCapacity() const noexcept { return capacity; }
    int getNumChannels() const noexcept { return numChannels; }
    int getNumPending() const noexcept { return fifo.getNumReady(); }

private:
    int capacity;
    juce::AbstractFifo fifo;
    int numChannels = 0;
    std::vector<std::vector<double>> channels;
};

} // namespace dsp_core
