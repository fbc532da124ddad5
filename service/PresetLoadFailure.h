#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Service
{

enum class FileReadOutcome;

/** Why a preset file that was refused could not be loaded, in the terms a user can act on. */
enum class PresetLoadFailure
{
    missing,          // no such file any more
    symbolicLinkLoop, // the path's links point round in a circle
    namedPipe,        // a FIFO named like a preset (or a link to one): never opened for reading
    device,           // a character or block device (or a link to one)
    folder,           // a folder named like a preset
    socket,           // a local socket
    notRegularFile,   // anything else that is not a regular file
    unreadable,       // there, but the system would not let it be read
    tooLarge,         // larger than any preset can be
    damaged,          // read, but its content is not a preset this version can play
    notAnswering      // its read has not answered (a mount that stopped answering)
};

/** What stands at the path when it is no regular file: a pipe, a device, a folder, a socket, a
    link loop (links followed). Nothing for a regular file or for nothing there at all. Found by
    stat and lstat alone: the entry is never opened, so a pipe or a device cannot hold the caller. */
std::optional<PresetLoadFailure> presetEntryKindProblem (const juce::File& file);

/** True when the path names a regular file (links followed): the only kind of entry that can be
    read, edited, renamed or published as a preset. One stat. */
bool isRegularPresetEntry (const juce::File& file);

/** Asked after a load was refused: what the file itself shows. An entry that is no regular file is
    named by its kind without being opened; a file that reads in full was refused for its content,
    so it is damaged. */
PresetLoadFailure whyPresetFileFailed (const juce::File& file);

/** Why a preset file whose read ended with `outcome` cannot be loaded; none for a file read. */
std::optional<PresetLoadFailure> refusalOfRead (const juce::File& file, FileReadOutcome outcome);

/** True when nothing stands at the path any more, so that a list may drop it without a word. A
    link loop, a folder or a pipe still stands there, and is named with its reason instead. */
bool presetFileIsGone (const juce::File& file);

/** "the file is damaged", "it is a named pipe", and the like. */
juce::String describePresetLoadFailure (PresetLoadFailure failure);

/** "Couldn't <verb> B: the file is damaged": the file's name without its extension. Every message
    about an entry that could not be used is built here, so that all places (the arrows, both
    browsers, drops, publishing) word it alike. */
juce::String presetFailureMessage (const juce::String& verb, const juce::File& file, PresetLoadFailure failure);

/** "Couldn't find B: the file is gone": the preset in force names a file that is no longer
    there (a state restored on another machine, a file removed behind the editor's back). */
juce::String presetInForceMissingMessage (const juce::File& file);

/** "Couldn't load B: the file is damaged". */
juce::String presetLoadFailureMessage (const juce::File& file, PresetLoadFailure failure);

/** The same, with the reason read from the file now (whyPresetFileFailed). */
juce::String presetLoadFailureMessage (const juce::File& file);

} // namespace Service
