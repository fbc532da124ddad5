#pragma once

#include "service/PresetLoadFailure.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace Service
{

/** The kind of a preset, by its file extension. */
enum class PresetType : juce::int32
{
    Plugin = 0,           // ".plvpreset"
    TransferFunction = 1, // ".tfunc"
    Other = 2             // anything else; in a query's library field: both libraries
};

/**
    One row of a preset list: a local preset file or an online catalogue preset. Carries everything
    the browser filters, searches, sorts and groups by, so lists are plain values that are copied,
    sorted and filtered freely.
*/
struct BrowserItem
{
    /** The preset file; empty for remote rows. */
    juce::File file;
    PresetType type = PresetType::Other;
    juce::String name;
    juce::String author;
    juce::String description;
    /** User tags: trimmed, no empty entry, no exact duplicate. */
    juce::StringArray tags;
    /** Tags derived from the content ("PLV", "Single", "Scan", ...). */
    juce::StringArray typeTags;
    /** Milliseconds since 1970-01-01 UTC; 0 when unknown. */
    juce::int64 createdAtMs = 0;
    bool isFactory = false;
    /** The row's key in the factory overrides; empty for user rows. */
    juce::String factoryKey;
    /** Lower-case text that free-text search looks in. */
    juce::String searchText;
    /** Folder label ("User", "User/Bass", "Heavy/Metal", a scan folder's name, ...); empty for
        remote rows and for presets at the top of the factory folder. */
    juce::String folder;
    /** The extra scan folder the file was found in; empty for the user and factory folders and
        for remote rows. Scan folders of one name share their label, not this. */
    juce::File scanFolder;
    bool isRemote = false;
    /** The catalogue slug; for local rows the slug stored in the file by an upload or download. */
    juce::String remoteSlug;
    /** From the catalogue; 0 for local rows. */
    juce::int64 fileSize = 0;
    juce::int32 downloadCount = 0;
    /** The catalogue's ISO 8601 update time; empty for local rows. */
    juce::String updatedAt;
    /** Why the local file cannot be loaded as a preset, as the library read it; none for a
        file that reads as one, and for remote rows. */
    std::optional<PresetLoadFailure> refusal;
    /** A local file listed by its name while its read has not landed yet. */
    bool detailsPending = false;
};

} // namespace Service
