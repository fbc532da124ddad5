// Reading the plug-in state block a host hands back: our own state as it is usually saved, and
// the largest block the reader accepts (every tree filled with small entries up to its limit),
// which bounds what any crafted block can cost before it is applied. Both must stay far below
// the second a host may wait for a restore.

#include "dsp_core/LaneMixer.h"
#include "plugin/PluginSettings.h"
#include "plugin/PluginStateSerializer.h"

#include <benchmark/benchmark.h>

namespace
{
namespace serializer = plugin_core::PluginStateSerializer;

juce::MemoryBlock ownState()
{
    plugin_core::StateTrees trees;
    trees.parameters = juce::ValueTree ("PARAMETERS");
    for (int i = 0; i < 42; ++i)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", "parameter" + juce::String (i), nullptr);
        child.setProperty ("value", 0.5 * i, nullptr);
        trees.parameters.appendChild (child, nullptr);
    }
    trees.settings = serializer::createSettingsTree (PluginSettings());

    dsp_core::LaneMixer mixer;
    trees.laneMixer = mixer.toValueTree();
    trees.mappings = juce::ValueTree ("AutomationMappings");
    for (int i = 0; i < 40; ++i)
    {
        juce::ValueTree slot ("Slot");
        slot.setProperty ("index", i % 10, nullptr);
        slot.setProperty ("laneId", i % 10, nullptr);
        trees.mappings.appendChild (slot, nullptr);
    }

    juce::MemoryBlock block;
    serializer::appendTrees (block, trees);
    return block;
}

juce::ValueTree crowd (const char* type, const char* childType, int children, bool withIndex)
{
    juce::ValueTree tree (type);
    for (int i = 0; i < children; ++i)
    {
        juce::ValueTree child (childType);
        if (withIndex)
            child.setProperty ("index", i % 100, nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

juce::MemoryBlock crowdedState()
{
    const plugin_core::StateTrees trees { crowd ("PARAMETERS", "PARAM", 19900, false), juce::ValueTree ("PluginSettings"),
                                          crowd ("LaneMixer", "Lane", 199000, false), crowd ("AutomationMappings", "Slot", 9900, true) };
    juce::MemoryBlock block;
    serializer::appendTrees (block, trees);
    return block;
}

void BM_ReadOwnStateBlock (benchmark::State& state)
{
    const auto block = ownState();
    for (auto _ : state)
        benchmark::DoNotOptimize (serializer::readBlock (block.getData(), block.getSize()).mappings.isValid());
    state.SetBytesProcessed (state.iterations() * (int64_t) block.getSize());
}
BENCHMARK (BM_ReadOwnStateBlock)->Unit (benchmark::kMicrosecond);

void BM_ReadLargestAcceptedStateBlock (benchmark::State& state)
{
    const auto block = crowdedState();
    for (auto _ : state)
        benchmark::DoNotOptimize (serializer::readBlock (block.getData(), block.getSize()).mappings.isValid());
    state.SetBytesProcessed (state.iterations() * (int64_t) block.getSize());
}
BENCHMARK (BM_ReadLargestAcceptedStateBlock)->Unit (benchmark::kMillisecond);

} // namespace
