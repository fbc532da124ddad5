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
// It starts in a steady state (after construction, a reset, or being switched on from fully off):
// that of the offset its source plays for silence when it has one, else that of the first sample
// it hears. A curve that maps silence to an offset gives silence from the first sample instead of
// a decaying step, a thump, through a filter that starts from rest; and a start in the middle of
// loud material does not take that material's first sample for an offset to remove.
//
// Switching it on or off blends between the filtered and the bypassed signal over 200 ms, so an
// offset glides in or out about as slowly as the filter itself would let it; over the table
// crossfade's 5 ms the offset would move in the band of a thump.
class DCBlockingFilter final : public AudioProcessingStage
{
public:
    // What the stage feeding the filter plays for silent input (audio thread).
    struct RestLevelSource
    {
        virtual ~RestLevelSource() = default;
        virtual double outputForSilence() const noexcept = 0;
    };

    explicit DCBlockingFilter (double cutoffHz = 5.0);

    // Audio thread (or while not processing); the blend starts at the next block.
    void setEnabled (bool shouldBeEnabled) noexcept { enabled = shouldBeEnabled; }
    bool isEnabled() const noexcept { return enabled; }
    double getCutoffHz() const noexcept { return cutoffHz; }
    // Set while building the chain; the source outlives the filter.
    void setRestLevelSource (const RestLevelSource* source) noexcept { restLevelSource = source; }

    static constexpr double switchGlideSeconds = 0.2;

    // Takes the new rate and keeps the filter state and a glide under way, so the oversampler can
    // change its rate mid-stream without the offset returning; `reset` primes the filter afresh.
    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    // The 5 Hz state remembers the input for tens of milliseconds; a glide under way carries over.
    void holdState() override;
    void restoreHeldState() override;
    // The filter memory of `channel` (0 beyond those prepared): it follows the signal, so an
    // oversampling change carries it per path, like the hysteresis models' magnetisation.
    double getMemory (int channel) const noexcept;
    // Ignored for a channel beyond those prepared; never allocates.
    void setMemory (int channel, double memory) noexcept;
    juce::String getName() const override { return "DCBlockingFilter"; }

private:
    // Grows only: shrinking and re-growing would allocate on the audio thread.
    void ensureStates (int count);
    // Each channel's state as a constant input at the rest level (else its first sample) would
    // have left it.
    void prime (const double* const* data, int channels) noexcept;
    void filter (double* const* data, int channels, int numSamples) noexcept;
    void blend (double* const* data, int channels, int numSamples) noexcept;

    bool enabled = true;
    bool primePending = true;
    const RestLevelSource* restLevelSource = nullptr;
    BypassBlend bypass { switchGlideSeconds, BypassBlend::Shape::smootherstep };
    double cutoffHz = 5.0;
    // One first-order section per channel in transposed direct form II, as juce::dsp::IIR::Filter
    // runs it (same arithmetic, same results), but two channels per pass: at 16x oversampling
    // the recurrence's latency is the cost, and two independent channels hide each other's.
    std::vector<double> states;
    std::vector<double> heldStates; // sized with `states`
    BypassBlend heldBypass { switchGlideSeconds, BypassBlend::Shape::smootherstep };
    bool heldPrimePending = true;
    juce::dsp::IIR::Coefficients<double>::Ptr coefficients;
    double sampleRate = 48000.0;
};

} // namespace dsp_core::audio_pipeline
