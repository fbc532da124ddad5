/*
 * Checks how processing stages are named, owned, chained and wrapped, from a bare AudioPipeline up
 * to the complete processor chain. PipelineBuilder collects stages under a StageId, and build
 * hands over a root together with a registry keyed by the stage names. Depending on two flags,
 * that root is the pipeline itself or an oversampler around a dry/wet mixer around the pipeline.
 * Ownership moves with unique_ptr, so the tests keep raw pointers to recognise stages after they
 * have been handed over.
 */
#include "dsp_core/AudioInputFifo.h"
#include "dsp_core/AutoLevelState.h"
#include "dsp_core/SeamlessTransferFunction.h"
#include "dsp_core/audio_pipeline/AudioPipeline.h"
#include "dsp_core/audio_pipeline/PipelineBuilder.h"
#include "dsp_core/audio_pipeline/ProcessorChain.h"

#include "PipelineTestHelpers.h"

#include <gtest/gtest.h>

using namespace dsp_core::audio_pipeline;
using pipeline_test::ScaleStage;

TEST (StageIdTest, NamesMatchTheRegistryTable)
{
    // The numbers are the enum's values and the names are the registry keys, so reordering the
    // enum or renaming an entry breaks lookups by name. Values outside the table, negative ones
    // included, give "unknown".
    const std::vector<std::pair<int, std::string>> cases {
        { 0, "inputGain" }, { 1, "audioInputWriter" }, { 2, "softClip" }, { 3, "waveshaper" },
        { 4, "oversampling" }, { 5, "dcBlock" }, { 6, "outputGain" }, { 7, "dryWetMix" },
        { 8, "hysteresis" }, { 9, "surge" }, { 10, "autoSquash" }, { 11, "autoRestore" },
        { 12, "envelopeFollower" }, { 13, "modulator1" }, { 14, "modulator2" },
        { 15, "unknown" }, { -1, "unknown" }, { 1000, "unknown" }
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ (stageIdToName (static_cast<StageId> (id)), name) << "id " << id;
}

TEST (AudioPipelineTest, EmptyPipelinePassesAudioThrough)
{
    AudioPipeline pipeline;
    pipeline.prepareToPlay (48000.0, 64, 2);
    auto buffer = pipeline_test::makeNoise (2, 64, 0.5);
    const auto original = buffer;
    pipeline.process (buffer);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (buffer.getSample (c, i), original.getSample (c, i));
    EXPECT_EQ (pipeline.getLatencySamples(), 0);
    EXPECT_EQ (pipeline.getName(), "Pipeline[]");
}

TEST (AudioPipelineTest, UnnamedStagesAreNumberedAndDuplicateNamesFindTheNewest)
{
    AudioPipeline pipeline;
    // The arguments are factor, latency and name. Different values for each stage make the sums
    // and products below show which stages took part.
    auto first = std::make_unique<ScaleStage> (2.0, 3, "A");
    auto second = std::make_unique<ScaleStage> (3.0, 4, "B");
    auto third = std::make_unique<ScaleStage> (5.0, 5, "C");
    // Taken before the moves below, which leave the unique_ptrs empty; the pipeline owns the
    // stages from then on.
    auto* firstRaw = first.get();
    auto* secondRaw = second.get();
    auto* thirdRaw = third.get();

    pipeline.addStage (std::move (first), "");
    pipeline.addStage (std::move (second), "");
    pipeline.addStage (std::move (third), "stage_0"); // takes over the name of the first

    EXPECT_EQ (pipeline.findStage ("stage_0"), thirdRaw);
    EXPECT_EQ (pipeline.findStage ("stage_1"), secondRaw);
    EXPECT_EQ (pipeline.findStage ("missing"), nullptr);
    EXPECT_EQ (pipeline.getName(), "Pipeline[A -> B -> C]");
    // 3 + 4 + 5: the first stage still counts although its name now finds the third.
    EXPECT_EQ (pipeline.getLatencySamples(), 12);

    pipeline.prepareToPlay (96000.0, 128, 1);
    EXPECT_EQ (firstRaw->preparedRate, 96000.0);
    EXPECT_EQ (thirdRaw->preparedBlock, 128);

    auto buffer = pipeline_test::makeConstant (1, 8, 1.0);
    pipeline.process (buffer);
    // 1.0 * 2 * 3 * 5 = 30; had the reused name replaced the first stage, the result would be 15.
    EXPECT_DOUBLE_EQ (buffer.getSample (0, 7), 30.0); // all three still process

    pipeline.reset();
    EXPECT_EQ (firstRaw->resetCount + secondRaw->resetCount + thirdRaw->resetCount, 3);
}

TEST (PipelineBuilderTest, TypedLookupsCheckTheStageClass)
{
    PipelineBuilder builder;
    ModulatorOutput modulatorValue { 0.0 };
    auto* gain = builder.addGain (StageId::inputGain);
    auto* slot = builder.addModulatorSlot (StageId::modulator1, &modulatorValue);

    EXPECT_EQ (builder.findGainStage (StageId::inputGain), gain);
    // The id is registered, but its stage is of another class, so the typed lookup returns null
    // instead of a wrongly cast pointer. An id with no stage gives the same answer on the next
    // line.
    EXPECT_EQ (builder.findGainStage (StageId::modulator1), nullptr);
    EXPECT_EQ (builder.findGainStage (StageId::softClip), nullptr);
    EXPECT_EQ (builder.findModulatorSlotStage (StageId::modulator1), slot);
    EXPECT_EQ (builder.findModulatorSlotStage (StageId::inputGain), nullptr);
    EXPECT_EQ (builder.findStage (StageId::waveshaper), nullptr);

    // Files the existing gain under a second id from a raw pointer, so the builder gains another
    // way to find it, not another stage to own.
    builder.registerStage (StageId::softClip, gain);
    EXPECT_EQ (builder.findGainStage (StageId::softClip), gain);
}

TEST (PipelineBuilderTest, WithoutWrapFlagsTheChainItselfIsTheRoot)
{
    PipelineBuilder builder;
    builder.add (std::make_unique<ScaleStage> (2.0), StageId::surge);
    auto result = builder.build();

    ASSERT_NE (result.root, nullptr);
    EXPECT_NE (dynamic_cast<AudioPipeline*> (result.root.get()), nullptr);
    EXPECT_EQ (result.root->getName(), "Pipeline[Scale]");
    EXPECT_EQ (builder.getDryWetStage(), nullptr);
    EXPECT_EQ (builder.getOversamplingStage(), nullptr);
    EXPECT_EQ (result.registry.count ("surge"), 1u);

    // The first build moved the chain out, so a builder serves for one build and then returns a
    // null root.
    EXPECT_EQ (builder.build().root, nullptr); // spent
}

TEST (PipelineBuilderTest, WrapFlagsNestOversamplerAroundDryWet)
{
    PipelineBuilder builder;
    builder.setWrapDryWet (true);
    builder.setWrapOversampling (true);
    // The index is an exponent: 2 gives 1 << 2 = 4, hence the "4x" in the name below.
    builder.setOversamplingIndex (2);
    builder.add (std::make_unique<ScaleStage> (1.0), StageId::surge);
    auto result = builder.build();

    ASSERT_NE (builder.getOversamplingStage(), nullptr);
    EXPECT_EQ (result.root.get(), builder.getOversamplingStage());
    // The dry/wet mixer sits inside the oversampler, so the dry path passes through the
    // oversampler together with the wet one.
    EXPECT_EQ (builder.getOversamplingStage()->getInner(), builder.getDryWetStage());
    EXPECT_EQ (result.root->getName(), "4x(DryWetMix(Pipeline[Scale]))");
}

namespace
{
struct ProcessorChainFixture : ::testing::Test
{
    std::unique_ptr<dsp_core::SeamlessTransferFunction> transferFunction = std::make_unique<dsp_core::SeamlessTransferFunction>();
    dsp_core::AutoLevelState autoLevel;
    dsp_core::AudioInputFifo fifo;
    std::array<ModulatorOutput, 2> modulatorValues {};
    // Must stay the last member: it is built from references and pointers to the members above, so
    // they have to exist before it and be destroyed after it.
    ProcessorChain chain = buildProcessorChain ({ *transferFunction, autoLevel, fifo, &modulatorValues[0], &modulatorValues[1] });
};
} // namespace

TEST_F (ProcessorChainFixture, NameListsEveryStageInOrder)
{
    // The order in this string is the processing order, so moving a stage changes the sound and
    // fails here. A new chain starts at "1x", which is factor index 0.
    EXPECT_EQ (chain.root->getName(),
               "1x(DryWetMix(Pipeline[Gain -> ModulatorSlot -> ModulatorSlot -> AutoSquash -> AudioInputWriter -> "
               "Surge -> Hysteresis -> DCBlockingFilter -> Gain -> AutoRestore]))");

    // In the processor's own pipeline the root is the one unnamed stage.
    AudioPipeline pipeline;
    // The raw pointer is taken first, because the move on the next line leaves chain.root null.
    auto* root = chain.root.get();
    pipeline.addStage (std::move (chain.root), "");
    EXPECT_EQ (pipeline.findStage ("stage_0"), root);
}

TEST_F (ProcessorChainFixture, EveryTypedPointerIsFoundAndDistinct)
{
    const std::vector<AudioProcessingStage*> stages { chain.oversampling, chain.dryWet, chain.inputGain, chain.modulator1,
                                                      chain.modulator2, chain.autoSquash, chain.surge, chain.hysteresis,
                                                      chain.dcBlock, chain.outputGain, chain.autoRestore };
    for (size_t i = 0; i < stages.size(); ++i)
    {
        ASSERT_NE (stages[i], nullptr) << i;
        // Comparing with earlier entries covers each pair once, 55 pairs for 11 stages. Two equal
        // pointers would mean that a setting meant for one stage reaches another, which is easy to
        // cause with the two gains or the two modulator slots.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE (stages[i], stages[j]);
    }

    EXPECT_EQ (chain.registry.at ("dcBlock"), chain.dcBlock);
    EXPECT_EQ (chain.registry.count ("audioInputWriter"), 1u);
    // These ids have names but no registry entry. The oversampler and the dry/wet mixer do exist
    // in the chain, yet they are wrappers, reached through their typed pointers and not by name.
    for (const auto* reserved : { "softClip", "waveshaper", "oversampling", "dryWetMix", "envelopeFollower" })
        EXPECT_EQ (chain.registry.count (reserved), 0u) << reserved;

    // Each slot must keep the address it was given; swapped pointers would exchange the two
    // modulators without any other sign.
    EXPECT_EQ (chain.modulator1->getOutput(), &modulatorValues[0]);
    EXPECT_EQ (chain.modulator2->getOutput(), &modulatorValues[1]);
    EXPECT_TRUE (chain.dcBlock->isEnabled());
    EXPECT_DOUBLE_EQ (chain.dcBlock->getCutoffHz(), 5.0);
    EXPECT_FALSE (chain.surge->isEnabled());
    EXPECT_DOUBLE_EQ (chain.surge->getDurationSeconds(), 0.001);
}

TEST_F (ProcessorChainFixture, RootReportsOnlyTheOversamplersLatency)
{
    chain.root->prepareToPlay (48000.0, 256, 2);
    // Indices 0 to 4 stand for factors 1, 2, 4, 8 and 16. The factor changes after prepareToPlay,
    // so the reported latency has to follow without preparing again.
    for (int index = 0; index < 5; ++index)
    {
        chain.oversampling->setFactorIndex (index);
        // An oversampler built here with the same filter type and options supplies the expected
        // latency, so no figures are written into the test. Changing the filter or its flags in
        // the stage means changing them here too.
        juce::dsp::Oversampling<double> reference (2, static_cast<size_t> (index),
                                                   juce::dsp::Oversampling<double>::filterHalfBandPolyphaseIIR, true, false);
        // The reference latency can be fractional and is cut to a whole number of samples.
        // Equality also shows that the mixer and the inner stages add nothing of their own.
        EXPECT_EQ (chain.root->getLatencySamples(), static_cast<int> (reference.getLatencyInSamples())) << index;
        EXPECT_TRUE (chain.root->getName().startsWith (juce::String (1 << index) + "x(DryWetMix(")) << index;
    }
}
