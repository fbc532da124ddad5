#pragma once

#include "dsp_core/TransferTableSet.h"
#include "dsp_core/audio_pipeline/AudioProcessingStage.h"
#include "dsp_core/audio_pipeline/DCBlockingFilter.h"
#include "dsp_core/audio_pipeline/HysteresisModel.h"
#include "dsp_core/audio_pipeline/LinearSmoother.h"

#include <array>
#include <atomic>

namespace dsp_core
{
class SeamlessTransferFunction;
}

namespace dsp_core::audio_pipeline
{

// The waveshaper: replaces every sample by the transfer function's value, or, with hysteresis
// on, runs a Jiles-Atherton model per channel (0 and 1) whose anhysteretic curve is the transfer
// function, times a make-up gain, the product bounded to +24 dB. Switching never clicks: the
// models are warmed up silently for 25 ms, then crossfaded in over 25 ms, and crossfaded out
// over 25 ms when switched off.
class HysteresisStage final : public AudioProcessingStage, public DCBlockingFilter::RestLevelSource
{
public:
    enum TransitionState : int { idle = 0, warmUp = 1, fadeIn = 2, fadeOut = 3 };

    static constexpr double transitionSeconds = 0.025;
    static constexpr double makeupRampSeconds = 0.01;

    explicit HysteresisStage (SeamlessTransferFunction& transferFunction);

    // The curve's value at silence, as the table now playing gives it.
    double outputForSilence() const noexcept override;

    // Settings the processor writes every block.
    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled, std::memory_order_relaxed); }
    bool isEnabled() const noexcept { return enabled.load (std::memory_order_relaxed); }
    void setReversibilityTarget (double target) noexcept;
    void setMakeupGainTarget (double gain) noexcept { makeupGain.setTargetValue (gain); }

    // The processor's prepare step with hysteresis on: restart the silent warm-up from rest.
    void startWarmUp() noexcept;

    // Runs the two channel models one after the other in the plain scalar form instead of the
    // vector kernel: the reference that tests and benchmarks compare the kernel with.
    void setUsesReferenceModels (bool shouldUseReference) noexcept { usesReferenceModels = shouldUseReference; }

    HysteresisModel& getModel (int channel) noexcept { return models[static_cast<size_t> (channel)]; }
    int getTransitionState() const noexcept { return transitionState; }
    int getTransitionCounter() const noexcept { return transitionCounter; }
    int getTransitionLength() const noexcept { return transitionLength; }
    bool getLastEnabled() const noexcept { return lastEnabled; }

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    // The table crossfade, the make-up gain's and the reversibility's ramps and a switching
    // transition under way carry over the oversampler's factor change; the models' magnetic
    // state, which belongs to the rate, settles in its warm-up.
    void holdState() override;
    void restoreHeldState() override;
    juce::String getName() const override { return "Hysteresis"; }

private:
    void clearModels() noexcept;
    void startTransitionsIfToggled (bool isOn) noexcept;
    void finishTransitionStep (bool isOn) noexcept;

    // Frames [start, start + length) of channels 0 and 1 by the current transition state;
    // `idle` means the steady path chosen by `isOn`.
    void processFrames (double* const* channels, int numChannels, int start, int length, bool isOn) noexcept;

    SeamlessTransferFunction* transferFunction;
    std::array<HysteresisModel, 2> models;
    std::atomic<bool> enabled { true };
    struct Transition
    {
        int state = idle;
        int counter = 0;
        int length = 480;
        bool lastEnabled = false;
    };

    LinearSmoother makeupGain { 1.0 }, heldMakeupGain { 1.0 };
    int transitionState = idle;
    int transitionCounter = 0;
    int transitionLength = 480;
    bool lastEnabled = false;
    Transition heldTransition;
    std::array<LinearSmoother, 2> heldReversibility;
    TransferTableSet::FadeProgress heldFade;
    bool usesReferenceModels = false;
};

} // namespace dsp_core::audio_pipeline
