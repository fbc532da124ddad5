#pragma once

#include "service/AtomicFileWriter.h"
#include "service/SettingsWriter.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/**
    The user's changes to factory presets, kept beside them in "factory-overrides.xml" in the user
    folder, since the factory folder is never written: a factory preset can be hidden (what
    deleting it does) and its name, description and tags replaced for display.

    What the lists of presets ask (known, isHidden, listLibrary) is answered from what is known
    without a look at the disk, which may lie on a share that does not answer: the file as last
    read on a thread of its own (SettingsFolderCache, kept for the whole process; readEarly begins
    a read anew, which shows what another process wrote) or as a write of ours left it. A change
    reads the file afresh and rewrites it whole (through a temporary file); the last writer wins.
*/
namespace Service::FactoryOverrideStore
{

namespace Ids
{
extern const juce::Identifier root;        // "FactoryOverrides"
extern const juce::Identifier entry;       // "Entry"
extern const juce::Identifier key;         // "key"
extern const juce::Identifier hidden;      // "hidden"
extern const juce::Identifier name;        // "name"
extern const juce::Identifier description; // "description"
extern const juce::Identifier tags;        // "tags"
} // namespace Ids

struct Override
{
    bool hidden = false;
    juce::String name;
    juce::String description;
    /** Comma-separated tag text as the caller passes it. */
    juce::String tags;

    /** An all-default override is never stored. */
    bool isDefault() const { return ! hidden && name.isEmpty() && description.isEmpty() && tags.isEmpty(); }
};

/** rootName + "/" + the file's path relative to the factory folder; empty when the file is not
    below the factory folder. Keys are compared exactly, letter case included. */
juce::String makeKey (const juce::File& file, const juce::File& factoryRoot, const juce::String& rootName);

/** The same from the file's path relative to the factory folder, for a caller that already has
    it (a walk of the folder), without asking the file system what the folder is. */
juce::String makeKeyFromRelativePath (const juce::String& relativePath, const juce::String& rootName);

/** <user folder>/factory-overrides.xml (AppDataPaths). */
juce::File getFile();

/** The stored tree, read from the disk; an empty "FactoryOverrides" tree when the file is
    missing, malformed or foreign. */
juce::ValueTree load();

/** The tree as known now, never a look at the disk; empty before the file's first read has
    ended. `whenRead` runs on the message thread once the read under way ends, once for each
    `teller` (SettingsFolderCache::known). */
juce::ValueTree known (std::function<void()> whenRead = {}, const void* teller = nullptr);

/** Begins a read of the file on a thread of its own unless one is under way, telling `whenRead`
    as `known` does. Never waits. */
void readEarly (std::function<void()> whenRead = {}, const void* teller = nullptr);

/** Writes the tree through a temporary file, checked on disk; a failed write leaves
    the old file, and its outcome's error says why (WriteProblem words it). An invalid tree writes
    nothing and fails. */
AtomicFileWriter::Outcome save (const juce::ValueTree& tree);

/** The first child whose "key" equals the key exactly; an invalid tree when none. */
juce::ValueTree findEntry (const juce::ValueTree& tree, const juce::String& key);

/** The key's override as the file holds it (read from the disk, for a change to it). */
Override read (const juce::String& key);
/** Whether the key's preset is hidden, as known now (never a look at the disk). */
bool isHidden (const juce::String& key);
/** Stores the override (an all-default one removes the entry) and saves the file. An empty key
    writes nothing and fails. */
AtomicFileWriter::Outcome write (const juce::String& key, const Override& values);

/** The key's override as known now (never a look at the disk): the file as last read with the
    changes made this session over it. */
Override knownOverride (const juce::String& key);

/** Keeps the override at once (known, isHidden and listLibrary tell it from now on) and hands the
    file's rewrite to the settings writer, never waiting: the write reads the file afresh there and
    lays every change made this session over it (latest wins). `written` is told on the writer's
    thread. An empty key changes nothing and is told nothing. */
void change (const juce::String& key, const Override& values, SettingsWriter::Written written);

/** Forgets a change whose write was refused, unless the key was changed again since: what is known
    goes back to what the file holds. */
void withdraw (const juce::String& key, const Override& values);

/** What restoring one library would undo, as the overrides know it: the presets it shows again
    and those whose title, description or tags go back to the file's own, each named by its
    file name without the extension (a preset can be in both lists). */
struct LibraryOverrides
{
    juce::StringArray hidden;
    juce::StringArray edited;

    bool isEmpty() const { return hidden.isEmpty() && edited.isEmpty(); }
};

/** The overrides restoreLibrary (rootName) would remove, in the order they are stored, as known
    now (never a look at the disk). */
LibraryOverrides listLibrary (const juce::String& rootName);

/** Removes every override of one library (keys beginning with rootName + "/"); the file is saved
    only when something was removed. An empty root name writes nothing and succeeds. */
AtomicFileWriter::Outcome restoreLibrary (const juce::String& rootName);

/** restoreLibrary as `change` makes a change: known at once (the library's overrides gone, this
    session's earlier changes of it too), the file rewritten by the settings writer without the
    library's entries, after any write handed over before and before any handed over later; a
    change made after it is laid over it. An empty root name changes nothing and is told nothing. */
void restoreLibraryInBackground (const juce::String& rootName, SettingsWriter::Written written);

} // namespace Service::FactoryOverrideStore
