#pragma once

#include "service/LeavableThread.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace Service::TemporaryFiles
{

/** Temporary files older than this are left over from a write that never finished, whoever wrote
    them (no write takes that long; a file of another machine, or of an earlier boot of this one,
    goes then). */
constexpr juce::int64 staleAgeMs = 60 * 60 * 1000;

/** Who wrote a temporary file: a process told apart from every other, on any machine sharing
    the folder and in any process namespace (a sandboxed host). */
struct Writer
{
    int pid = 0;
    std::uint64_t startTime = 0;    // when the process started, in clock ticks since boot
    std::uint64_t pidNamespace = 0; // the inode of its pid namespace
    juce::String machine;           // the boot id of the machine it ran on (16 hex digits)

    bool operator== (const Writer&) const = default;
};

/** This process, as a name of forWriteOf records it. */
const Writer& thisProcess();

/** A temporary sibling of the target that no other write uses: the target's name, its writer
    (pid, start time, pid namespace and machine), a random part and ".tmp"
    ("Sine Fold.tfunc.4242-1a2b3c-effffffc-06156d9ab10648f6.0123456789abcdef.tmp"). Writes of the
    same file by two processes (two plug-in instances, a second Standalone, a host in a sandbox)
    never meet in one temporary file, and one left behind by a process that has gone can be told
    from one being written. */
juce::File forWriteOf (const juce::File& target);

/** The writer a name given by forWriteOf records; nothing for any other name (a user's own
    "notes.tmp" among them) and for the names of earlier versions, which record only a pid. */
std::optional<Writer> identify (const juce::File& temporary);

/** The pid in a name of forWriteOf, or in one of earlier versions ("<target>.<pid>.<32 hex
    digits>.tmp"); 0 for any other name. */
int writerOf (const juce::File& temporary);

/** True only when the file's name records a writer of this machine and pid namespace that is
    surely gone: no process has its pid, or the one that has it started at another time (the pid
    was used again). A writer of another machine or namespace, or a name that does not say, is
    never judged gone. */
bool writerIsGone (const juce::File& temporary);

/** Deletes the temporary files named by forWriteOf (or by earlier versions) in the folder, and
    its sub-folders when asked, whose writer is gone (writerIsGone) or that are older than the
    given age: what a write cut short by an exit, a crash or a power loss left. Files of another
    name, and those a running process may be writing now, stay. Symbolic links are not followed,
    and the sweep is bounded in depth and in entries looked at. */
void removeLeftBehind (const juce::File& folder, bool withSubFolders, juce::int64 minimumAgeMs = staleAgeMs);

/** The same for the temporary files of one target only, for a folder shared with other
    programs' files (~/.config). */
void removeLeftBehindOf (const juce::File& target, juce::int64 minimumAgeMs = staleAgeMs);

/** Notes that a write of ours goes through a temporary file in `folder`. A folder outside the
    product's own (a scan folder the user added) is recorded in the user settings folder, so the
    start's sweep looks in a user's folder only where something of ours may have been left. Never
    waits: the record is written by a thread of its own, once per folder and process. It names at
    most a thousand folders, a folder in the user's home by its path from there ("~/.config"), and
    a record that is not a small regular file of ours (a pipe, a device, a huge file) is refused,
    said once on the log, and replaced. */
void noteWriteInto (const juce::File& folder);

/** The folders outside the product's own that noteWriteInto recorded (or is recording) and no
    sweep has yet found clean. Reads the record file (in the product's own settings folder); lines
    naming a folder in another user's home are left out. */
juce::Array<juce::File> foldersWrittenInto();

/** Waits until every note and sweep result handed over so far is in the record, or was refused
    by the disk; true when that happened within the time. */
bool waitUntilRecorded (int timeoutMs);

/** A folder the start's sweep looks in. */
struct SweepPlace
{
    juce::File folder;
    bool withSubFolders = false;
};

/** Runs removeLeftBehind over each place, then over each folder foldersWrittenInto names that
    belongs to this user (a noted folder found with nothing of ours left, or another user's, is
    dropped from the record), on `thread`, whose owner never waits for it: as the owner goes it
    leaves the thread behind (LeavableThread::leaveBehind with AtExit::abandon, which joins one
    that has ended). Returns at once. A folder a sweep is still looking at is not looked at again
    meanwhile, so a folder that never answers holds one thread however many starts come and go. */
void sweepInBackground (LeavableThread& thread, std::vector<SweepPlace> places);

/** Sweeps started by sweepInBackground that have not ended. */
int sweepsUnderWay();

} // namespace Service::TemporaryFiles
