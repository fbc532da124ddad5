#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace dsp_core::audio_pipeline
{

// 1x to 16x oversampling through cascaded half-band polyphase allpass IIR stages, built exactly as
// juce::dsp::Oversampling<double> builds them for `filterHalfBandPolyphaseIIR` at maximum quality
// without integer latency: the same designs, state, denormal snapping at the end of each call and
// latency figure, so its output equals JUCE's to the bit.
//
// What differs is the schedule. JUCE runs each 2x step over the whole block, one channel after
// the other, so each pass waits on its sections' recurrences sample after sample. Here every
// step runs in one pass, each sample going through all of them before the next enters, so the
// steps' recurrences overlap, and two channels run at once in one SSE2 register of two doubles.
// Per lane and per step the operations and their order are JUCE's. A channel beyond a pair, or a
// build without SSE2, takes the scalar form.
class PolyphaseIirOversampler
{
public:
    static constexpr int maxFactorIndex = 4;

    // Message thread: designs the filters (allocates). `factorIndex` 0..4 for 1x..16x (clamped).
    PolyphaseIirOversampler (int numChannels, int factorIndex);
    ~PolyphaseIirOversampler();

    int getFactor() const noexcept { return 1 << static_cast<int> (stages.size()); }
    int getNumChannels() const noexcept { return numChannels; }
    // The delay of up- and downsampling together, in host samples (fractional).
    double getLatencyInSamples() const noexcept { return latency; }

    // Message thread: sizes the buffers for host blocks of up to `maximumBlockSize` and resets.
    void initProcessing (int maximumBlockSize);
    void reset() noexcept;

    // Audio thread. The upsampled block (the input's channels up to those prepared, `factor` times
    // its samples, up to the prepared block size), valid until the next call. At 1x it is the
    // input itself.
    juce::dsp::AudioBlock<double> processSamplesUp (const juce::dsp::AudioBlock<double>& input) noexcept;
    // Audio thread: the upsampled block, processed in place, back into `output` (the block given
    // to `processSamplesUp`).
    void processSamplesDown (juce::dsp::AudioBlock<double>& output) noexcept;

private:
    class HalfBandStage;

    // Runs `run` (lanes, the steps' views of their state) over the channels, two at a time where
    // it can, then snaps the direction's state as JUCE does at the end of each call.
    template <typename Run>
    void runCascades (bool up, int channels, const double* const* source, double* const* target, Run&& run) noexcept;

    int numChannels = 1;
    double latency = 0.0;
    std::vector<std::unique_ptr<HalfBandStage>> stages;
    bool designedSections = true; // every step has the section count JUCE's designs come to
    juce::AudioBuffer<double> upsampled;
    std::vector<const double*> inputChannels; // the block's channels, one per prepared channel
    std::vector<double*> outputChannels;
};

} // namespace dsp_core::audio_pipeline
