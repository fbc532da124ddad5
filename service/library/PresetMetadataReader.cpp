#include "service/library/PresetMetadataReader.h"

#include "service/PluginPresetSerializer.h"
#include "service/PresetFileLimits.h"
#include "service/PresetLoadFailure.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/library/PresetFileUtils.h"

namespace Service::PresetMetadataReader
{

namespace
{
BrowserMetadata readPluginPreset (const juce::File& file)
{
    BrowserMetadata result;
    juce::MemoryBlock bytes;

    if (const auto read = readPresetFile (file, bytes); ! read)
    {
        result.refusal = refusalOfRead (file, read.outcome);
        return result;
    }

    // Parsed once: the metadata, the stored slug and whether a load would take the file all
    // come from this tree.
    const auto root = PluginPresetSerializer::parseTree (bytes.getData(), static_cast<int> (bytes.getSize()));
    if (! PluginPresetSerializer::holdsAPreset (root))
        result.refusal = PresetLoadFailure::damaged;
    const auto meta = PluginPresetSerializer::readMetadata (root);

    result.name = meta.name;
    result.description = meta.description;
    result.tags = meta.tags;
    result.author = meta.artist;
    result.numLanes = meta.numLanes;
    result.mixerMode = meta.mixerMode;

    // fromISO8601 gives the epoch (0) for text it cannot parse.
    if (meta.createdAt.isNotEmpty())
        result.createdAtMs = juce::Time::fromISO8601 (meta.createdAt).toMilliseconds();

    // The plug-in preset reader skips the slug an upload or download stored; without it a
    // published or downloaded preset could not be matched with its catalogue row.
    result.remoteSlug = root.getChildWithName (PluginPresetSerializer::Ids::metadata)
                            .getProperty (TransferFunctionPresetSerializer::Ids::remoteSlug)
                            .toString();
    return result;
}
} // namespace

BrowserMetadata read (const juce::File& file)
{
    switch (PresetFileUtils::presetTypeForFile (file))
    {
        case PresetType::Plugin:           return readPluginPreset (file);
        case PresetType::TransferFunction: return TransferFunctionPresetSerializer::readBrowserMetadata (file);
        case PresetType::Other:            break;
    }

    return {};
}

} // namespace Service::PresetMetadataReader
