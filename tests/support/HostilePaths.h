#pragma once

#include "support/RescuedWork.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvo_test
{

/** A path that names no regular file, and what a refusal to load it must say. */
struct HostilePath
{
    juce::File file;
    juce::String reason; // after "Couldn't load <name>: "
};

inline const juce::String namedPipe = "it is a named pipe";
inline const juce::String device = "it is a device";
inline const juce::String folderEntry = "it is a folder";
inline const juce::String symbolicLinkLoop = "it is a symbolic link loop";

/**
    Names in a folder, each with the given extension, that no reader may open as a file: a pipe
    with no writer (an open of it for reading waits for one for ever), a link to that pipe, links
    to /dev/zero (endless) and /dev/null, a link to itself, and a folder. Removed again at the end.
*/
class HostilePaths
{
public:
    HostilePaths (const juce::File& folder, const juce::String& extension)
    {
        folder.createDirectory();
        const auto at = [&] (const char* name) { return folder.getChildFile (name + extension); };
        pipe = at ("Pipe");
        made = { { pipe, namedPipe },
                 { at ("Pipe Link"), namedPipe },
                 { at ("Zero"), device },
                 { at ("Null"), device },
                 { at ("Loop"), symbolicLinkLoop },
                 { at ("Folder"), folderEntry } };

        std::error_code ignored;
        ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600);
        std::filesystem::create_symlink (pipe.getFileName().toStdString(), pathOf (made[1].file), ignored);
        std::filesystem::create_symlink ("/dev/zero", pathOf (made[2].file), ignored);
        std::filesystem::create_symlink ("/dev/null", pathOf (made[3].file), ignored);
        std::filesystem::create_symlink (made[4].file.getFileName().toStdString(), pathOf (made[4].file), ignored);
        std::filesystem::create_directory (pathOf (made[5].file), ignored);
    }

    ~HostilePaths()
    {
        for (const auto& path : made)
        {
            std::error_code ignored;
            std::filesystem::remove (pathOf (path.file), ignored);
        }
    }

    /** The names made in the folder. */
    const std::vector<HostilePath>& inFolder() const { return made; }

    /** Those, and the devices themselves. */
    std::vector<HostilePath> all() const
    {
        auto paths = made;
        paths.push_back ({ juce::File ("/dev/zero"), device });
        paths.push_back ({ juce::File ("/dev/null"), device });
        return paths;
    }

    /**
        Runs the work on this thread and tells whether it returned by itself. A reader that opens
        the pipe as a file waits for a writer for ever: should the work still run after a generous
        wait, the pipe gets writers that close at once, which ends every such wait with an empty
        read, so that a test fails instead of hanging.
    */
    bool returnsUnaided (const std::function<void()>& work) const { return returnsUnaided ({ this }, work); }

    /** The same, with the pipes of several sets. */
    static bool returnsUnaided (const std::vector<const HostilePaths*>& sets, const std::function<void()>& work)
    {
        return returnsUnrescued (work, [&sets]
        {
            // Succeeds only while a reader waits in its open of the pipe.
            bool aided = false;
            for (const auto* set : sets)
            {
                if (const int fd = ::open (set->pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                {
                    aided = true;
                    ::close (fd);
                }
            }
            return aided;
        });
    }

private:
    static std::filesystem::path pathOf (const juce::File& file) { return file.getFullPathName().toStdString(); }

    juce::File pipe;
    std::vector<HostilePath> made;
};

} // namespace halvo_test
