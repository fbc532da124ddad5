#include "dsp_core/audio_pipeline/ProcessorChain.h"

#include "dsp_core/audio_pipeline/AudioInputWriter.h"
#include "dsp_core/audio_pipeline/HysteresisPairKernel.h"

#include <array>

namespace dsp_core::audio_pipeline
{
namespace
{
// State that follows the signal, not the rate: an oversampling change carries it over per path
// instead of restarting from rest or from the other path's. The hysteresis models' magnetisation
// would take a cycle of the lowest frequency to find its loop again; the DC filter's memory holds
// the offset it removes, and a path taking the other's would play a step that decays at 5 Hz.
class CarriedSignalState final : public OversamplingWrapper::CarriedState
{
public:
    CarriedSignalState (HysteresisStage& hysteresisToCarry, DCBlockingFilter& dcBlockToCarry)
        : hysteresis (hysteresisToCarry), dcBlock (dcBlockToCarry)
    {
    }

    void keep (int slot) noexcept override
    {
        auto& into = kept[static_cast<size_t> (slot)];
        for (size_t c = 0; c < numChannels; ++c)
        {
            into[c].magnetisation = HysteresisPairKernel::magnetisationOf (hysteresis.getModel (static_cast<int> (c)));
            into[c].dcMemory = dcBlock.getMemory (static_cast<int> (c));
        }
    }

    void takeBack (int slot) noexcept override
    {
        const auto& from = kept[static_cast<size_t> (slot)];
        for (size_t c = 0; c < numChannels; ++c)
        {
            HysteresisPairKernel::restoreMagnetisation (hysteresis.getModel (static_cast<int> (c)), from[c].magnetisation);
            dcBlock.setMemory (static_cast<int> (c), from[c].dcMemory);
        }
    }

private:
    static constexpr size_t numChannels = 2; // the hysteresis stage's models

    struct Channel
    {
        HysteresisPairKernel::Magnetisation magnetisation {};
        double dcMemory = 0.0;
    };

    HysteresisStage& hysteresis;
    DCBlockingFilter& dcBlock;
    std::array<std::array<Channel, numChannels>, numSlots> kept {};
};
} // namespace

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
    chain.oversampling->setCarriedState (std::make_unique<CarriedSignalState> (*chain.hysteresis, *chain.dcBlock));
    chain.outputGain = builder.findGainStage (StageId::outputGain);
    chain.autoRestore = builder.find<AutoRestoreStage> (StageId::autoRestore);
    chain.registry = std::move (built.registry);
    chain.root = std::move (built.root);
    return chain;
}

} // namespace dsp_core::audio_pipeline
