#pragma once

#include "dsp_core/audio_pipeline/AudioProcessingStage.h"
#include "dsp_core/audio_pipeline/BypassBlend.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace dsp_core::audio_pipeline
{

// First-order high-pass (5 Hz by default) per channel that removes the DC offset an asymmetric
// transfer function or the hysteresis model's remanence leaves behind.
//
// Switching it on or off blends between the filtered and the bypassed signal over the table
// crossfade's 5 ms, so an offset fades in or out instead of appearing in one sample. While off
// the filter forgets its state: switched on again it starts from rest, not from old material.
class DCBlockingFilter final : public AudioProcessingStage
{
public:
    explicit DCBlockingFilter (double cutoffHz = 5.0);

    // Audio thread (or while not processing); the blend starts at the next block.
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }
    double getCutoffHz() const noexcept { return cutoffHz; }

    // Takes the new rate and keeps the filter state, so the oversampler can change its rate
    // mid-stream without the offset returning; `reset` clears the state.
    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    // The 5 Hz state remembers the input for tens of milliseconds.
    void holdState() override;
    void restoreHeldState() override;
    juce::String getName() const override { return "DCBlockingFilter"; }

private:
    // Grows only: shrinking and re-growing would allocate on the audio thread.
    void ensureStates (int count);
    void filter (double* const* data, int channels, int numSamples) noexcept;
    void blend (double* const* data, int channels, int numSamples) noexcept;

    bool enabled = true;
    BypassBlend bypass;
    double cutoffHz = 5.0;
    // One first-order section per channel in transposed direct form II, as juce::dsp::IIR::Filter
    // runs it (same arithmetic, same results), but two channels per pass: at 16x oversampling
    // the recurrence's latency is the cost, and two independent channels hide each other's.
    std::vector<double> states;
    std::vector<double> heldStates; // sized with `states`
    juce::dsp::IIR::Coefficients<double>::Ptr coefficients;
    double sampleRate = 48000.0;
};

} // namespace dsp_core::audio_pipeline
