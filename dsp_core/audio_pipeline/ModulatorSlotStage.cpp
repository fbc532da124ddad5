/*
 * Hands each block to either the envelope follower or the LFO, which share one output, while
 * preparing and resetting both.
 */
#include "dsp_core/audio_pipeline/ModulatorSlotStage.h"

namespace dsp_core::audio_pipeline
{

ModulatorSlotStage::ModulatorSlotStage (ModulatorOutput* outputTarget)
    : output (outputTarget), envelope (outputTarget), lfo (outputTarget)
{
}

void ModulatorSlotStage::prepareToPlay (double sampleRate, int maximumBlockSize, int numChannels)
{
    // Both are prepared whatever the type, since it can change between blocks without another
    // prepare.
    envelope.prepareToPlay (sampleRate, maximumBlockSize, numChannels);
    lfo.prepareToPlay (sampleRate, maximumBlockSize, numChannels);
}

void ModulatorSlotStage::process (juce::AudioBuffer<double>& buffer)
{
    // Read once per block, so exactly one source runs.
    if (getType() == envelopeType)
        envelope.process (buffer);
    else
        lfo.process (buffer);
}

void ModulatorSlotStage::reset()
{
    envelope.reset();
    lfo.reset();
    if (output != nullptr)
        output->store (0.0, std::memory_order_relaxed);
}

} // namespace dsp_core::audio_pipeline
