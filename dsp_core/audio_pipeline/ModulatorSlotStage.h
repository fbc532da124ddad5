#pragma once

#include "dsp_core/audio_pipeline/EnvelopeFollowerStage.h"
#include "dsp_core/audio_pipeline/LfoStage.h"

#include <atomic>

namespace dsp_core::audio_pipeline
{

// One modulator slot: an envelope follower and an LFO writing the same processor-owned value;
// `type` selects which one runs (0 envelope follower, anything else LFO). The other keeps its
// state. Neither changes the audio.
class ModulatorSlotStage final : public AudioProcessingStage
{
public:
    enum Type : int { envelopeType = 0, lfoType = 1 };

    explicit ModulatorSlotStage (ModulatorOutput* outputTarget);

    EnvelopeFollowerStage& getEnvelope() noexcept { return envelope; }
    LfoStage& getLfo() noexcept { return lfo; }
    void setType (int newType) noexcept { type.store (newType, std::memory_order_relaxed); }
    int getType() const noexcept { return type.load (std::memory_order_relaxed); }
    ModulatorOutput* getOutput() const noexcept { return output; }
    // Whether the selected source is off: it then writes 0 and its state stands still.
    bool isIdle() const noexcept
    {
        return getType() == envelopeType ? ! envelope.active : (! lfo.active || lfo.shape == LfoStage::off);
    }

    void prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels) override;
    void process (juce::AudioBuffer<double>& buffer) override;
    void reset() override;
    void holdState() override
    {
        envelope.holdState();
        lfo.holdState();
    }
    void restoreHeldState() override
    {
        envelope.restoreHeldState();
        lfo.restoreHeldState();
    }
    juce::String getName() const override { return "ModulatorSlot"; }

private:
    ModulatorOutput* output;
    EnvelopeFollowerStage envelope;
    LfoStage lfo;
    std::atomic<int> type { envelopeType };
};

} // namespace dsp_core::audio_pipeline
