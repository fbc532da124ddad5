#pragma once

#include "dsp_core/audio_pipeline/AudioProcessingStage.h"
#include "dsp_core/audio_pipeline/BypassBlend.h"

#include <array>

namespace dsp_core::audio_pipeline
{

// Lets a sample beyond full scale through at first and pulls it to +-1 as a per-channel ramp
// grows over the surge duration; back inside full scale the ramps fall at the same rate.
// Channels 0 and 1 only. Switched on or off (with the overflow mode) it blends in or out over
// the table crossfade's 5 ms, together with the table's own change.
class SurgeStage final : public AudioProcessingStage
{
public:
    // Audio thread (or while not processing); the blend starts at the next block.
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }
    void setDurationSeconds (double seconds) noexcept;
    double getDurationSeconds() const noexcept { return durationSeconds; }
    double getStep() const noexcept { return step; }

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    // The ramps (fractions of the duration) and a blend under way carry over the oversampler's
    // factor change.
    void holdState() override;
    void restoreHeldState() override;
    juce::String getName() const override { return "Surge"; }

private:
    void updateStep() noexcept;
    // The surge output for one sample, moving that channel's ramps on.
    double surge (double x, double& over, double& under) const noexcept;
    void blend (juce::AudioBuffer<double>& buffer) noexcept;

    std::array<double, 2> overRamp {};
    std::array<double, 2> underRamp {};
    bool enabled = false;
    BypassBlend bypass;
    std::array<double, 2> heldOverRamp {}, heldUnderRamp {};
    BypassBlend heldBypass;
    double sampleRate = 48000.0;
    double durationSeconds = 0.001;
    double step = 0.0;
};

} // namespace dsp_core::audio_pipeline
