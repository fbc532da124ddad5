#pragma once

#include <juce_core/juce_core.h>

namespace Service::FileCreationTime
{

/**
    When a file was created, in milliseconds since 1970-01-01 UTC; 0 when its attributes cannot be
    read. Stable across the product's own rewrites, which replace a file through a temporary file
    and a rename and so give it a new inode:

    1. the creation stamp that AtomicFileWriter carried over from the file it replaced (the
       extended attribute "user.halvo.createdMs"), when the file system keeps extended attributes;
    2. else the birth time (statx, STATX_BTIME), when the file system records one;
    3. else the modification time (older kernels, file systems without birth times; this one does
       move on every rewrite).

    juce::File::getCreationTime is not used: on Linux it reports the status-change time, which
    moves on every write, rename or permission change.
*/
juce::int64 millisecondsSinceEpoch (const juce::File& file);

/** Only the file system's own answer (steps 2 and 3 above), ignoring any carried stamp. */
juce::int64 fileSystemMilliseconds (const juce::File& file);

/** Records a creation time on a file (step 1); false when the file system refuses it. */
bool stamp (const juce::File& file, juce::int64 millisecondsSinceEpoch);

} // namespace Service::FileCreationTime
