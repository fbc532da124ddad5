#pragma once

#include "dsp_core/audio_pipeline/AutoLevelStages.h"
#include "dsp_core/audio_pipeline/DCBlockingFilter.h"
#include "dsp_core/audio_pipeline/HysteresisStage.h"
#include "dsp_core/audio_pipeline/PipelineBuilder.h"
#include "dsp_core/audio_pipeline/SurgeStage.h"

namespace dsp_core
{
class AudioInputFifo;
struct AutoLevelState;
class SeamlessTransferFunction;
}

namespace dsp_core::audio_pipeline
{

// What the processor's chain is built over: all owned by the processor.
struct ProcessorChainSources
{
    SeamlessTransferFunction& transferFunction;
    AutoLevelState& autoLevel;
    AudioInputFifo& inputFifo;
    ModulatorOutput* modulator1Output;
    ModulatorOutput* modulator2Output;
};

// The processor's chain with typed pointers to every stage whose settings it writes per block.
// The pointers stay valid as long as `root` lives.
struct ProcessorChain
{
    std::unique_ptr<AudioProcessingStage> root; // oversampler around dry/wet around the chain
    PipelineBuilder::Registry registry;
    OversamplingWrapper* oversampling = nullptr;
    DryWetMixStage* dryWet = nullptr;
    GainStage* inputGain = nullptr;
    ModulatorSlotStage* modulator1 = nullptr;
    ModulatorSlotStage* modulator2 = nullptr;
    AutoSquashStage* autoSquash = nullptr;
    SurgeStage* surge = nullptr;
    HysteresisStage* hysteresis = nullptr;
    DCBlockingFilter* dcBlock = nullptr;
    GainStage* outputGain = nullptr;
    AutoRestoreStage* autoRestore = nullptr;
};

// Input gain, modulator slots 1 and 2, auto squash, meter writer, surge, hysteresis, DC block,
// output gain, auto restore; wrapped in the dry/wet mix and the oversampler at factor index 0.
ProcessorChain buildProcessorChain (const ProcessorChainSources& sources);

} // namespace dsp_core::audio_pipeline
