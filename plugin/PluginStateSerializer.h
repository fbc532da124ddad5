#pragma once

#include "plugin/PluginSettings.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <optional>

namespace plugin_core
{

/** The plug-in settings as a state tree holds them, after the reader's defaults and clamps. */
struct SettingsValues
{
    int oversampling = 0;
    bool dcBlocking = true;
    OverflowMode overflowMode = OverflowMode::Soft;
    bool gainLink = false;
    // The link's reference (normalised input gain when it was switched on); none in a tree saved
    // before the link kept one: the restored input gain is the reference then.
    std::optional<float> gainLinkReference;
    bool hysteresis = false;
    bool autoNormalize = false;
};

/** The four trees of the plug-in state block. A tree the block does not hold, or holds in a form
    or of a type that is not ours, is invalid. */
struct StateTrees
{
    juce::ValueTree parameters;      // "PARAMETERS"
    juce::ValueTree settings;        // "PluginSettings"
    juce::ValueTree laneMixer;       // "LaneMixer", or the older "LayeredTransferFunction"
    juce::ValueTree mappings;        // "AutomationMappings"
};

/**
    Reading and writing the plug-in state block: four binary ValueTrees directly after one
    another, with no header of their own.

    Every tree read from a block goes through the shared binary tree guard before JUCE sees it,
    so a deeply nested, oversized, truncated or bit-flipped block is refused in one bounded walk.
    The trees are read in order; the first that is malformed ends the reading, since the start
    of the next cannot be known.
*/
namespace PluginStateSerializer
{

/** "PluginSettings" with the six settings in their fixed order, then the link's reference. */
juce::ValueTree createSettingsTree (const PluginSettings& settings);

/** Defaults for missing keys, "oversampling" and "overflowMode" clamped to 0..4, and the older
    "softClipping" key (true: Soft, false: Hard; absent: Soft) when "overflowMode" is absent; a link
    reference that is not a finite number counts as absent, one outside 0..1 is clamped. */
SettingsValues readSettingsTree (const juce::ValueTree& tree);

/** Appends the trees to the block, each as JUCE's binary stream form. */
void appendTrees (juce::MemoryBlock& destination, const StateTrees& trees);

/**
    Splits a block into its trees. The first tree must be a "PARAMETERS" tree, or nothing is
    taken from the block at all; a second tree of another type than "PluginSettings", a third of
    neither "LaneMixer" nor "LayeredTransferFunction", a fourth other than "AutomationMappings"
    is skipped (left invalid) but still read past.
*/
StateTrees readBlock (const void* data, size_t size);

/**
    A parameter tree cleaned for handing to the parameter tree: only "PARAM" children whose "id"
    names one of the known parameters (any text id when knownIds is empty) are kept, the last one
    when an id repeats, as the parameter tree would apply it; each with just its id and a finite
    numeric value. A value that is missing or not a finite number is left out, so the parameter
    takes its default. Pass the ids: an id damaged in storage would otherwise live on as an
    extra entry in every later save.
*/
juce::ValueTree sanitiseParameterTree (const juce::ValueTree& tree, const juce::StringArray& knownIds = {});

} // namespace PluginStateSerializer

} // namespace plugin_core
