#pragma once

#include "service/TransferFunctionPresetSerializer.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <optional>

namespace dsp_core
{
class LaneMixer;
}

/**
    The ".plvpreset" whole-plug-in preset: one binary ValueTree, root "PLVPreset",
    "formatVersion" 3, children in order "metadata", the parameter tree ("PARAMETERS"),
    "pluginSettings", the lane mixer's "LaneMixer" tree and, when it could be rendered, a
    "Thumbnail" of the curve at five morph positions. Readers accept any version from 1 up.
*/
namespace Service::PluginPresetSerializer
{

constexpr int writtenFormatVersion = 3;
constexpr int thumbnailSamples = 128;
constexpr int thumbnailMorphPositions = 5;

namespace Ids
{
extern const juce::Identifier root;              // "PLVPreset"
extern const juce::Identifier formatVersion;     // "formatVersion"
extern const juce::Identifier metadata;          // "metadata"
extern const juce::Identifier name;              // "name"
extern const juce::Identifier description;       // "description"
extern const juce::Identifier tags;              // "tags"
extern const juce::Identifier artist;            // "artist"
extern const juce::Identifier createdAt;         // "createdAt"
extern const juce::Identifier parameters;        // "PARAMETERS"
extern const juce::Identifier pluginSettings;    // "pluginSettings"
extern const juce::Identifier oversampling;      // "oversampling"
extern const juce::Identifier dcBlocking;        // "dcBlocking"
extern const juce::Identifier overflowMode;      // "overflowMode"
extern const juce::Identifier gainLink;          // "gainLink"
extern const juce::Identifier gainLinkReference; // "gainLinkReference"
extern const juce::Identifier hysteresis;        // "hysteresis"
extern const juce::Identifier autoNormalize;     // "autoNormalize"
extern const juce::Identifier laneMixer;         // "LaneMixer"
extern const juce::Identifier numLanes;          // "numLanes"
extern const juce::Identifier mixerMode;         // "mixerMode"
extern const juce::Identifier thumbnail;         // "Thumbnail"
extern const juce::Identifier numSamples;        // "numSamples"
extern const juce::Identifier numMorphPositions; // "numMorphPositions"
extern const juce::Identifier samples;           // "samples"
} // namespace Ids

/** The six plug-in settings as the file stores them, and the gain link's reference (written
    after them when the record has one). */
struct SettingsValues
{
    int oversampling = 0;
    bool dcBlocking = true;
    int overflowMode = 0;
    bool gainLink = false;
    bool hysteresis = false;
    bool autoNormalize = false;
    std::optional<float> gainLinkReference;
};

/** Takes the values from any record with the six fields of the plug-in settings (the
    processor's PluginSettings), so this format does not depend on the processor. */
/** A field's plain value: fields shared with the audio thread wrap theirs behind get(). */
template <typename Field>
auto plainValueOf (const Field& field)
{
    if constexpr (requires { field.get(); })
        return field.get();
    else
        return field;
}

template <typename Settings>
SettingsValues settingsValuesOf (const Settings& settings)
{
    SettingsValues values;
    values.oversampling = static_cast<int> (plainValueOf (settings.oversampling));
    values.dcBlocking = static_cast<bool> (plainValueOf (settings.dcBlocking));
    values.overflowMode = static_cast<int> (plainValueOf (settings.overflowMode));
    values.gainLink = static_cast<bool> (plainValueOf (settings.gainLink));
    values.hysteresis = static_cast<bool> (plainValueOf (settings.hysteresis));
    values.autoNormalize = static_cast<bool> (plainValueOf (settings.autoNormalize));
    if constexpr (requires { settings.gainLinkReference; })
        values.gainLinkReference = static_cast<float> (plainValueOf (settings.gainLinkReference));
    return values;
}

using WriteResult = TransferFunctionPresetSerializer::WriteResult;

struct ReadResult
{
    bool ok = false;
    /** The trees share the parsed file's nodes; those found before a failing check are filled. */
    juce::ValueTree laneMixer;
    juce::ValueTree parameters;
    juce::ValueTree pluginSettings;
    juce::String error;
};

struct Metadata
{
    juce::String name;
    juce::String description;
    juce::String tags;
    juce::String artist;
    juce::String createdAt;
    /** -1 when the file has no "LaneMixer" child. */
    juce::int32 numLanes = -1;
    juce::int32 mixerMode = -1;
};

/** The "pluginSettings" node, properties in file order. */
juce::ValueTree makeSettingsTree (const SettingsValues& settings);

/** The "Thumbnail" node, or an invalid tree when the mixer cannot render finite thumbnails. */
juce::ValueTree makeThumbnail (const dsp_core::LaneMixer& laneMixer);

/** Builds the file from its parts; an invalid thumbnail is left out. Always succeeds. */
WriteResult serializeParts (const juce::ValueTree& laneMixerTree, const juce::ValueTree& thumbnail,
                            const juce::ValueTree& parameters, const SettingsValues& settings,
                            const juce::String& artist, const juce::String& description, const juce::String& tags);

/** The lane mixer's tree and thumbnail with the given parameter tree and settings. */
WriteResult serialize (const dsp_core::LaneMixer& laneMixer, const juce::ValueTree& parameters,
                       const SettingsValues& settings, const juce::String& artist,
                       const juce::String& description, const juce::String& tags);

template <typename Settings>
WriteResult serialize (const dsp_core::LaneMixer& laneMixer, const juce::ValueTree& parameters,
                       const Settings& settings, const juce::String& artist,
                       const juce::String& description, const juce::String& tags)
{
    return serialize (laneMixer, parameters, settingsValuesOf (settings), artist, description, tags);
}

/** Parses the bytes (through the binary tree guard) and checks the three required children. */
ReadResult deserialize (const void* data, int size);

/** The same check of a tree parseTree already gave: true when a load would take it. */
bool holdsAPreset (const juce::ValueTree& tree);

/** Never fails: empty strings and -1 lane fields for anything unreadable. */
Metadata readMetadata (const void* data, int size);

/** The same from a tree parseTree already gave, for callers that read more than the metadata. */
Metadata readMetadata (const juce::ValueTree& tree);

/** 0 for anything that is not a readable "PLVPreset" with a "formatVersion". */
int readFormatVersion (const void* data, int size);

/** The guarded parse every reader of this format uses; invalid for refused bytes. */
juce::ValueTree parseTree (const void* data, int size);

} // namespace Service::PluginPresetSerializer
