/*
 * Turns the plug-in's settings and trees into one block of bytes and back. On saving, the settings
 * become a tree and the trees are streamed one after another; on loading, the block is split by
 * position, and the settings and parameter trees then go through readers that replace or drop bad
 * values. The functions share no state, so each depends on its arguments alone.
 */
#include "plugin/PluginStateSerializer.h"

#include "dsp_core/LaneMixerStateCodec.h"
#include "plugin/PluginStateKeys.h"
#include "service/BinaryTreeGuard.h"
#include "service/SavedStateLimits.h"

#include <cmath>

namespace plugin_core::PluginStateSerializer
{

namespace
{
namespace keys = state_keys;
namespace codec = dsp_core::lane_mixer_codec;
namespace guard = Service::BinaryTreeGuard;

// Upper end of the clamp on reading: a mode added after Surge would load as Surge until this moves
// with it.
constexpr int maxOverflowMode = static_cast<int> (OverflowMode::Surge);

using namespace Service::saved_state_limits;

std::optional<float> readGainLinkReference (const juce::ValueTree& tree)
{
    const auto* stored = tree.getPropertyPointer (keys::gainLinkReference);
    // Text must not pass: a var holding words converts to 0.0, which would look like a real
    // reference.
    if (stored == nullptr || ! (stored->isDouble() || stored->isInt() || stored->isInt64()))
        return std::nullopt;
    const auto value = static_cast<double> (*stored);
    // Tested before the clamp, because NaN fails both comparisons in jlimit and would come out
    // unchanged, while infinity would turn into 1.
    if (! std::isfinite (value))
        return std::nullopt;
    return static_cast<float> (juce::jlimit (0.0, 1.0, value));
}
} // namespace

juce::ValueTree createSettingsTree (const PluginSettings& settings)
{
    juce::ValueTree tree (keys::pluginSettings);
    tree.setProperty (keys::oversampling, settings.oversampling.get(), nullptr);
    tree.setProperty (keys::dcBlocking, settings.dcBlocking.get(), nullptr);
    tree.setProperty (keys::overflowMode, static_cast<int> (settings.overflowMode.get()), nullptr);
    tree.setProperty (keys::gainLink, settings.gainLink.get(), nullptr);
    tree.setProperty (keys::hysteresis, settings.hysteresis.get(), nullptr);
    tree.setProperty (keys::autoNormalize, settings.autoNormalize.get(), nullptr);
    tree.setProperty (keys::gainLinkReference, settings.gainLinkReference.get(), nullptr);
    return tree;
}

SettingsValues readSettingsTree (const juce::ValueTree& tree)
{
    SettingsValues values;
    values.oversampling = juce::jlimit (0, PluginSettings::maxOversamplingIndex, codec::readInt (tree, keys::oversampling, 0));
    values.dcBlocking = codec::readBool (tree, keys::dcBlocking, true);

    // The presence of the key decides, not its value: a stored 7 is clamped to the last mode, and
    // "softClipping" is not consulted.
    if (tree.hasProperty (keys::overflowMode))
        values.overflowMode = static_cast<OverflowMode> (juce::jlimit (0, maxOverflowMode, codec::readInt (tree, keys::overflowMode, 0)));
    else
        values.overflowMode = codec::readBool (tree, keys::softClipping, true) ? OverflowMode::Soft : OverflowMode::Hard;

    values.gainLink = codec::readBool (tree, keys::gainLink, false);
    values.gainLinkReference = readGainLinkReference (tree);
    values.hysteresis = codec::readBool (tree, keys::hysteresis, false);
    values.autoNormalize = codec::readBool (tree, keys::autoNormalize, false);
    return values;
}

void appendTrees (juce::MemoryBlock& destination, const StateTrees& trees)
{
    // True keeps what the block already holds. The block gets its final size when the stream is
    // destroyed at the end of this function.
    juce::MemoryOutputStream stream (destination, true);
    // readBlock tells the trees apart by position, so leaving out an invalid one moves those after
    // it forward: without settings, the mixer tree would be read second and dropped for its type.
    for (const auto* tree : { &trees.parameters, &trees.settings, &trees.laneMixer, &trees.mappings })
        if (tree->isValid())
            tree->writeToStream (stream);
}

StateTrees readBlock (const void* data, size_t size)
{
    StateTrees trees;
    if (data == nullptr || size == 0 || size > maxBlockBytes)
        return trees;

    const auto* bytes = static_cast<const char*> (data);
    size_t offset = 0;

    // Reads the next tree, whatever its type; false when there is none or it is malformed.
    const auto next = [&] (juce::ValueTree& into, int maxElements, int maxChildren, const juce::Identifier& requiredType = {})
    {
        if (offset >= size)
            return false;

        guard::Rules rules;
        // More trees usually follow, so bytes left over after this one are no error.
        rules.requireWholeBlock = false;
        rules.expectedRootType = requiredType;
        rules.maxElements = maxElements;
        rules.maxChildrenPerTree = maxChildren;
        rules.maxTextBytes = maxTextBytes;
        auto result = guard::read (bytes + offset, size - offset, rules);
        if (! result.ok())
            return false;

        // Only a good read moves the offset: after a first tree of 300 bytes the next starts at
        // byte 300. A failed read leaves both the offset and the target as they were.
        offset += result.bytesUsed;
        into = result.tree;
        return true;
    };

    // Here the guard itself checks the type, so a wrong one counts as a failed read. The later
    // trees are checked after reading, when the offset is already past them.
    if (! next (trees.parameters, maxParameterElements, maxParameterChildren, keys::parameters))
        return trees;

    if (! next (trees.settings, maxSettingsElements, maxSettingsChildren))
        return trees;
    if (! trees.settings.hasType (keys::pluginSettings))
        trees.settings = {};

    if (! next (trees.laneMixer, maxLaneMixerElements, maxLaneMixerChildren))
        return trees;
    if (! trees.laneMixer.hasType (keys::laneMixer) && ! trees.laneMixer.hasType (keys::layeredTransferFunction))
        trees.laneMixer = {};

    if (next (trees.mappings, maxMappingElements, maxMappingChildren) && ! trees.mappings.hasType (keys::automationMappings))
        trees.mappings = {};

    return trees;
}

juce::ValueTree sanitiseParameterTree (const juce::ValueTree& tree, const juce::StringArray& knownIds)
{
    juce::ValueTree clean (keys::parameters);

    for (const auto& child : tree)
    {
        const auto* id = child.getPropertyPointer (keys::id);
        if (! child.hasType (keys::param) || id == nullptr || ! id->isString() || id->toString().isEmpty())
            continue;
        // An empty list means no filter, not that every id is refused.
        if (! knownIds.isEmpty() && ! knownIds.contains (id->toString()))
            continue;

        // A repeated id (damaged data): the later entry replaces the earlier one.
        clean.removeChild (clean.getChildWithProperty (keys::id, *id), nullptr);

        // Built anew rather than moved over, which leaves the source tree untouched and any other
        // properties or children behind.
        juce::ValueTree entry (keys::param);
        entry.setProperty (keys::id, *id, nullptr);

        if (const auto* value = child.getPropertyPointer (keys::value))
        {
            // A bool counts as a number, but text does not, even "0.5". If an id comes first with
            // 0.2 and then with NaN, the first entry is already gone and the second stays without
            // a value.
            const bool numeric = value->isInt() || value->isInt64() || value->isDouble() || value->isBool();
            if (numeric && std::isfinite (static_cast<double> (*value)))
                entry.setProperty (keys::value, *value, nullptr);
        }

        clean.appendChild (entry, nullptr);
    }

    return clean;
}

} // namespace plugin_core::PluginStateSerializer
