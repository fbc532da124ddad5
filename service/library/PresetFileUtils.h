#pragma once

#include "service/BrowserMetadata.h"
#include "service/library/BrowserItem.h"

#include <juce_core/juce_core.h>

/**
    Helpers shared by both preset formats (".tfunc" and ".plvpreset"): the kind of a file, the
    one-line display text of a preset, and the in-place rewrites of a preset's "metadata" node.

    A rewrite changes nothing but that node (and, for updateMetadata, raises an old format version
    to the first one that has every metadata field). It goes through a temporary file of its own, which is then
    renamed over the preset, so an interrupted or failed rewrite leaves the preset as it was.
    Message thread only.
*/
namespace Service::PresetFileUtils
{

/** name, then " by " and the artist when there is one, then " : " and the description when
    there is one. */
juce::String formatDisplayName (const juce::String& name, const juce::String& artist, const juce::String& description);

/** Plugin for ".plvpreset", TransferFunction for ".tfunc" (ignoring case), Other otherwise. */
PresetType presetTypeForFile (const juce::File& file);

/** Stores the metadata's name, description, tags and author ("artist") in the file, empty values
    included. False, with the file untouched, for a folder, a missing or unparsable file or a
    failed write; `why` (when given) then gets the reason in words ("the disk is full"). */
bool updateMetadata (const juce::File& file, const BrowserMetadata& metadata, juce::String* why = nullptr);

/** Ties a local file to its community copy: stores the slug and each of name, description, tags
    (joined with ", ") and artist that is not empty; the format version is left alone. Same
    failure rules as updateMetadata; a refused write leaves its errno in systemError when given
    (0 for any other failure). */
bool updateRemoteSlug (const juce::File& file, const juce::String& slug, const juce::String& name,
                       const juce::String& description, const juce::StringArray& tags, const juce::String& artist,
                       int* systemError = nullptr);

} // namespace Service::PresetFileUtils
