#pragma once

#include "dsp_core/audio_pipeline/AudioProcessingStage.h"
#include "dsp_core/audio_pipeline/LinearSmoother.h"

#include <memory>

namespace dsp_core::audio_pipeline
{

// Mixes the wrapped stage's output with its own input. Dry and processed stay aligned because
// the chain it wraps reports no latency.
class DryWetMixStage final : public AudioProcessingStage
{
public:
    static constexpr int maxChannels = 8;
    static constexpr double rampSeconds = 0.01;

    explicit DryWetMixStage (std::unique_ptr<AudioProcessingStage> innerStage);

    // 1.0 = fully processed; the processor clamps to [0, 1].
    void setMix (double target) noexcept { mix.setTargetValue (target); }
    double getTargetMix() const noexcept { return mix.getTargetValue(); }
    double getCurrentMix() const noexcept { return mix.getCurrentValue(); }
    AudioProcessingStage* getInner() const noexcept { return inner.get(); }

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    void holdState() override;
    void restoreHeldState() override;
    juce::String getName() const override;
    int getLatencySamples() const override;

private:
    static constexpr int rampChunk = 64; // frames of ramp weights taken at once, on the stack

    std::unique_ptr<AudioProcessingStage> inner;
    juce::AudioBuffer<double> dryBuffer;
    LinearSmoother mix { 1.0 }, heldMix { 1.0 };
};

} // namespace dsp_core::audio_pipeline
