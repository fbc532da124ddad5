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
// records the request, and the audio thread applies it at the start of its next `process` by
// preparing the inner chain again at the new rate. That re-prepare allocates nothing because
// `prepareToPlay` has already prepared the inner chain once for the largest factor.
class OversamplingWrapper final : public AudioProcessingStage
{
public:
    static constexpr int numFactors = 5;
    static constexpr int maxFactorIndex = numFactors - 1;

    OversamplingWrapper (std::unique_ptr<AudioProcessingStage> innerStage, int initialFactorIndex, int numChannels = 2);

    // Any thread. Index 0..4 for 1x..16x (clamped); applied by the next prepare or process.
    void setFactorIndex (int index) noexcept;
    // The requested factor index: the one latency and name report.
    int getFactorIndex() const noexcept { return requestedFactorIndex.load (std::memory_order_acquire); }
    // The factor index the audio thread currently runs (audio thread, or while not processing).
    int getActiveFactorIndex() const noexcept { return factorIndex; }
    AudioProcessingStage* getInner() const noexcept { return inner.get(); }

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override;
    int getLatencySamples() const override;

private:
    void createOversamplers (int channels);
    void prepareInner (int index);
    void processChunk (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels);

    std::unique_ptr<AudioProcessingStage> inner;
    std::array<std::unique_ptr<juce::dsp::Oversampling<double>>, numFactors> oversamplers;
    std::array<int, numFactors> latencies {}; // whole samples per factor, fixed by the filter design
    int factorIndex = 0;
    std::atomic<int> requestedFactorIndex { 0 };
    double sampleRate = 44100.0;
    int blockSize = 512;
    int numChannels = 2;
    std::vector<double*> upsampledChannels;
};

} // namespace dsp_core::audio_pipeline
