#pragma once

#include "dsp_core/audio_pipeline/AudioPipeline.h"
#include "dsp_core/audio_pipeline/DryWetMixStage.h"
#include "dsp_core/audio_pipeline/GainStage.h"
#include "dsp_core/audio_pipeline/ModulatorSlotStage.h"
#include "dsp_core/audio_pipeline/OversamplingWrapper.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace dsp_core::audio_pipeline
{

// Assembles a chain of stages, registers each under its id's registry name so the owner can
// find it again with its concrete type, and wraps the finished chain in the dry/wet mix and the
// oversampler when asked.
class PipelineBuilder
{
public:
    using Registry = std::unordered_map<std::string, AudioProcessingStage*>;

    struct BuildResult
    {
        Registry registry;                         // valid as long as `root` lives
        std::unique_ptr<AudioProcessingStage> root;
    };

    PipelineBuilder();

    void setWrapDryWet (bool shouldWrap) noexcept { wrapDryWet = shouldWrap; }
    void setWrapOversampling (bool shouldWrap) noexcept { wrapOversampling = shouldWrap; }
    void setOversamplingIndex (int index) noexcept { oversamplingIndex = index; }

    GainStage* addGain (StageId id);
    ModulatorSlotStage* addModulatorSlot (StageId id, ModulatorOutput* output);
    AudioProcessingStage* add (std::unique_ptr<AudioProcessingStage> stage, StageId id);

    // Registers a stage under the id's name, replacing an earlier entry.
    void registerStage (StageId id, AudioProcessingStage* stage);

    AudioProcessingStage* findStage (StageId id) const;
    GainStage* findGainStage (StageId id) const;
    ModulatorSlotStage* findModulatorSlotStage (StageId id) const;

    // Typed lookup by registry name: null when unregistered or of another class.
    template <typename Stage>
    Stage* find (StageId id) const
    {
        return dynamic_cast<Stage*> (findStage (id));
    }

    // Hands the chain (wrapped as configured) over; the builder is spent afterwards and a second
    // call returns no root.
    BuildResult build();

    DryWetMixStage* getDryWetStage() const noexcept { return dryWetStage; }
    OversamplingWrapper* getOversamplingStage() const noexcept { return oversamplingStage; }
    bool isBuilt() const noexcept { return built; }

private:
    std::unique_ptr<AudioPipeline> chain;
    Registry registry;
    DryWetMixStage* dryWetStage = nullptr;
    OversamplingWrapper* oversamplingStage = nullptr;
    bool wrapDryWet = false;
    bool wrapOversampling = false;
    int oversamplingIndex = 0;
    bool built = false;
};

} // namespace dsp_core::audio_pipeline
