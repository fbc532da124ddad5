/*
 * Condenses a file's or folder's size and times into a stamp that can be compared for equality.
 * Both lookups take one stat of the path and share one conversion, except on Windows, where JUCE's
 * own calls supply the values. Whatever cannot be read, or is of the wrong kind, yields the
 * default stamp, whose size of -1 keeps it apart from an empty file's 0.
 */
#include "service/FileStamp.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace Service
{

#if ! JUCE_WINDOWS
// One call gives all three, with nanoseconds: a rewrite within the same millisecond still shows.
FileStamp FileStamp::fromStat (const struct stat& info)
{
    if (! S_ISREG (info.st_mode))
        return {};

    constexpr juce::int64 nanosPerSecond = 1000000000;
   #if JUCE_MAC || JUCE_IOS
    return { static_cast<juce::int64> (info.st_size),
             static_cast<juce::int64> (info.st_mtimespec.tv_sec) * nanosPerSecond + info.st_mtimespec.tv_nsec,
             static_cast<juce::int64> (info.st_ctimespec.tv_sec) * nanosPerSecond + info.st_ctimespec.tv_nsec };
   #else
    return { static_cast<juce::int64> (info.st_size),
             static_cast<juce::int64> (info.st_mtim.tv_sec) * nanosPerSecond + info.st_mtim.tv_nsec,
             static_cast<juce::int64> (info.st_ctim.tv_sec) * nanosPerSecond + info.st_ctim.tv_nsec };
   #endif
}
#endif

FileStamp FileStamp::of (const juce::File& file)
{
    const auto& path = file.getFullPathName();

    if (path.isEmpty())
        return {};

   #if JUCE_WINDOWS
    if (! file.existsAsFile())
        return {};

    // Milliseconds are scaled to nanoseconds to fit the field, so two writes within one
    // millisecond can share a time here.
    return { file.getSize(), file.getLastModificationTime().toMilliseconds() * 1000000, 0 };
   #else
    struct stat info {};
    return ::stat (path.toRawUTF8(), &info) == 0 ? fromStat (info) : FileStamp {};
   #endif
}

FileStamp FileStamp::ofFolder (const juce::File& folder)
{
    const auto& path = folder.getFullPathName();

    if (path.isEmpty())
        return {};

   #if JUCE_WINDOWS
    if (! folder.isDirectory())
        return {};

    return { 0, folder.getLastModificationTime().toMilliseconds() * 1000000, 0 };
   #else
    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return {};

    // The kind was checked above, before this overwrites it: fromStat gives the empty stamp for
    // anything but a regular file.
    info.st_mode = S_IFREG; // stamped as a file is, size aside
    info.st_size = 0;
    return fromStat (info);
   #endif
}

} // namespace Service
