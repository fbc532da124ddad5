#pragma once

#include <juce_core/juce_core.h>

namespace Service
{

/** Why a preset file that was refused could not be loaded, in the terms a user can act on. */
enum class PresetLoadFailure
{
    missing,          // no such file any more
    symbolicLinkLoop, // the path's links point round in a circle
    notRegularFile,   // a folder, a pipe or a device named like a preset: never opened for reading
    unreadable,       // there, but the system would not let it be read
    tooLarge,         // larger than any preset can be
    damaged           // read, but its content is not a preset this version can play
};

/** Asked after a load was refused: what the file itself shows. A file that reads in full was
    refused for its content, so it is damaged. */
PresetLoadFailure whyPresetFileFailed (const juce::File& file);

/** True when nothing stands at the path any more, so that a list may drop it without a word. A
    link loop, a folder or a pipe still stands there, and is named with its reason instead. */
bool presetFileIsGone (const juce::File& file);

/** "the file is damaged", and the like. */
juce::String describePresetLoadFailure (PresetLoadFailure failure);

/** "Couldn't load B: the file is damaged": the file's name without its extension. */
juce::String presetLoadFailureMessage (const juce::File& file, PresetLoadFailure failure);

} // namespace Service
