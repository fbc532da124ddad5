#include "service/library/PresetMetadataReader.h"

#include "service/PluginPresetSerializer.h"
#include "service/PresetFileLimits.h"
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

    if (! readPresetFile (file, bytes))
        return result;

    // Parsed once: the metadata and the stored slug both come from this tree.
    const auto root = PluginPresetSerializer::parseTree (bytes.getData(), static_cast<int> (bytes.getSize()));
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
