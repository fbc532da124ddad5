#pragma once

#include "dsp_core/audio_pipeline/AudioProcessingStage.h"
#include "dsp_core/audio_pipeline/FirstOrderHighPass.h"
#include "dsp_core/audio_pipeline/ModulatorOutput.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace dsp_core::audio_pipeline
{

// Turns the RMS level of its input (or of a sidechain buffer) into one control value per block
// in [0, 1]: a dB-domain follower with attack and a release that runs faster the deeper the
// level drops. Reads the audio, never changes it.
class EnvelopeFollowerStage final : public AudioProcessingStage
{
public:
    static constexpr double floorDb = -120.0;
    static constexpr double meanSquareSeconds = 0.015;

    explicit EnvelopeFollowerStage (ModulatorOutput* outputTarget) : output (outputTarget) {}

    // Settings the processor writes every block.
    bool active = false;
    double gain = 1.0;                 // linear sensitivity applied to the RMS level
    bool highPassEnabled = false;
    double highPassHz = 100.0;
    const juce::AudioBuffer<double>* sidechain = nullptr; // when set, detected instead of the buffer
    double attackSeconds = 0.005;
    double releaseSeconds = 0.15;

    void computeCoefficients() noexcept;
    // Set a time and recompute its coefficient alone (the others depend on neither).
    void setAttackSeconds (double seconds) noexcept;
    void setReleaseSeconds (double seconds) noexcept;
    // Rewrites the shared detector high-pass in place for `highPassHz` at the current rate.
    void updateHighPass() noexcept;

    double getLevelDb() const noexcept { return levelDb; }
    double getMeanSquare() const noexcept { return meanSquare; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getAttackCoeff() const noexcept { return attackCoeff; }
    double getReleaseCoeff() const noexcept { return releaseCoeff; }

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    // The level carries over the oversampler's factor change; the detector filters settle anew.
    void holdState() override
    {
        heldLevelDb = levelDb;
        heldMeanSquare = meanSquare;
    }
    void restoreHeldState() override
    {
        levelDb = heldLevelDb;
        meanSquare = heldMeanSquare;
    }
    juce::String getName() const override { return "EnvelopeFollower"; }

private:
    // Follower steps are taken this many at a time, through a buffer on the stack.
    static constexpr int stepsPerRun = 256;

    void ensureFilters (int count);
    // For `count` follower steps from step `firstStep` (each detector sample held for
    // `stepsPerSample` steps): the detector's level at each step, the root of its mean square
    // (of the sum over channels of the squared, high-passed when enabled, samples) times the
    // sensitivity, capped at 1. Advances the filters and the mean square.
    void detectLevels (const double* const* data, int channels, int firstStep, int count, int stepsPerSample,
                       double* levels) noexcept;
    // Takes `count` follower steps over the levels, which it overwrites.
    void follow (double* levels, int count) noexcept;
    void writeOutput (double value) noexcept
    {
        if (output != nullptr)
            output->store (value, std::memory_order_relaxed);
    }

    ModulatorOutput* output;
    double sampleRate = 48000.0;
    double attackCoeff = 0.0;
    double releaseCoeff = 0.0;
    double meanSquareCoeff = 0.0;
    double levelDb = floorDb;
    double meanSquare = 0.0;
    double heldLevelDb = floorDb;
    double heldMeanSquare = 0.0;
    std::vector<FirstOrderSection> filters; // one per detector channel, sharing highPassCoefficients
    juce::dsp::IIR::Coefficients<double>::Ptr highPassCoefficients;
};

} // namespace dsp_core::audio_pipeline
