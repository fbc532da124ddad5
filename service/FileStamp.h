#pragma once

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
struct stat;
#endif

namespace Service
{

/** What a file's directory entry says about its content: equal stamps, same content. */
struct FileStamp
{
    juce::int64 size = -1; // -1: missing, unreadable or not a regular file
    juce::int64 modifiedNs = 0;
    juce::int64 changedNs = 0; // inode change time where the system has one (0 elsewhere)

    bool operator== (const FileStamp&) const = default;

    /** A file a listing named whose own lookup has not answered yet: its kind, size and times are
        not known. */
    static constexpr juce::int64 notLookedUpSize = -2;
    static FileStamp notLookedUp() { return { notLookedUpSize, 0, 0 }; }
    bool isLookedUp() const { return size != notLookedUpSize; }

    /** One stat of the path. */
    static FileStamp of (const juce::File& file);

    /** A folder's stamp (size 0): it changes when an entry is added, removed or renamed in it.
        The empty stamp for anything that is not a folder. */
    static FileStamp ofFolder (const juce::File& folder);

   #if ! JUCE_WINDOWS
    /** From a stat already made (which follows symbolic links, as `of` does). */
    static FileStamp fromStat (const struct stat& info);
   #endif
};

} // namespace Service
