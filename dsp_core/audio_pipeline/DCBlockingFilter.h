#pragma once

#include "dsp_core/audio_pipeline/AudioProcessingStage.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace dsp_core::audio_pipeline
{

// First-order high-pass (5 Hz by default) per channel that removes the DC offset an asymmetric
// transfer function or the hysteresis model's remanence leaves behind.
class DCBlockingFilter final : public AudioProcessingStage
{
public:
    explicit DCBlockingFilter (double cutoffHz = 5.0);

    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }
    double getCutoffHz() const noexcept { return cutoffHz; }

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "DCBlockingFilter"; }

private:
    // Grows only: shrinking and re-growing would allocate on the audio thread.
    void ensureStates (int count);

    bool enabled = true;
    double cutoffHz = 5.0;
    // One first-order section per channel in transposed direct form II, as juce::dsp::IIR::Filter
    // runs it (same arithmetic, same results), but two channels per pass: at 16x oversampling
    // the recurrence's latency is the cost, and two independent channels hide each other's.
    std::vector<double> states;
    juce::dsp::IIR::Coefficients<double>::Ptr coefficients;
    double sampleRate = 48000.0;
};

} // namespace dsp_core::audio_pipeline
