// The built Standalone executable started where no display answers: it says so on the standard
// error, in one line, and ends with a failure status, neither crashing nor hanging.

#include "support/SelfSpawn.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <sys/socket.h>
#include <sys/un.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace standalone_start_test {

namespace
{
// Whether an X server listens for display `number` on this machine: at its socket's path or, as
// Xvfb also offers, at the abstract socket of that name (a leading zero byte).
bool serverListens (int number)
{
    const auto path = "/tmp/.X11-unix/X" + std::to_string (number);
    for (const bool abstract : { false, true })
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy (address.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
        const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        const bool answered = fd >= 0 && ::connect (fd, reinterpret_cast<const sockaddr*> (&address), length) == 0;
        if (fd >= 0)
            ::close (fd);
        if (answered)
            return true;
    }
    return false;
}

struct TempFolder
{
    juce::File root { juce::File::createTempFile ("halvo-standalone-start") };
    bool created = root.createDirectory().wasOk();
    ~TempFolder() { root.deleteRecursively(); }
};

std::string unusedDisplay()
{
    int number = 4000;
    while (serverListens (number))
        ++number;
    std::string display (":");
    display += std::to_string (number);
    return display;
}
} // namespace

// With DISPLAY unset, and with DISPLAY naming a display no server answers (a server gone, a
// session's display number left behind), the app names the cause and ends with status 1 within
// moments; nothing is written into its settings folder.
TEST (StandaloneStart, WithoutADisplayThatAnswersItSaysSoAndEnds)
{
    const std::string app (HALVO_STANDALONE_EXECUTABLE);
    ASSERT_TRUE (juce::File (app).existsAsFile()) << app;

    struct Case
    {
        const char* what;
        std::optional<std::string> display;
        juce::String cause;
    };
    const auto unused = unusedDisplay();
    const Case cases[] {
        { "DISPLAY unset", std::nullopt, "DISPLAY is not set" },
        { "DISPLAY empty", std::string(), "DISPLAY is not set" },
        { "no server at the display", unused, "the display " + juce::String (unused) + " does not answer" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const TempFolder folder;
        ASSERT_TRUE (folder.created);
        const auto home = folder.root.getChildFile ("home");
        const auto config = home.getChildFile (".config");
        ASSERT_TRUE (config.createDirectory().wasOk());
        const auto errors = folder.root.getChildFile ("stderr");

        const auto child = test_support::spawnProgram (app, {},
                                                       { { "DISPLAY", c.display },
                                                         { "HOME", home.getFullPathName().toStdString() },
                                                         { "XDG_CONFIG_HOME", config.getFullPathName().toStdString() } },
                                                       errors.getFullPathName().toStdString());
        ASSERT_GT (child, 0);
        const auto status = test_support::waitForChild (child, std::chrono::seconds (30));
        ASSERT_NE (status, -1) << "the app hung";
        EXPECT_FALSE (WIFSIGNALED (status)) << "the app died of " << ::strsignal (WTERMSIG (status));
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1) << "status " << status;

        EXPECT_EQ (errors.loadFileAsString(), "Pellucite Vivuzedude: no display to open its window on (" + c.cause + ")\n");
        EXPECT_EQ (config.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing written";
    }
}

} // namespace standalone_start_test
