#pragma once

#include <juce_core/juce_core.h>

namespace Service::AtomicFileWriter
{

/** The temporary file a write goes through: the target's name with ".tmp" appended, beside it. */
juce::File temporaryFileFor (const juce::File& target);

/**
    Replaces the target's content with the bytes, never leaving it half-written, truncated or
    deleted:
    1. empty data is refused (an empty serialisation is a failure, not a new file);
    2. the bytes go to the temporary file (a stale one is deleted first, never appended to);
    3. the temporary file is read back and compared with the bytes;
    4. the creation time and permissions of the file being replaced are carried over to the
       temporary file (FileCreationTime), so a rewrite does not make a preset look new;
    5. the temporary file is renamed over the target in one step.
    Any failure deletes the temporary file and leaves the target as it was. The target's folder
    must exist; a target that is a folder is refused.
*/
bool write (const juce::File& target, const void* data, size_t numBytes);

/** The same write through a temporary file the caller names, for targets that several processes
    may write at once and so need a temporary file of their own per write. */
bool writeVia (const juce::File& target, const juce::File& temporary, const void* data, size_t numBytes);

inline bool write (const juce::File& target, const juce::MemoryBlock& block)
{
    return write (target, block.getData(), block.getSize());
}

} // namespace Service::AtomicFileWriter
