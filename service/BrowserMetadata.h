#pragma once

#include "service/PresetLoadFailure.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace Service
{

/** What the library learns about one local preset file without loading it. */
struct BrowserMetadata
{
    juce::String name;
    juce::String description;
    /** Comma-separated tag text. */
    juce::String tags;
    /** The file's artist. */
    juce::String author;
    /** Milliseconds since 1970-01-01 UTC; 0 when unknown. */
    juce::int64 createdAtMs = 0;
    juce::String remoteSlug;
    /** Lane count of a plug-in preset; -1 when absent. */
    juce::int32 numLanes = -1;
    /** Mixer mode of a plug-in preset (0 Blend, 1 Scan, 2 Series); -1 when absent. */
    juce::int32 mixerMode = -1;
    /** Why the file cannot be loaded as a preset, as far as reading it shows (too large, damaged,
        not there); none for a file that reads as a preset. */
    std::optional<PresetLoadFailure> refusal;
};

} // namespace Service
