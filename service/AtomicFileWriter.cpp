#include "service/AtomicFileWriter.h"

#include "service/FileCreationTime.h"
#include "service/FileWriteCalls.h"
#include "service/PresetFileLimits.h"
#include "service/TemporaryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Service::AtomicFileWriter
{

juce::File temporaryFileFor (const juce::File& target)
{
    // A write cut short leaves this file behind: the next start's sweep must know to look there.
    TemporaryFiles::noteWriteInto (target.getParentDirectory());
    return TemporaryFiles::forWriteOf (target);
}

namespace
{
/** A new file written through a buffer, every write(2) checked: juce::FileOutputStream marks
    itself failed only when write(2) returns -1, so a short write on a full disk passes it. The
    first error is kept and everything after it is refused. */
class CheckedFileOutput final : public juce::OutputStream
{
public:
    CheckedFileOutput (const juce::File& file, size_t bufferSize)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
    {
        if (fd < 0)
            error = errno;
        else
            buffer.reserve (bufferSize);
    }

    ~CheckedFileOutput() override
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool write (const void* data, size_t numBytes) override
    {
        if (error != 0)
            return false;

        const auto* bytes = static_cast<const char*> (data);

        if (buffer.size() + numBytes > buffer.capacity())
        {
            flush();

            if (error != 0)
                return false;

            if (numBytes >= buffer.capacity())
                return writeOut (bytes, numBytes);
        }

        buffer.insert (buffer.end(), bytes, bytes + numBytes);
        position += (juce::int64) numBytes;
        return true;
    }

    void flush() override
    {
        if (error == 0 && ! buffer.empty())
        {
            const auto pending = (juce::int64) buffer.size();
            position -= pending;
            writeOut (buffer.data(), buffer.size());
        }

        buffer.clear();
    }

    juce::int64 getPosition() override          { return position; }
    bool setPosition (juce::int64) override     { return false; }

    /** Writes what is buffered, checks that the file holds every byte (on the device too when
        asked) and closes it; the errno of the first failure (EIO when the file's size disagrees
        without one), 0 on success. */
    int finish (Sync sync)
    {
        flush();

        if (error == 0 && sync == Sync::toDisk && ::fsync (fd) != 0)
            error = errno;

        if (error == 0)
        {
            struct stat info {};

            if (::fstat (fd, &info) != 0)
                error = errno;
            else if ((juce::int64) info.st_size != position)
                error = EIO;
        }

        if (fd >= 0 && ::close (fd) != 0 && error == 0)
            error = errno;

        fd = -1;
        return error;
    }

    bool opened() const noexcept    { return fd >= 0; }
    int getError() const noexcept   { return error; }

private:
    bool writeOut (const char* bytes, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto done = FileWriteCalls::write (fd, bytes, numBytes);

            if (done < 0 && errno == EINTR)
                continue;

            if (done <= 0)
            {
                // A write that takes nothing without an error cannot go on either.
                error = done < 0 ? errno : ENOSPC;
                return false;
            }

            bytes += done;
            numBytes -= (size_t) done;
            position += (juce::int64) done;
        }

        return true;
    }

    int fd = -1;
    int error = 0;
    juce::int64 position = 0;
    std::vector<char> buffer;
};

constexpr size_t smallBuffer = 16384;
constexpr size_t largeBuffer = 1 << 20;

bool sameBytes (const juce::File& file, const void* data, size_t numBytes)
{
    juce::MemoryBlock written;

    // A file longer than what was written differs: no byte past that length is read.
    return readRegularFile (file, (juce::int64) numBytes, written)
        && written.getSize() == numBytes
        && std::memcmp (written.getData(), data, numBytes) == 0;
}

Outcome failedWith (int systemError)
{
    return { false, systemError };
}

/** Makes a rename in the folder reach the device; a folder that cannot be synced (some file
    systems refuse) leaves the rename as the kernel holds it. */
void syncFolderOf (const juce::File& file)
{
    const auto fd = ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

/** The steps every write shares around writing the temporary file: refuse what cannot be a
    target, start from no temporary file, carry the old file's stamps over, rename. */
Outcome replaceThrough (const juce::File& target, const juce::File& temporary, size_t bufferSize,
                        const std::function<bool (juce::OutputStream&)>& produce,
                        const std::function<bool()>& verify, Sync sync)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return failedWith (EISDIR);

    if (temporary.isDirectory())
        return failedWith (EISDIR);

    if (temporary.existsAsFile() && ! temporary.deleteFile())
        return failedWith (errno);

    const auto abandon = [&temporary] (int systemError)
    {
        temporary.deleteFile();
        return failedWith (systemError);
    };

    {
        CheckedFileOutput out (temporary, bufferSize);

        if (! out.opened())
            return failedWith (out.getError());

        const bool produced = produce (out);

        if (const auto error = out.finish (sync); error != 0)
            return abandon (error);

        if (! produced)
            return abandon (0);
    }

    if (verify && ! verify())
        return abandon (0);

    if (target.existsAsFile())
    {
        FileCreationTime::stamp (temporary, FileCreationTime::millisecondsSinceEpoch (target));

        // Keep the replaced file's permissions rather than the process's defaults.
        struct stat info {};

        if (::stat (target.getFullPathName().toRawUTF8(), &info) == 0)
            ::chmod (temporary.getFullPathName().toRawUTF8(), info.st_mode & 07777);
    }

    // rename(2) replaces the target atomically; juce::File::moveFileTo would delete it first.
    if (std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return abandon (errno);

    if (sync == Sync::toDisk)
        syncFolderOf (target);

    return { true, 0 };
}
} // namespace

bool write (const juce::File& target, const void* data, size_t numBytes)
{
    return writeVia (target, temporaryFileFor (target), data, numBytes).written;
}

Outcome writeVia (const juce::File& target, const juce::File& temporary, const void* data, size_t numBytes, Sync sync)
{
    if (data == nullptr || numBytes == 0)
        return failedWith (0);

    return replaceThrough (target, temporary, smallBuffer,
                           [&] (juce::OutputStream& out) { return out.write (data, numBytes); },
                           [&] { return sameBytes (temporary, data, numBytes); }, sync);
}

Outcome writeStreamVia (const juce::File& target, const juce::File& temporary,
                        const std::function<bool (juce::OutputStream&)>& produce)
{
    return replaceThrough (target, temporary, largeBuffer, produce, {}, Sync::no);
}

} // namespace Service::AtomicFileWriter
