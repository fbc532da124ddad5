#pragma once

#include <juce_core/juce_core.h>

namespace Service
{

/** Largest preset file read into memory. A plug-in preset of 100 painted lanes stays far below
    it; anything bigger is not a preset and is refused before it is read. */
constexpr juce::int64 maxPresetFileBytes = 64 * 1024 * 1024;

/** Why a file was or was not read, in the terms a user can act on. */
enum class FileReadOutcome
{
    read,
    missing,          // no such file (any more)
    symbolicLinkLoop, // the path's links point round in a circle
    notRegularFile,   // a folder, a pipe, a device, a socket: never read
    tooLarge,         // larger than the reader's limit
    unreadable        // there, but the system would not let it be read
};

struct FileRead
{
    FileReadOutcome outcome = FileReadOutcome::missing;
    explicit operator bool() const noexcept { return outcome == FileReadOutcome::read; }
};

/**
    Reads a whole regular file of at most maxBytes. The one way a file someone named (a saved
    state, a preset folder, a drop, the browser, an upload) is read: a pipe, a device or a folder
    behind the path could otherwise block the caller for good or feed it without end. The path
    is first opened for its kind alone (O_PATH, which neither blocks nor runs a device's driver);
    only a regular file is then opened for reading, through that same descriptor (a check of the
    path before the open could be raced by a swap), without blocking and without becoming a
    terminal, and no byte past the limit is read. On anything but `read` the destination is left
    empty.
*/
FileRead readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination);

/** readRegularFile with the preset size limit. */
FileRead readPresetFile (const juce::File& file, juce::MemoryBlock& destination);

/**
    What stands at the path, found without opening it for reading (O_PATH, then the descriptor's
    kind): `read` for a regular file that could be read, else why it would be refused. The size
    and the permission to read are not asked.
*/
FileReadOutcome lookAtFile (const juce::File& file);

/** The signature of open(2) as readRegularFile calls it. */
using OpenFunction = int (*) (const char* path, int flags);

/** Installs a replacement for the opens readRegularFile makes (the one for the kind with O_PATH,
    the one for reading through "/proc/self/fd/N" or the path), for its own lifetime (process-wide),
    then restores the previous one. For tests only: they hold a read as a file system that does
    not answer would. */
class ScopedOpenReplacement
{
public:
    explicit ScopedOpenReplacement (OpenFunction replacement);
    ~ScopedOpenReplacement();

    ScopedOpenReplacement (const ScopedOpenReplacement&) = delete;
    ScopedOpenReplacement& operator= (const ScopedOpenReplacement&) = delete;

private:
    OpenFunction previous;
};

} // namespace Service
