#pragma once

#include "dsp_core/audio_pipeline/AudioProcessingStage.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace dsp_core::audio_pipeline
{

// Runs the wrapped stage at 1x, 2x, 4x, 8x or 16x the host rate through JUCE's polyphase
// half-band IIR oversamplers, one per factor, all created and initialised in advance.
//
// A factor change never touches the running chain from another thread: `setFactorIndex` only
// records the request, and the audio thread applies it at the start of its next block. That
// block is a crossfade between the two factors, aligned by their latencies, so the level holds:
// - the chain's host-time state is held (`holdState`: modulators, smoothers, level followers,
//   blends, the DC filter), and the block runs once through the old factor, its output kept aside;
// - the inner chain is prepared again at the new rate, and the new factor's oversampler, cleared,
//   is run over the last few milliseconds of input (output dropped) so that its filters and the
//   chain's per-rate state have settled at the new rate by the time the block starts;
// - the held state is taken back, re-timed to the new rate (`restoreHeldState`), so that it
//   moves on over this block once, as in any other block, and the meter hears the block once;
// - the block runs through the new factor, and the output fades from the old factor's result to
//   the new one's.
// From the first sample of that block the output has the new factor's delay. Going to a longer
// delay the old result plays later (its last samples come from the output already delivered);
// going to a shorter one it plays earlier, which its own samples of the block allow for all but
// the last (delay difference) samples, so the fade ends before them. The latency a host reads
// changes with the request (the processor reports it first), so it belongs to that same block.
//
// Cost: the block of a change runs the chain once at each factor plus the warm-up; nothing is
// allocated on the audio thread, since `prepareToPlay` sizes every buffer and prepares the
// inner chain once for the largest factor.
class OversamplingWrapper final : public AudioProcessingStage
{
public:
    static constexpr int numFactors = 5;
    static constexpr int maxFactorIndex = numFactors - 1;
    static constexpr double switchFadeSeconds = 0.003;   // the longest crossfade, within one block
    static constexpr double warmUpSeconds = 0.004;       // input the new factor settles on

    OversamplingWrapper (std::unique_ptr<AudioProcessingStage> innerStage, int initialFactorIndex, int numChannels = 2);

    // Any thread. Index 0..4 for 1x..16x (clamped); applied by the next prepare, reset or
    // process (there through the crossfade above).
    void setFactorIndex (int index) noexcept;
    // The requested factor index: the one latency and name report.
    int getFactorIndex() const noexcept { return requestedFactorIndex.load (std::memory_order_acquire); }
    // The factor index the audio thread currently runs (audio thread, or while not processing).
    int getActiveFactorIndex() const noexcept { return factorIndex; }
    AudioProcessingStage* getInner() const noexcept { return inner.get(); }
    // The latency at factor `index` (clamped): what the output's delay will be once it runs.
    int getLatencySamplesFor (int index) const;

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override;
    int getLatencySamples() const override;

private:
    // The last `capacity` samples written, per channel, read back oldest first.
    class History
    {
    public:
        void prepare (int channels, int capacity);
        void clear() noexcept;
        void write (const double* const* data, int channels, int startSample, int numSamples) noexcept;
        // Sample `age` samples back from the newest (age 1 = newest); 0 beyond what was kept.
        double back (int channel, int age) const noexcept;
        int getCapacity() const noexcept { return capacity; }

    private:
        juce::AudioBuffer<double> samples;
        int capacity = 0;
        int writePosition = 0;
    };

    void createOversamplers (int channels);
    void prepareInner (int index);
    void processChunk (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels);
    void processPiece (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels);
    // The crossfading change to `index` over one piece of at most `blockSize` samples.
    void switchTo (int index, juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels);
    void warmUp (int channels);

    std::unique_ptr<AudioProcessingStage> inner;
    std::array<std::unique_ptr<juce::dsp::Oversampling<double>>, numFactors> oversamplers;
    std::array<int, numFactors> latencies {}; // whole samples per factor, fixed by the filter design
    int factorIndex = 0;
    std::atomic<int> requestedFactorIndex { 0 };
    double sampleRate = 44100.0;
    int blockSize = 512;
    int numChannels = 2;
    std::vector<double*> upsampledChannels;

    History inputHistory;  // for the warm-up
    History outputHistory; // what was delivered: the old factor's result when the delay grows
    juce::AudioBuffer<double> pieceInput, oldOutput, warmUpBuffer;
    int fadeLength = 1;
};

} // namespace dsp_core::audio_pipeline
