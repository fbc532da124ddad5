#include "service/AtomicFileWriter.h"

#include "service/FileCreationTime.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace Service::AtomicFileWriter
{

juce::File temporaryFileFor (const juce::File& target)
{
    return target.getSiblingFile (target.getFileName() + ".tmp");
}

namespace
{
bool writeAndVerify (const juce::File& temporary, const void* data, size_t numBytes)
{
    {
        juce::FileOutputStream out (temporary, 16384);

        if (out.failedToOpen())
            return false;

        // FileOutputStream appends to an existing file; start from nothing in any case.
        if (! out.setPosition (0) || out.truncate().failed())
            return false;

        if (! out.write (data, numBytes))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    juce::MemoryBlock written;

    return temporary.loadFileAsData (written)
        && written.getSize() == numBytes
        && std::memcmp (written.getData(), data, numBytes) == 0;
}
} // namespace

bool write (const juce::File& target, const void* data, size_t numBytes)
{
    return writeVia (target, temporaryFileFor (target), data, numBytes);
}

bool writeVia (const juce::File& target, const juce::File& temporary, const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || target.getFullPathName().isEmpty() || target.isDirectory())
        return false;

    if (temporary.isDirectory() || (temporary.existsAsFile() && ! temporary.deleteFile()))
        return false;

    if (! writeAndVerify (temporary, data, numBytes))
    {
        temporary.deleteFile();
        return false;
    }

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
    {
        temporary.deleteFile();
        return false;
    }

    return true;
}

} // namespace Service::AtomicFileWriter
