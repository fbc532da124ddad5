#include "service/PresetFileLimits.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#include <atomic>
#include <string>

namespace Service
{

namespace
{
std::atomic<OpenFunction> installedOpen { nullptr };

#if ! JUCE_WINDOWS
FileReadOutcome outcomeOfOpenError (int error)
{
    switch (error)
    {
        case ENOENT:
        case ENOTDIR:
            return FileReadOutcome::missing;
        case ELOOP:
            return FileReadOutcome::symbolicLinkLoop;
        case ENXIO:   // a socket, or a device without a driver
        case ENODEV:
        case EISDIR:
            return FileReadOutcome::notRegularFile;
        default:
            return FileReadOutcome::unreadable;
    }
}

/** Closes the descriptor whichever way the read ends. */
struct Descriptor
{
    int fd;
    ~Descriptor() { if (fd >= 0) ::close (fd); }
};

FileReadOutcome readOpenRegularFile (int fd, juce::int64 maxBytes, juce::MemoryBlock& destination)
{
    struct stat info {};

    if (::fstat (fd, &info) != 0)
        return FileReadOutcome::unreadable;

    if (! S_ISREG (info.st_mode))
        return FileReadOutcome::notRegularFile;

    if (info.st_size > maxBytes)
        return FileReadOutcome::tooLarge;

    // One byte more than the limit allows tells a file that grew past it since fstat.
    const auto capacity = static_cast<size_t> (maxBytes) + 1;
    destination.setSize (juce::jmin (static_cast<size_t> (info.st_size) + 1, capacity), false);
    size_t filled = 0;

    for (;;)
    {
        if (filled == destination.getSize())
        {
            if (filled == capacity)
                return FileReadOutcome::tooLarge;

            destination.setSize (juce::jmin (filled * 2, capacity), false);
        }

        const auto got = ::read (fd, static_cast<char*> (destination.getData()) + filled, destination.getSize() - filled);

        if (got == 0)
            break;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;

            return FileReadOutcome::unreadable;
        }

        filled += static_cast<size_t> (got);
    }

    destination.setSize (filled, false);
    return FileReadOutcome::read;
}
#endif
} // namespace

FileRead readRegularFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination)
{
    destination.reset();
    const auto& path = file.getFullPathName();

    if (path.isEmpty())
        return { FileReadOutcome::missing };

   #if JUCE_WINDOWS
    if (file.isDirectory())
        return { FileReadOutcome::notRegularFile };

    if (! file.existsAsFile())
        return { FileReadOutcome::missing };

    if (file.getSize() > maxBytes)
        return { FileReadOutcome::tooLarge };

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return { FileReadOutcome::unreadable };

    const auto numRead = in.readIntoMemoryBlock (destination, static_cast<ssize_t> (maxBytes) + 1);
    const auto outcome = numRead > static_cast<size_t> (maxBytes) ? FileReadOutcome::tooLarge
                       : in.getStatus().failed()                  ? FileReadOutcome::unreadable
                                                                  : FileReadOutcome::read;
   #else
    // The path is first opened for its kind alone (O_PATH): that never blocks on a pipe and never
    // runs a device's driver (a serial port would raise its lines). Only a regular file is then
    // opened for reading, through the descriptor already held, so that a file swapped behind the
    // path in between is never the one read.
    const auto openFile = [replacement = installedOpen.load()] (const char* name, int flags)
    {
        return replacement != nullptr ? replacement (name, flags) : ::open (name, flags);
    };
    const Descriptor located { openFile (path.toRawUTF8(), O_PATH | O_CLOEXEC) };

    if (located.fd < 0)
        return { outcomeOfOpenError (errno) };

    struct stat kind {};
    if (::fstat (located.fd, &kind) != 0)
        return { FileReadOutcome::unreadable };
    if (! S_ISREG (kind.st_mode))
        return { FileReadOutcome::notRegularFile };

    // Non-blocking all the same: whatever the reopen reaches cannot hold the caller.
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    const auto reopenPath = "/proc/self/fd/" + std::to_string (located.fd);
    Descriptor descriptor { openFile (reopenPath.c_str(), flags) };

    if (descriptor.fd < 0 && errno == ENOENT)
    {
        // No /proc: open the path itself, and read it only if it is still the file looked at.
        descriptor.fd = openFile (path.toRawUTF8(), flags);
        struct stat opened {};
        if (descriptor.fd >= 0 && (::fstat (descriptor.fd, &opened) != 0 || opened.st_dev != kind.st_dev || opened.st_ino != kind.st_ino))
            return { FileReadOutcome::unreadable };
    }

    if (descriptor.fd < 0)
        return { outcomeOfOpenError (errno) };

    const auto outcome = readOpenRegularFile (descriptor.fd, maxBytes, destination);
   #endif

    if (outcome != FileReadOutcome::read)
        destination.reset();

    return { outcome };
}

FileReadOutcome lookAtFile (const juce::File& file)
{
    const auto& path = file.getFullPathName();
    if (path.isEmpty())
        return FileReadOutcome::missing;

   #if JUCE_WINDOWS
    if (file.isDirectory())
        return FileReadOutcome::notRegularFile;
    return file.existsAsFile() ? FileReadOutcome::read : FileReadOutcome::missing;
   #else
    const auto replacement = installedOpen.load();
    constexpr int flags = O_PATH | O_CLOEXEC;
    const Descriptor located { replacement != nullptr ? replacement (path.toRawUTF8(), flags) : ::open (path.toRawUTF8(), flags) };
    if (located.fd < 0)
        return outcomeOfOpenError (errno);

    struct stat kind {};
    if (::fstat (located.fd, &kind) != 0)
        return FileReadOutcome::unreadable;
    return S_ISREG (kind.st_mode) ? FileReadOutcome::read : FileReadOutcome::notRegularFile;
   #endif
}

FileRead readPresetFile (const juce::File& file, juce::MemoryBlock& destination)
{
    return readRegularFile (file, maxPresetFileBytes, destination);
}

ScopedOpenReplacement::ScopedOpenReplacement (OpenFunction replacement)
    : previous (installedOpen.exchange (replacement))
{
}

ScopedOpenReplacement::~ScopedOpenReplacement()
{
    installedOpen.store (previous);
}

} // namespace Service
