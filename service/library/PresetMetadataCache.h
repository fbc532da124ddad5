#pragma once

#include "service/BrowserMetadata.h"
#include "service/FileStamp.h"
#include "service/library/BrowserItem.h"
#include "service/library/StringHash.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace Service
{

/**
    What the library index has read of each preset file, keyed by its path and kept while the
    file's size and times stay the same, so a rescan of an unchanged library reads no file.

    A scan marks every file it asks for; finishScan drops the files it did not ask for (removed
    or moved away). A file whose size or modification time changed is read again. Message thread
    only, like the index that owns it.
*/
class PresetMetadataCache
{
public:
    using Reader = std::function<BrowserMetadata (const juce::File&)>;
    using CreationTimeReader = std::function<juce::int64 (const juce::File&)>;

    using Stamp = FileStamp;

    void beginScan() noexcept { ++scanNumber; }
    /** Drops every file the scan since beginScan did not ask for. */
    void finishScan();

    /** The file's metadata when a read with the same stamp is kept (it then counts as asked for
        by this scan); null otherwise. */
    const BrowserMetadata* known (const juce::File& file, const Stamp& stamp);

    /** Keeps what a read of the file (made elsewhere, with the file at `stamp`) found, with its
        creation time. */
    void store (const juce::File& file, const Stamp& stamp, const BrowserMetadata& metadata, juce::int64 creationTime);

    /** The file's creation time, kept with its metadata (read through `readCreationTime` when the
        read left none). */
    juce::int64 creationTime (const juce::File& file, const CreationTimeReader& readCreationTime);

    /** The factory override key of a file under a factory folder, kept with its metadata (call
        metadata first); `makeKey` is asked once per file and folder. */
    juce::String factoryKey (const juce::File& file, const juce::File& factoryFolder,
                             const std::function<juce::String()>& makeKey);

    /** The row last kept for the file, when the file's stamp is still the one its metadata was
        read with; null otherwise. A row found counts as asked for by this scan. */
    const BrowserItem* keptRow (const juce::File& file, const Stamp& stamp);

    /** Keeps the row built from the file's metadata (call metadata first); reading the file again
        drops it. */
    void keepRow (const juce::File& file, const BrowserItem& row);

    /** Drops every kept row but keeps the metadata: for when what rows are built from besides
        the file itself changed. */
    void forgetRows();

    /** Reads the file again whatever its stamp says (it was just written). */
    const BrowserMetadata& refresh (const juce::File& file, const Reader& read);

    void forget (const juce::File& file) { entries.erase (file.getFullPathName()); }
    size_t size() const noexcept { return entries.size(); }

    /** Files whose reads were kept since construction: what tests and benchmarks count. */
    std::uint64_t getReadCount() const noexcept { return readCount; }

private:
    struct Entry
    {
        Stamp stamp;
        BrowserMetadata metadata;
        juce::int64 creationTime = 0;
        bool hasCreationTime = false;
        juce::String factoryFolder; // what factoryKey was made for
        juce::String factoryKey;
        bool hasFactoryKey = false;
        BrowserItem row;
        bool hasRow = false;
        std::uint64_t lastScan = 0;
        std::uint64_t readInScan = 0;
    };

    Entry& keep (const juce::File& file, const Stamp& stamp, const BrowserMetadata& metadata);

    // Keyed by full path, looked up once per file per scan: hashed and compared by bytes.
    std::unordered_map<juce::String, Entry, StringBytesHash, StringBytesEqual> entries;
    std::uint64_t scanNumber = 0;
    std::uint64_t readCount = 0;
};

} // namespace Service
