#pragma once

#include "dsp_core/audio_pipeline/AudioProcessingStage.h"

#include <juce_dsp/juce_dsp.h>

namespace dsp_core::audio_pipeline
{

// Linear gain with a 10 ms linear ramp. The processor sets the target every block; until then
// the gain is 0.
class GainStage final : public AudioProcessingStage
{
public:
    static constexpr double rampSeconds = 0.01;

    void setGainLinear (double target) noexcept { gain.setGainLinear (target); }
    double getTargetGain() const noexcept { return gain.getGainLinear(); }

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    juce::String getName() const override { return "Gain"; }

private:
    juce::dsp::Gain<double> gain;
    int numChannels = 2;
    bool prepared = false;
};

} // namespace dsp_core::audio_pipeline
