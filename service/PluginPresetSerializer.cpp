/*
 * Turns the plug-in's state into the bytes of a preset and reads such bytes back. Writing copies
 * the given parameter and mixer trees under one root beside freshly built metadata and settings,
 * then streams the whole to memory. Reading goes the other way: raw bytes pass through one bounded
 * parse, and the resulting tree is then checked for a load, mined for display texts or asked for
 * its version. The functions keep no state between calls; what ties the two directions together is
 * the shared set of identifiers.
 */
#include "service/PluginPresetSerializer.h"

#include "dsp_core/LaneMixer.h"
#include "service/BinaryTreeGuard.h"
#include "service/SavedStateLimits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace Service::PluginPresetSerializer
{

namespace Ids
{
// These strings are the format on disk: writers store under them and readers look up by them, so
// changing one makes files already saved lose that value or be refused.
const juce::Identifier root { "PLVPreset" };
const juce::Identifier formatVersion { "formatVersion" };
const juce::Identifier metadata { "metadata" };
const juce::Identifier name { "name" };
const juce::Identifier description { "description" };
const juce::Identifier tags { "tags" };
const juce::Identifier artist { "artist" };
const juce::Identifier createdAt { "createdAt" };
const juce::Identifier parameters { "PARAMETERS" };
const juce::Identifier pluginSettings { "pluginSettings" };
const juce::Identifier oversampling { "oversampling" };
const juce::Identifier dcBlocking { "dcBlocking" };
const juce::Identifier overflowMode { "overflowMode" };
const juce::Identifier gainLink { "gainLink" };
const juce::Identifier gainLinkReference { "gainLinkReference" };
const juce::Identifier hysteresis { "hysteresis" };
const juce::Identifier autoNormalize { "autoNormalize" };
const juce::Identifier laneMixer { "LaneMixer" };
const juce::Identifier numLanes { "numLanes" };
const juce::Identifier mixerMode { "mixerMode" };
const juce::Identifier thumbnail { "Thumbnail" };
const juce::Identifier numSamples { "numSamples" };
const juce::Identifier numMorphPositions { "numMorphPositions" };
const juce::Identifier samples { "samples" };
} // namespace Ids

namespace
{
// The root, its version, the metadata's five texts and the thumbnail's three values, with room.
constexpr int metadataAndThumbnailElements = 100;

// Takes the result by value, so the returned copy keeps the trees found before the check that
// failed, while the caller's own object stays as it was.
ReadResult failure (ReadResult result, const juce::String& message)
{
    result.ok = false;
    result.error = message;
    return result;
}

/** Checks a parsed tree for what every load needs: the root, a format version and the
    three required children. */
ReadResult fromTree (ReadResult& result, const juce::ValueTree& tree)
{
    if (! tree.hasType (Ids::root))
        return failure (result, "Not a valid .plvpreset file");

    // A missing version reads as 0 and is refused with the negative ones. There is no upper bound,
    // so a 4 from a later writer passes here and depends on the child checks alone.
    const int version = tree.getProperty (Ids::formatVersion, 0);

    if (version < 1)
        return failure (result, "Unknown format version: " + juce::String (version));

    // Stored before it is tested: a lookup that finds nothing gives an invalid tree, which the
    // test below turns into the error.
    result.parameters = tree.getChildWithName (Ids::parameters);

    if (! result.parameters.isValid())
        return failure (result, "Missing APVTS parameters");

    result.pluginSettings = tree.getChildWithName (Ids::pluginSettings);

    if (! result.pluginSettings.isValid())
        return failure (result, "Missing plugin settings");

    result.laneMixer = tree.getChildWithName (Ids::laneMixer);

    if (! result.laneMixer.isValid())
        return failure (result, "Missing LaneMixer state");

    // Set only after the last check, so a true here means that all three trees are valid. What
    // they contain is not examined.
    result.ok = true;
    return result;
}
} // namespace

juce::ValueTree parseTree (const void* data, int size)
{
    namespace limits = saved_state_limits;

    // A preset carries the trees of a saved state and a little more (metadata and thumbnail), so
    // it is held to the same limits: whatever a file holds, it is refused or read in bounded time.
    if (data == nullptr || size < 1 || static_cast<size_t> (size) > limits::maxBlockBytes)
        return {};

    BinaryTreeGuard::Rules rules;
    rules.expectedRootType = Ids::root;
    rules.maxTextBytes = limits::maxTextBytes;
    rules.maxElements = limits::maxParameterElements + limits::maxSettingsElements + limits::maxLaneMixerElements
                        + metadataAndThumbnailElements;
    // Its trees are a saved state's; none of them holds more children than the largest of those.
    rules.maxChildrenPerTree = std::max ({ limits::maxParameterChildren, limits::maxSettingsChildren, limits::maxLaneMixerChildren,
                                           limits::maxMappingChildren });
    return BinaryTreeGuard::read (data, static_cast<size_t> (size), rules).tree;
}

juce::ValueTree makeSettingsTree (const SettingsValues& settings)
{
    juce::ValueTree tree (Ids::pluginSettings);
    tree.setProperty (Ids::oversampling, settings.oversampling, nullptr);
    tree.setProperty (Ids::dcBlocking, settings.dcBlocking, nullptr);
    tree.setProperty (Ids::overflowMode, settings.overflowMode, nullptr);
    tree.setProperty (Ids::gainLink, settings.gainLink, nullptr);
    tree.setProperty (Ids::hysteresis, settings.hysteresis, nullptr);
    tree.setProperty (Ids::autoNormalize, settings.autoNormalize, nullptr);
    // Left out rather than written as 0 when there is none, so a reader can tell a missing
    // reference from a stored one.
    if (settings.gainLinkReference.has_value())
        tree.setProperty (Ids::gainLinkReference, *settings.gainLinkReference, nullptr);
    return tree;
}

juce::ValueTree makeThumbnail (const dsp_core::LaneMixer& mixer)
{
    // 128 samples at 5 positions make 640 floats, so the block below holds 2560 bytes.
    constexpr int count = thumbnailSamples * thumbnailMorphPositions;
    std::array<float, count> values {};
    // Must keep as many entries as thumbnailMorphPositions: with a larger constant the list would
    // still compile and the extra positions would be 0.
    const std::array<float, thumbnailMorphPositions> positions { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

    // The invalid tree returned here makes serializeParts leave the thumbnail out; the preset is
    // still written.
    if (! mixer.renderThumbnails (values.data(), positions.data()))
        return {};

    juce::MemoryBlock block (count * sizeof (float));
    auto* bytes = static_cast<char*> (block.getData());

    for (size_t i = 0; i < values.size(); ++i)
    {
        // Fixes the byte order to little-endian on every machine: 1.0f has the bits 0x3F800000 and
        // is stored as 00 00 80 3F. Copying bytes avoids writing floats through a char pointer;
        // value 3 starts at byte 12.
        const auto bits = juce::ByteOrder::swapIfBigEndian (std::bit_cast<uint32_t> (values[i]));
        std::memcpy (bytes + i * sizeof (float), &bits, sizeof (float));
    }

    juce::ValueTree tree (Ids::thumbnail);
    tree.setProperty (Ids::numSamples, thumbnailSamples, nullptr);
    tree.setProperty (Ids::numMorphPositions, thumbnailMorphPositions, nullptr);
    tree.setProperty (Ids::samples, block, nullptr);
    return tree;
}

// The parameter and mixer trees must already have the types "PARAMETERS" and "LaneMixer". They are
// not checked here, but fromTree finds them by those names and refuses a file without them.
WriteResult serializeParts (const juce::ValueTree& laneMixerTree, const juce::ValueTree& thumbnail,
                            const juce::ValueTree& parameterTree, const SettingsValues& settings,
                            const juce::String& artistName, const juce::String& descriptionText,
                            const juce::String& tagText)
{
    juce::ValueTree document (Ids::root);
    document.setProperty (Ids::formatVersion, writtenFormatVersion, nullptr);

    juce::ValueTree meta (Ids::metadata);
    // Written empty whatever the caller passes, so readMetadata gives an empty name for files made
    // here.
    meta.setProperty (Ids::name, juce::String(), nullptr);
    meta.setProperty (Ids::description, descriptionText, nullptr);
    meta.setProperty (Ids::tags, tagText, nullptr);
    meta.setProperty (Ids::artist, artistName, nullptr);
    meta.setProperty (Ids::createdAt, juce::Time::getCurrentTime().toISO8601 (true), nullptr);
    document.appendChild (meta, nullptr);

    // Copies: a tree can have only one parent, and the caller keeps its own.
    document.appendChild (parameterTree.createCopy(), nullptr);
    // No copy needed: this tree is new and has no parent yet.
    document.appendChild (makeSettingsTree (settings), nullptr);
    document.appendChild (laneMixerTree.createCopy(), nullptr);

    if (thumbnail.isValid())
        document.appendChild (thumbnail.createCopy(), nullptr);

    WriteResult result;
    {
        // The inner scope ends the stream before the result is returned. While it lives, the block
        // may be larger than what was written; its destructor trims it to the real size.
        juce::MemoryOutputStream out (result.data, false);
        document.writeToStream (out);
    }
    result.ok = true;
    return result;
}

WriteResult serialize (const dsp_core::LaneMixer& mixer, const juce::ValueTree& parameterTree,
                       const SettingsValues& settings, const juce::String& artistName,
                       const juce::String& descriptionText, const juce::String& tagText)
{
    return serializeParts (mixer.toValueTree(), makeThumbnail (mixer), parameterTree, settings,
                           artistName, descriptionText, tagText);
}

bool holdsAPreset (const juce::ValueTree& tree)
{
    ReadResult result;
    return fromTree (result, tree).ok;
}

ReadResult deserialize (const void* data, int size)
{
    ReadResult result;

    // Tested ahead of the parse only to give empty input its own message. Bytes that parseTree
    // refuses come back as an invalid tree, which fails the root check instead.
    if (data == nullptr || size < 1)
        return failure (result, "Empty data");

    return fromTree (result, parseTree (data, size));
}


Metadata readMetadata (const void* data, int size)
{
    return readMetadata (parseTree (data, size));
}

Metadata readMetadata (const juce::ValueTree& tree)
{
    Metadata result;

    if (! tree.hasType (Ids::root))
        return result;

    if (const auto meta = tree.getChildWithName (Ids::metadata); meta.isValid())
    {
        result.name = meta.getProperty (Ids::name).toString();
        result.description = meta.getProperty (Ids::description).toString();
        result.tags = meta.getProperty (Ids::tags).toString();
        result.artist = meta.getProperty (Ids::artist).toString();
        result.createdAt = meta.getProperty (Ids::createdAt).toString();
    }

    if (const auto mixer = tree.getChildWithName (Ids::laneMixer); mixer.isValid())
    {
        // These defaults apply when the child exists without the property: 1 lane and mode 0.
        // Without the child both fields stay at -1, so the two cases remain distinct.
        result.numLanes = static_cast<int> (mixer.getProperty (Ids::numLanes, 1));
        result.mixerMode = static_cast<int> (mixer.getProperty (Ids::mixerMode, 0));
    }

    return result;
}

int readFormatVersion (const void* data, int size)
{
    const auto tree = parseTree (data, size);

    if (! tree.hasType (Ids::root))
        return 0;

    // Given as stored, without the range and child checks of a load, so a file that deserialize
    // refuses can still report a version.
    return tree.getProperty (Ids::formatVersion, 0);
}

} // namespace Service::PluginPresetSerializer
