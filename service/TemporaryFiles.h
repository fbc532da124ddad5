#pragma once

#include <juce_core/juce_core.h>

namespace Service::TemporaryFiles
{

/** Temporary files older than this are left over from a write that never finished, whatever
    process id their name carries (a process id is used again after a restart). */
constexpr juce::int64 staleAgeMs = 60 * 60 * 1000;

/** A temporary sibling of the target that no other write uses: the target's name, the writing
    process's id, a random part and ".tmp" ("Sine Fold.tfunc.<pid>.<random>.tmp"). Writes of the
    same file by two processes (two plug-in instances, a second Standalone) never meet in one
    temporary file, and one left behind by a process that has gone can be told from one being
    written. */
juce::File forWriteOf (const juce::File& target);

/** The id of the process that wrote a temporary file named by forWriteOf; 0 for any other name
    (a user's own "notes.tmp" among them). */
int writerOf (const juce::File& temporary);

/** True when no process of that id runs. */
bool processIsGone (int pid);

/** Deletes the temporary files named by forWriteOf in the folder (and its sub-folders when asked)
    whose writer has gone, or that are older than the given age: what a write cut short by an
    exit, a crash or a power loss left. Files of another name, and those a running process may be
    writing now, stay. Symbolic links are not followed, and the sweep is bounded in depth and in
    entries looked at. */
void removeLeftBehind (const juce::File& folder, bool withSubFolders, juce::int64 minimumAgeMs = staleAgeMs);

} // namespace Service::TemporaryFiles
