/*
 * Resolves parameter ids once to pointers at the atomics that hold their current values, so later
 * reads need no lookup. fromTree() fills the modulated parameters, each with two depth pointers
 * and its limits, then the modulator slots, and raw() picks the atomic for each id. The handles
 * own nothing: they point into the tree and its parameters and must not outlive them.
 */
#include "plugin/ParameterHandles.h"

#include "plugin/PlainValueParameters.h"
#include "ui_core/ParameterIds.h"

namespace plugin_core
{

namespace
{
    const std::atomic<float>* raw (juce::AudioProcessorValueTreeState& tree, const char* id)
    {
        // The layout's own parameters keep a value that follows every set; any other parameter
        // falls back on the tree's raw value.
        if (auto* plain = plainValueOf (tree.getParameter (id)))
            return &plain->get();
        // Null for an id the tree does not know. read() dereferences without a check, so each id
        // used here must be in the layout.
        auto* value = tree.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    }
}

ParameterHandles ParameterHandles::fromTree (juce::AudioProcessorValueTreeState& tree)
{
    namespace ids = ParameterIds;
    const auto& d1 = ids::depths[0];
    const auto& d2 = ids::depths[1];

    const auto modulated = [&tree] (const char* id, const char* depth1, const char* depth2, double minimum, double maximum)
    {
        return ModulatedParameter { raw (tree, id), raw (tree, depth1), raw (tree, depth2), minimum, maximum };
    };

    ParameterHandles handles;
    // The limits repeat the ranges of the parameter layout, in the same units. Nothing ties the
    // two together, so a range changed there must be changed here too.
    handles.inputGain = modulated (ids::inputGain, d1.inputGain, d2.inputGain, -36.0, 36.0);
    handles.outputGain = modulated (ids::outputGain, d1.outputGain, d2.outputGain, -36.0, 36.0);
    handles.dryWetMix = modulated (ids::dryWetMix, d1.dryWetMix, d2.dryWetMix, 0.0, 100.0);
    // The depth ids of this parameter go by the name coercivity.
    handles.hysteresisWidth = modulated (ids::hysteresisWidth, d1.coercivity, d2.coercivity, 0.0, 1.0);
    handles.surgeDuration = modulated (ids::surgeDuration, d1.surgeDuration, d2.surgeDuration, 0.0, 2.0);
    handles.morph = modulated (ids::morph, d1.morph, d2.morph, 0.0, 1.0);

    for (size_t k = 0; k < handles.slots.size(); ++k)
    {
        const auto& id = ids::slots[k];
        auto& slot = handles.slots[k];
        slot.type = raw (tree, id.type);
        slot.envInput = raw (tree, id.envInput);
        slot.envGain = raw (tree, id.envGain);
        slot.envAttack = raw (tree, id.envAttack);
        slot.envRelease = raw (tree, id.envRelease);
        slot.envHpfHz = raw (tree, id.envHpfHz);
        slot.lfoShape = raw (tree, id.lfoShape);
        slot.lfoUnits = raw (tree, id.lfoUnits);
        slot.lfoRate = raw (tree, id.lfoRate);
        slot.lfoDiv = raw (tree, id.lfoDiv);
        slot.lfoFlavor = raw (tree, id.lfoFlavor);
        slot.lfoPhase = raw (tree, id.lfoPhase);
    }
    return handles;
}

} // namespace plugin_core
