#include "dsp_core/audio_pipeline/ProcessorChain.h"

#include "dsp_core/audio_pipeline/AudioInputWriter.h"

namespace dsp_core::audio_pipeline
{

ProcessorChain buildProcessorChain (const ProcessorChainSources& sources)
{
    PipelineBuilder builder;
    builder.setWrapDryWet (true);
    builder.setWrapOversampling (true);
    builder.setOversamplingIndex (0);

    builder.addGain (StageId::inputGain);
    builder.addModulatorSlot (StageId::modulator1, sources.modulator1Output);
    builder.addModulatorSlot (StageId::modulator2, sources.modulator2Output);
    builder.add (std::make_unique<AutoSquashStage> (sources.autoLevel), StageId::autoSquash);
    builder.add (std::make_unique<AudioInputWriter> (sources.inputFifo), StageId::audioInputWriter);
    builder.add (std::make_unique<SurgeStage>(), StageId::surge);
    builder.add (std::make_unique<HysteresisStage> (sources.transferFunction), StageId::hysteresis);
    builder.add (std::make_unique<DCBlockingFilter> (5.0), StageId::dcBlock);
    builder.addGain (StageId::outputGain);
    builder.add (std::make_unique<AutoRestoreStage> (sources.autoLevel), StageId::autoRestore);

    auto built = builder.build();

    ProcessorChain chain;
    chain.oversampling = builder.getOversamplingStage();
    chain.dryWet = builder.getDryWetStage();
    chain.inputGain = builder.findGainStage (StageId::inputGain);
    chain.modulator1 = builder.findModulatorSlotStage (StageId::modulator1);
    chain.modulator2 = builder.findModulatorSlotStage (StageId::modulator2);
    chain.autoSquash = builder.find<AutoSquashStage> (StageId::autoSquash);
    chain.surge = builder.find<SurgeStage> (StageId::surge);
    chain.hysteresis = builder.find<HysteresisStage> (StageId::hysteresis);
    chain.dcBlock = builder.find<DCBlockingFilter> (StageId::dcBlock);
    chain.dcBlock->setRestLevelSource (chain.hysteresis);
    chain.outputGain = builder.findGainStage (StageId::outputGain);
    chain.autoRestore = builder.find<AutoRestoreStage> (StageId::autoRestore);
    chain.registry = std::move (built.registry);
    chain.root = std::move (built.root);
    return chain;
}

} // namespace dsp_core::audio_pipeline
