/*
 * Keeps one entry per full path: what a read found, plus the creation time, factory key and built
 * row added later. Lookups compare the caller's stamp with the one stored at the read, so a
 * changed file misses and has to be stored or refreshed anew. Lookups that hit and fresh reads
 * mark the entry with the current scan number, and finishScan erases entries with an older mark.
 */
#include "service/library/PresetMetadataCache.h"

namespace Service
{

void PresetMetadataCache::finishScan()
{
    // Only keep, known and keptRow set this mark; asking for a creation time or factory key does
    // not. A file last marked in scan 6 goes when scan 7 finishes, and pointers handed out for it
    // then dangle.
    std::erase_if (entries, [this] (const auto& item) { return item.second.lastScan != scanNumber; });
}

PresetMetadataCache::Entry& PresetMetadataCache::keep (const juce::File& file, const Stamp& stamp, const BrowserMetadata& metadata)
{
    auto& entry = entries[file.getFullPathName()];
    entry.stamp = stamp;
    entry.metadata = metadata;
    // Everything derived from the earlier read is dropped with it; store sets the creation time
    // again straight after, while refresh leaves it for creationTime to fetch.
    entry.hasCreationTime = false;
    entry.hasFactoryKey = false;
    entry.row = {};
    entry.hasRow = false;
    entry.lastScan = scanNumber;
    entry.readInScan = scanNumber;
    ++readCount;
    return entry;
}

const BrowserMetadata* PresetMetadataCache::known (const juce::File& file, const Stamp& stamp)
{
    // An unreadable stamp tells nothing: such a file is read again at every scan.
    const auto found = entries.find (file.getFullPathName());
    // readInScan lets a file with an unreadable stamp (negative size) still be served within the
    // scan that read it.
    if (found == entries.end() || ! (found->second.stamp == stamp) || (stamp.size < 0 && found->second.readInScan != scanNumber))
        return nullptr;

    found->second.lastScan = scanNumber;
    return &found->second.metadata;
}

void PresetMetadataCache::store (const juce::File& file, const Stamp& stamp, const BrowserMetadata& metadata, juce::int64 creationTime)
{
    auto& entry = keep (file, stamp, metadata);
    entry.creationTime = creationTime;
    entry.hasCreationTime = true;
}

juce::int64 PresetMetadataCache::creationTime (const juce::File& file, const CreationTimeReader& readCreationTime)
{
    const auto found = entries.find (file.getFullPathName());

    if (found == entries.end())
        return readCreationTime (file);

    auto& entry = found->second;

    if (! entry.hasCreationTime)
    {
        entry.creationTime = readCreationTime (file);
        // With an unreadable stamp the time is returned but not marked as kept, so the next call
        // reads it again.
        entry.hasCreationTime = entry.stamp.size >= 0;
    }

    return entry.creationTime;
}

juce::String PresetMetadataCache::factoryKey (const juce::File& file, const juce::File& factoryFolder,
                                              const std::function<juce::String()>& makeKey)
{
    const auto found = entries.find (file.getFullPathName());

    if (found == entries.end())
        return makeKey();

    auto& entry = found->second;

    if (! entry.hasFactoryKey || entry.factoryFolder != factoryFolder.getFullPathName())
    {
        entry.factoryKey = makeKey();
        entry.factoryFolder = factoryFolder.getFullPathName();
        entry.hasFactoryKey = true;
    }

    return entry.factoryKey;
}

const BrowserItem* PresetMetadataCache::keptRow (const juce::File& file, const Stamp& stamp)
{
    if (stamp.size < 0)
        return nullptr;

    const auto found = entries.find (file.getFullPathName());

    if (found == entries.end() || ! found->second.hasRow || ! (found->second.stamp == stamp))
        return nullptr;

    found->second.lastScan = scanNumber;
    return &found->second.row;
}

void PresetMetadataCache::keepRow (const juce::File& file, const BrowserItem& row)
{
    // Without an entry the row is not kept, as there would be no stamp to check it against.
    if (const auto found = entries.find (file.getFullPathName()); found != entries.end())
    {
        found->second.row = row;
        found->second.hasRow = true;
    }
}

void PresetMetadataCache::forgetRows()
{
    for (auto& [path, entry] : entries)
    {
        entry.row = {};
        entry.hasRow = false;
    }
}

const BrowserMetadata& PresetMetadataCache::refresh (const juce::File& file, const Reader& read)
{
    return keep (file, FileStamp::of (file), read ? read (file) : BrowserMetadata()).metadata;
}

} // namespace Service
