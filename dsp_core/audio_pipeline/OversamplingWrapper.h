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
// records the request, and the audio thread applies it while it processes. The factors differ
// in latency and in filter state, so the change is made in silence: the output fades out, the
// new factor's oversampler starts from cleared filters and the inner chain is prepared again at
// the new rate, the output stays silent while those filters settle, then fades in; 9 ms in all.
// The re-prepare allocates nothing because `prepareToPlay` has already prepared the inner chain
// once for the largest factor.
class OversamplingWrapper final : public AudioProcessingStage
{
public:
    static constexpr int numFactors = 5;
    static constexpr int maxFactorIndex = numFactors - 1;
    static constexpr double switchFadeSeconds = 0.004;   // each of the fade out and the fade in
    static constexpr double switchSettleSeconds = 0.001; // silence while the new filters settle

    OversamplingWrapper (std::unique_ptr<AudioProcessingStage> innerStage, int initialFactorIndex, int numChannels = 2);

    // Any thread. Index 0..4 for 1x..16x (clamped); applied by the next prepare, reset or
    // process (there through the fades above).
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
    void switchTo (int index);
    void processChunk (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels);
    // Advances the switch fade over the samples and applies it; `leaving` fades out.
    void applySwitchFade (juce::AudioBuffer<double>& buffer, int startSample, int numSamples, int channels, bool leaving) noexcept;

    std::unique_ptr<AudioProcessingStage> inner;
    std::array<std::unique_ptr<juce::dsp::Oversampling<double>>, numFactors> oversamplers;
    std::array<int, numFactors> latencies {}; // whole samples per factor, fixed by the filter design
    int factorIndex = 0;
    std::atomic<int> requestedFactorIndex { 0 };
    double sampleRate = 44100.0;
    int blockSize = 512;
    int numChannels = 2;
    std::vector<double*> upsampledChannels;

    // Output weight during a factor change: smoothstep of fadePosition / fadeLength, held at 0
    // for settleLeft samples after the switch. Host-rate samples.
    int fadeLength = 1;
    int settleLength = 0;
    int fadePosition = 1;
    int settleLeft = 0;
};

} // namespace dsp_core::audio_pipeline
