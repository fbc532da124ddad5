#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Service::AtomicFileWriter
{

/** A new temporary file for one write, beside the target (TemporaryFiles::forWriteOf): it names
    the writing process, so the start-up sweep can tell one a crash left from one being written.
    A folder outside the product's own is noted for that sweep (TemporaryFiles::noteWriteInto). */
juce::File temporaryFileFor (const juce::File& target);

/** Whether a write waits until its bytes are on the storage device before the rename: a file a
    session end must find whole (the settings a logout leaves) is synced; a large file rewritten
    often (the catalogue) is not, as the rename alone already keeps it whole for this process. */
enum class Sync
{
    no,
    toDisk
};

/** How a write ended. */
struct Outcome
{
    bool written = false;
    /** The errno of the system call that refused the write (ENOSPC, EROFS, ...); 0 when the
        write worked or failed without one (bytes read back differ, the content was refused). */
    int systemError = 0;

    explicit operator bool() const noexcept { return written; }
};

/**
    Replaces the target's content with the bytes, never leaving it half-written, truncated or
    deleted:
    1. empty data is refused (an empty serialisation is a failure, not a new file);
    2. the bytes go to the temporary file (a stale one is deleted first, never appended to),
       every write(2) checked for a short count or an error;
    3. the temporary file is read back and compared with the bytes;
    4. the creation time and permissions of the file being replaced are carried over to the
       temporary file (FileCreationTime), so a rewrite does not make a preset look new;
    5. the temporary file is renamed over the target in one step.
    With Sync::toDisk the temporary file is flushed to the device (fsync) before the rename and the
    folder after it, so the new name never points at bytes a crash could still lose.
    Any failure deletes the temporary file and leaves the target as it was. The target's folder
    must exist; a target that is a folder is refused.
*/
bool write (const juce::File& target, const void* data, size_t numBytes);

/** The same write through a temporary file the caller names, for targets that several processes
    may write at once and so need a temporary file of their own per write. */
Outcome writeVia (const juce::File& target, const juce::File& temporary, const void* data, size_t numBytes,
                  Sync sync = Sync::no);

/** Writes what `produce` hands to the stream, for content too large to hold twice in memory. The
    same steps, except that instead of a read-back every write(2) must have taken all its bytes
    and the file on disk must hold exactly as many as were produced. `produce` returns false to
    abandon the write (the target then stays as it was). */
Outcome writeStreamVia (const juce::File& target, const juce::File& temporary,
                        const std::function<bool (juce::OutputStream&)>& produce);

inline bool write (const juce::File& target, const juce::MemoryBlock& block)
{
    return write (target, block.getData(), block.getSize());
}

} // namespace Service::AtomicFileWriter
