#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvo_test
{

/** Something other than a small regular file, standing at the path where a file of ours belongs. */
struct StandIn
{
    const char* what;
    std::function<bool (const juce::File&)> make; // makes it at the path; true when made
};

/** A pipe nobody writes (an open of it for reading waits for a writer for ever), a link to an
    endless device, an empty folder, and a file of 64 MiB (sparse), larger than any file of ours. */
inline std::vector<StandIn> standInsForAFile()
{
    return {
        { "a named pipe", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; } },
        { "a link to /dev/zero", [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, false); } },
        { "a folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); } },
        { "a file of 64 MiB", [] (const juce::File& f)
          { return f.create().wasOk() && ::truncate (f.getFullPathName().toRawUTF8(), 64 << 20) == 0; } },
    };
}

/** Ends a read waiting for a writer of the pipe at the path (it reads nothing then); true when
    one was waiting. A rescue for returnsUnrescued. */
inline bool endReadWaitingAtPipe (const juce::File& pipe)
{
    const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close (fd);
    return fd >= 0;
}

} // namespace halvo_test
