/*
 * Finds a file's creation time by trying a stamp kept as decimal text in an extended attribute,
 * then the file system's own times. Zero means no answer throughout, so a stamp of zero or below
 * is neither written nor accepted.
 */
#include "service/FileCreationTime.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <cstring>

namespace Service::FileCreationTime
{

namespace
{
constexpr const char* stampAttribute = "user.halvo.createdMs";

juce::int64 readStamp (const juce::String& path)
{
    char buffer[32] = {};
    // One byte is held back for the terminator added below, since the stamp is stored without one;
    // a value longer than 31 bytes makes the call fail and counts as no stamp.
    const auto length = ::getxattr (path.toRawUTF8(), stampAttribute, buffer, sizeof (buffer) - 1);

    if (length <= 0)
        return 0;

    buffer[length] = 0;
    char* parsedEnd = nullptr;
    const long long value = std::strtoll (buffer, &parsedEnd, 10);
    // The whole text must be a number: "1500" gives 1500, while "1500x" stops the parse early and
    // gives 0.
    return (parsedEnd == buffer + length && value > 0) ? static_cast<juce::int64> (value) : 0;
}
} // namespace

juce::int64 fileSystemMilliseconds (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return 0;

   #if defined(STATX_BTIME)
    struct statx info {};

    if (::statx (AT_FDCWD, path.toRawUTF8(), 0, STATX_BTIME | STATX_MTIME, &info) == 0)
    {
        // A successful call may still lack a birth time, so the returned mask decides; 5 s and
        // 250000000 ns give 5250.
        if ((info.stx_mask & STATX_BTIME) != 0)
            return static_cast<juce::int64> (info.stx_btime.tv_sec) * 1000 + info.stx_btime.tv_nsec / 1000000;

        if ((info.stx_mask & STATX_MTIME) != 0)
            return static_cast<juce::int64> (info.stx_mtime.tv_sec) * 1000 + info.stx_mtime.tv_nsec / 1000000;
    }
   #endif

    struct stat fallback {};

    if (::stat (path.toRawUTF8(), &fallback) != 0)
        return 0;

    return static_cast<juce::int64> (fallback.st_mtim.tv_sec) * 1000 + fallback.st_mtim.tv_nsec / 1000000;
}

juce::int64 millisecondsSinceEpoch (const juce::File& file)
{
    const auto path = file.getFullPathName();

    if (path.isEmpty())
        return 0;

    if (const auto carried = readStamp (path); carried > 0)
        return carried;

    return fileSystemMilliseconds (file);
}

bool stamp (const juce::File& file, juce::int64 milliseconds)
{
    if (milliseconds <= 0 || file.getFullPathName().isEmpty())
        return false;

    const auto text = juce::String (milliseconds);
    return ::setxattr (file.getFullPathName().toRawUTF8(), stampAttribute,
                       text.toRawUTF8(), text.getNumBytesAsUTF8(), 0) == 0;
}

} // namespace Service::FileCreationTime
