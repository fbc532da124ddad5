#pragma once

#include "service/SettingsFile.h"
#include "service/SettingsWriter.h"
#include "service/library/BrowserItem.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

/**
    The extra folders the user picked for each preset kind, kept between sessions in the settings
    file "custom-scan-paths.xml" (user folder, AppDataPaths): key "plvPaths" for plug-in presets,
    "tfuncPaths" for transfer functions, each a list of full folder paths joined with ";".

    `get` answers with what is known without a look at the disk (the settings folder may not
    answer): the file as last read on a thread of its own (SettingsFolderCache, read anew as an
    editor opens) or as a change of ours left it. A change opens the file afresh and writes it
    before returning. Paths are compared exactly, letter case included. Message thread only.
*/
namespace Service::CustomScanPaths
{

/** The settings file; destroying it saves pending changes. */
std::unique_ptr<SettingsFile> openSettings();

/** The key a kind stores its folders under: "plvPaths" for Plugin, "tfuncPaths" for any other. */
juce::String keyFor (PresetType type);

/** The stored folders as known now, in stored order, blank entries dropped; empty when nothing is
    stored or the file's first read has not ended. `whenRead` runs on the message thread once the
    read under way ends, once for each `teller` (SettingsFolderCache::known). */
juce::StringArray get (PresetType type, std::function<void()> whenRead = {}, const void* teller = nullptr);

/** Begins a read of the file on a thread of its own unless one is under way. Never waits. */
void readEarly();

/** Appends a folder unless it is already stored. A path holding ";" is refused (false), since it
    would read back as two folders and could never be removed again. True when the folder is
    stored afterwards: false also when the settings file could not be written, the old file then
    staying whole. On false, `why` (when given) gets the reason in words ("the disk is full"). */
bool add (PresetType type, const juce::String& path, juce::String* why = nullptr);

/** Removes every stored entry equal to the path. False when the settings file could not be
    written (the old file, which still lists the folder, stays whole), with the reason in `why`. */
bool remove (PresetType type, const juce::String& path, juce::String* why = nullptr);

/** The settings file's place (never a look at the disk). */
juce::File storedFile();

/** Whether `add` would refuse the path, with the reason in `why`. */
bool refuses (const juce::String& path, juce::String* why = nullptr);

/** As add and remove, never waiting: the change is kept at once (get tells it from now on) and the
    file's rewrite is handed to the settings writer, which reads the file afresh there and makes
    every change of this session over it in the order made. `written` is told on the writer's
    thread. A path add refuses is neither kept nor written. */
void addInBackground (PresetType type, const juce::String& path, SettingsWriter::Written written);
void removeInBackground (PresetType type, const juce::String& path, SettingsWriter::Written written);

} // namespace Service::CustomScanPaths
