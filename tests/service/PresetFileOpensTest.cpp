#include "service/PresetFileLimits.h"
#include "support/HostilePaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

namespace preset_file_opens_test
{

namespace
{
struct Open
{
    std::string path;
    int flags;
};

std::mutex openLock;
std::vector<Open> opens;

int recordingOpen (const char* path, int flags)
{
    {
        const std::lock_guard<std::mutex> guard (openLock);
        opens.push_back ({ path, flags });
    }
    return ::open (path, flags);
}

std::vector<Open> takeOpens()
{
    const std::lock_guard<std::mutex> guard (openLock);
    return std::exchange (opens, {});
}

struct Folder
{
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("halvo-preset-opens-" + juce::String (::getpid()));
    Folder() { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }
};
} // namespace

// A pipe, a device, a link to either, a link loop and a folder are only ever opened for their
// kind (O_PATH: no device's driver runs, no pipe without a writer holds the caller), never for
// reading. A regular file is opened for reading through the descriptor its look opened, so that
// a file swapped in behind the path meanwhile is not the one read.
TEST (PresetFileOpens, OnlyARegularFileIsOpenedForReading)
{
    const Folder place;
    const halvo_test::HostilePaths hostile (place.folder, ".plvpreset");
    const Service::ScopedOpenReplacement recording (&recordingOpen);

    for (const auto& path : hostile.all())
    {
        SCOPED_TRACE (path.file.getFullPathName());
        takeOpens();
        juce::MemoryBlock bytes;
        Service::FileReadOutcome read {}, looked {};
        EXPECT_TRUE (hostile.returnsUnaided ([&]
        {
            read = Service::readPresetFile (path.file, bytes).outcome;
            looked = Service::lookAtFile (path.file);
        })) << "waited on the pipe";
        EXPECT_EQ (read, looked);
        EXPECT_TRUE (read == Service::FileReadOutcome::notRegularFile || read == Service::FileReadOutcome::symbolicLinkLoop);

        const auto made = takeOpens();
        EXPECT_EQ (made.size(), 2u);
        for (const auto& open : made)
        {
            EXPECT_EQ (open.path, path.file.getFullPathName().toStdString());
            EXPECT_NE (open.flags & O_PATH, 0) << "opened for reading";
        }
    }

    const auto preset = place.folder.getChildFile ("Regular.plvpreset");
    ASSERT_TRUE (preset.replaceWithText ("a preset's bytes"));
    takeOpens();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (Service::readPresetFile (preset, bytes));
    EXPECT_EQ (bytes.toString(), "a preset's bytes");
    const auto made = takeOpens();
    ASSERT_EQ (made.size(), 2u);
    EXPECT_EQ (made[0].path, preset.getFullPathName().toStdString());
    EXPECT_NE (made[0].flags & O_PATH, 0) << "looked at first";
    EXPECT_EQ (made[1].path.rfind ("/proc/self/fd/", 0), 0u) << "read through the descriptor looked at, not the path again";
    EXPECT_EQ (made[1].flags & (O_PATH | O_ACCMODE), O_RDONLY);
    EXPECT_EQ (Service::lookAtFile (preset), Service::FileReadOutcome::read);
}

} // namespace preset_file_opens_test
