/*
 * Stages go into a chain this builder owns, while a name-keyed registry and the returned pointers
 * refer to them without owning. build() moves the chain out, so adding must come before it;
 * lookups still work afterwards, but only while the returned root lives.
 */
#include "dsp_core/audio_pipeline/PipelineBuilder.h"

namespace dsp_core::audio_pipeline
{

PipelineBuilder::PipelineBuilder()
    : chain (std::make_unique<AudioPipeline>())
{
}

AudioProcessingStage* PipelineBuilder::add (std::unique_ptr<AudioProcessingStage> stage, StageId id)
{
    // build() leaves chain null, so a late add returns null and the stage passed in is destroyed.
    if (stage == nullptr || chain == nullptr)
        return nullptr;

    // Taken before the move, which empties stage.
    auto* raw = stage.get();
    chain->addStageById (std::move (stage), id);
    registerStage (id, raw);
    return raw;
}

GainStage* PipelineBuilder::addGain (StageId id)
{
    // The cast needs no check: add returns either the object made here or null.
    return static_cast<GainStage*> (add (std::make_unique<GainStage>(), id));
}

ModulatorSlotStage* PipelineBuilder::addModulatorSlot (StageId id, ModulatorOutput* output)
{
    return static_cast<ModulatorSlotStage*> (add (std::make_unique<ModulatorSlotStage> (output), id));
}

void PipelineBuilder::registerStage (StageId id, AudioProcessingStage* stage)
{
    registry[stageIdToName (id)] = stage;
}

AudioProcessingStage* PipelineBuilder::findStage (StageId id) const
{
    const auto found = registry.find (stageIdToName (id));
    return found == registry.end() ? nullptr : found->second;
}

GainStage* PipelineBuilder::findGainStage (StageId id) const
{
    return find<GainStage> (id);
}

ModulatorSlotStage* PipelineBuilder::findModulatorSlotStage (StageId id) const
{
    return find<ModulatorSlotStage> (id);
}

PipelineBuilder::BuildResult PipelineBuilder::build()
{
    // Without this, a second call would wrap a null root and overwrite the wrapper pointers.
    if (built)
        return { registry, nullptr };
    built = true;

    std::unique_ptr<AudioProcessingStage> root = std::move (chain);
    if (wrapDryWet)
    {
        auto dryWet = std::make_unique<DryWetMixStage> (std::move (root));
        dryWetStage = dryWet.get();
        root = std::move (dryWet);
    }

    // Wrapped last, so with both options on the order is oversampler, dry/wet mix, chain.
    if (wrapOversampling)
    {
        auto oversampling = std::make_unique<OversamplingWrapper> (std::move (root), oversamplingIndex);
        oversamplingStage = oversampling.get();
        root = std::move (oversampling);
    }

    return { registry, std::move (root) };
}

} // namespace dsp_core::audio_pipeline
