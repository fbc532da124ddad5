#pragma once

#include "dsp_core/audio_pipeline/AudioProcessingStage.h"
#include "dsp_core/audio_pipeline/LinearSmoother.h"

namespace dsp_core::audio_pipeline
{

// Linear gain with a 10 ms linear ramp. The processor sets the target every block; until then
// the gain is 0.
class GainStage final : public AudioProcessingStage
{
public:
    static constexpr double rampSeconds = 0.01;

    void setGainLinear (double target) noexcept { gain.setTargetValue (target); }
    double getTargetGain() const noexcept { return gain.getTargetValue(); }
    double getCurrentGain() const noexcept { return gain.getCurrentValue(); }

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    // A ramp under way goes on over the oversampler's factor change.
    void holdState() override { heldGain = gain; }
    void restoreHeldState() override { gain.resumeFrom (heldGain); }
    juce::String getName() const override { return "Gain"; }

private:
    static constexpr int rampChunk = 64; // frames of ramp gains taken at once, on the stack

    LinearSmoother gain, heldGain;
    int numChannels = 2;
    bool prepared = false;
};

} // namespace dsp_core::audio_pipeline
