#pragma once

#include "dsp_core/AutoLevelState.h"
#include "dsp_core/audio_pipeline/AudioProcessingStage.h"
#include "dsp_core/audio_pipeline/LinearSmoother.h"

namespace dsp_core::audio_pipeline
{

// Before the waveshaper: follows the signal's peak envelope and scales it toward the target
// level, so the distortion sees a normalised level. Records each sample's gain in the shared
// state for the restore stage.
class AutoSquashStage final : public AudioProcessingStage
{
public:
    static constexpr double targetRampSeconds = 0.01;

    explicit AutoSquashStage (AutoLevelState& sharedState) : state (&sharedState) {}

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    // The follower, the enable ramp and the gain carry over the oversampler's factor change.
    void holdState() override;
    void restoreHeldState() override;
    juce::String getName() const override { return "AutoSquash"; }

private:
    struct HeldFollower
    {
        double envelope = 0.0, enableRamp = 0.0, smoothedGain = 1.0, sampleRate = 0.0;
        int holdCounter = 0;
        LinearSmoother target;
    };

    AutoLevelState* state;
    LinearSmoother targetSmoother;
    HeldFollower held;
};

// At the end of the chain: divides every sample by the gain the squash applied to it in the
// same block, so the output keeps the input's dynamics.
class AutoRestoreStage final : public AudioProcessingStage
{
public:
    explicit AutoRestoreStage (AutoLevelState& sharedState) : state (&sharedState) {}

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override {}
    juce::String getName() const override { return "AutoRestore"; }

private:
    AutoLevelState* state;
};

} // namespace dsp_core::audio_pipeline
