#pragma once

#include "dsp_core/audio_pipeline/AudioProcessingStage.h"
#include "dsp_core/audio_pipeline/ModulatorOutput.h"

#include <cstdint>

namespace dsp_core::audio_pipeline
{

// A low-frequency oscillator producing one control value per block in [0, 1], free-running in
// Hz or locked to the host's tempo and position. Reads nothing of the audio but its length.
class LfoStage final : public AudioProcessingStage
{
public:
    enum Shape : int { off = 0, sine = 1, triangle = 2, saw = 3, square = 4, random = 5 };
    enum SyncMode : int { freeRate = 0, tempoSynced = 1 };
    enum Flavour : int { straight = 0, triplet = 1, dotted = 2 };

    static constexpr std::uint32_t defaultSeed = 0xa5f37b12u;

    explicit LfoStage (ModulatorOutput* outputTarget) : output (outputTarget) {}

    // Settings the processor writes every block.
    bool active = false;
    int shape = sine;
    int syncMode = freeRate;
    double rateHz = 1.0;
    int division = 2;          // 0 "1/16" .. 6 "4 Bar"
    int flavour = straight;
    double phaseOffset = 0.0;  // in cycles
    std::uint32_t seed = defaultSeed;
    double bpm = 120.0;
    double ppqPosition = 0.0;
    bool playing = false;

    // Cycle length in quarter notes for a division index and flavour.
    static double cycleBeats (int division, int flavour) noexcept;
    // The shape's value at phase p in [0, 1).
    double valueAt (double p) const noexcept;

    double getPhase() const noexcept { return phase; }
    double getSampleRate() const noexcept { return sampleRate; }

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    // The phase, in cycles, carries over the oversampler's factor change.
    void holdState() override { heldPhase = phase; }
    void restoreHeldState() override { phase = heldPhase; }
    juce::String getName() const override { return "Lfo"; }

private:
    void advanceFreeRunning (double increment, int numSamples) noexcept;
    void writeOutput (double value) noexcept
    {
        if (output != nullptr)
            output->store (value, std::memory_order_relaxed);
    }

    ModulatorOutput* output;
    double sampleRate = 48000.0;
    double phase = 0.0;
    double heldPhase = 0.0;
};

} // namespace dsp_core::audio_pipeline
