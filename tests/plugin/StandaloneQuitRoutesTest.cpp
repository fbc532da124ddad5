// The built Standalone executable closed by every route a user or a session has: the window
// manager's close request (its ✕, or Alt+F4 through it), a click on the ✕ of the app's own title
// bar and Alt+F4 pressed on the keyboard (each from the X server's test extension, as a hand),
// and SIGTERM; with its own "Save current state" chooser open over the window, its settings
// folder on a share that answers, or on one that stopped answering while a change of the
// settings was being written. The window leaves the X server at once; the process ends at once
// when the share answers, and once it answers again otherwise, with the newest settings whole
// on disk.

#include "support/SelfSpawn.h"
#include "support/ServerPointer.h"
#include "support/StalledFolder.h"
#include "support/WindowManagerRequests.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <csignal>

#include <fcntl.h>
#include <spawn.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace standalone_quit_routes_test {

namespace
{
namespace wm = halvo_test::window_manager;
using Clock = std::chrono::steady_clock;

constexpr const char* appTitle = "Pellucite Vivuzedude";

enum class Route
{
    windowManagerClose,
    closeButtonClick,
    altF4Key,
    sigterm
};

const char* nameOf (Route route)
{
    switch (route)
    {
        case Route::windowManagerClose: return "the window manager's close";
        case Route::closeButtonClick:   return "a click on the title bar's close button";
        case Route::altF4Key:           return "Alt+F4 on the keyboard";
        case Route::sigterm:            return "SIGTERM";
    }
    return "";
}

struct TempFolder
{
    juce::File root { juce::File::createTempFile ("halvo-standalone-quit-routes") };
    bool created = root.createDirectory().wasOk();
    ~TempFolder() { root.deleteRecursively(); }
};

bool isOnScreen (unsigned long window)
{
    const auto windows = wm::stackedBottomToTop();
    return std::find (windows.begin(), windows.end(), window) != windows.end();
}

// The top-level window with that title, once it has its own size (JUCE maps it small first).
unsigned long windowTitled (const std::string& title, int minimumWidth = 100)
{
    for (const auto window : wm::stackedBottomToTop())
        if (wm::titleOf (window) == title && wm::screenAreaOf (window).width >= minimumWidth)
            return window;
    return 0;
}

template <typename Predicate>
bool waitUntil (Predicate done, std::chrono::milliseconds limit)
{
    const auto until = Clock::now() + limit;
    while (! done())
    {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}

void clickAt (halvo_test::ServerPointer& pointer, int x, int y)
{
    pointer.moveTo ({ x - 3, y });
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    pointer.moveTo ({ x, y });
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    pointer.setButton (true);
    std::this_thread::sleep_for (std::chrono::milliseconds (80));
    pointer.setButton (false);
}

juce::String settingOnDisk (const juce::File& file, const char* key)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile onDisk (file, options);
    return onDisk.getValue (key);
}

struct Run
{
    Route route;
    bool writeHeld;
};

// Starts the app on its own settings share, opens its "Save current state" chooser, and closes it
// by the route; what is seen from outside is checked as it goes.
void closeWhileTheChooserIsOpen (const Run& run)
{
    SCOPED_TRACE (nameOf (run.route));
    SCOPED_TRACE (run.writeHeld ? "the settings' write held by the share" : "a share that answers");

    const TempFolder temp;
    ASSERT_TRUE (temp.created);
    const auto home = temp.root.getChildFile ("home");
    const auto config = home.getChildFile (".config");
    const auto backing = temp.root.getChildFile ("share");
    ASSERT_TRUE (config.createDirectory().wasOk());
    ASSERT_TRUE (backing.createDirectory().wasOk());
    halvo_test::StalledFolder share (config, backing, 0.0, "", halvo_test::StalledFolder::Lookups::oneAtATime,
                                     halvo_test::StalledFolder::Writes::pass);
    if (! share.isMounted())
        GTEST_SKIP() << share.getWhyNot();
    const auto settingsFile = backing.getChildFile (juce::String (appTitle) + ".settings");

    const pid_t app = test_support::spawnProgram (HALVO_STANDALONE_EXECUTABLE, {},
                                                  { { "HOME", home.getFullPathName().toStdString() },
                                                    { "XDG_CONFIG_HOME", config.getFullPathName().toStdString() } },
                                                  temp.root.getChildFile ("stderr").getFullPathName().toStdString());
    ASSERT_GT (app, 0);
    struct EndsWithTheTest
    {
        pid_t pid;
        const halvo_test::StalledFolder& share;
        ~EndsWithTheTest()
        {
            share.answerAgain();
            if (::waitpid (pid, nullptr, WNOHANG) == 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }
    } endsWithTheTest { app, share };

    unsigned long window = 0;
    ASSERT_TRUE (waitUntil ([&] { return (window = windowTitled (appTitle, 300)) != 0; }, std::chrono::seconds (30))) << "no window";
    ASSERT_TRUE (waitUntil ([&] { return settingsFile.existsAsFile(); }, std::chrono::seconds (10))) << "the first write";
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    const auto area = wm::screenAreaOf (window);

    // The Options button at the title bar's left, then its "Save current state..." item.
    halvo_test::ServerPointer pointer;
    ASSERT_TRUE (pointer.isAvailable());
    clickAt (pointer, area.x + 38, area.y + 13);
    unsigned long menu = 0;
    ASSERT_TRUE (waitUntil ([&] { return (menu = windowTitled ("menu", 50)) != 0; }, std::chrono::seconds (5))) << "no menu";
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    const auto menuArea = wm::screenAreaOf (menu);
    clickAt (pointer, menuArea.x + 30, menuArea.y + 45);
    ASSERT_TRUE (waitUntil ([] { return windowTitled ("Save current state") != 0; }, std::chrono::seconds (10))) << "no chooser";
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    int movedTo = -1;
    if (run.writeHeld)
    {
        // The share stops answering, and the window's new place is written into it.
        share.stopAnswering();
        movedTo = area.x + 40;
        ASSERT_TRUE (wm::moveWindow (window, movedTo, area.y));
        std::this_thread::sleep_for (std::chrono::milliseconds (700));
    }

    switch (run.route)
    {
        case Route::windowManagerClose: ASSERT_TRUE (wm::askToClose (window)); break;
        case Route::closeButtonClick:   clickAt (pointer, wm::screenAreaOf (window).x + area.width - 15, area.y + 12); break;
        case Route::altF4Key:           pointer.pressAltF4(); break;
        case Route::sigterm:            ::kill (app, SIGTERM); break;
    }
    const auto closedAt = Clock::now();

    // Asserted loosely for a loaded machine; the window goes within a fraction of a second.
    EXPECT_TRUE (waitUntil ([&] { return ! isOnScreen (window); }, std::chrono::seconds (3))) << "the window stayed";
    const auto windowGoneAfterMs = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - closedAt).count();
    EXPECT_LT (windowGoneAfterMs, 3000);

    int status = 0;
    if (! run.writeHeld)
    {
        status = test_support::waitForChild (app, std::chrono::seconds (5));
        ASSERT_NE (status, -1) << "the process did not end";
    }
    else
    {
        // The held write and the newest settings land once the share answers again.
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        share.answerAgain();
        status = test_support::waitForChild (app, std::chrono::seconds (10));
        ASSERT_NE (status, -1) << "the process did not end once the share answered";
    }
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "status " << status;

    EXPECT_TRUE (settingOnDisk (settingsFile, "filterState").isNotEmpty()) << settingsFile.loadFileAsString();
    if (movedTo >= 0)
        EXPECT_EQ (settingOnDisk (settingsFile, "windowX"), juce::String (movedTo)) << "the newest settings";
    EXPECT_EQ (backing.getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0) << "a write left behind";
}

// An X server of this test's own: the real pointer and keyboard it drives reach no window of a
// test running beside it. Started once, before this process speaks to any display; its number is
// what DISPLAY names from then on.
class OwnDisplay
{
public:
    OwnDisplay()
    {
        int numberPipe[2] {};
        if (::pipe (numberPipe) != 0)
            return;
        const auto fd = std::to_string (numberPipe[1]);
        const char* argv[] = { "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x1024x24", nullptr };
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init (&actions);
        ::posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const auto spawned = ::posix_spawnp (&pid, "Xvfb", &actions, nullptr, const_cast<char* const*> (argv), environ);
        ::posix_spawn_file_actions_destroy (&actions);
        ::close (numberPipe[1]);
        if (spawned != 0)
        {
            pid = -1;
            ::close (numberPipe[0]);
            return;
        }
        std::string number;
        char c = 0;
        while (::read (numberPipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close (numberPipe[0]);
        if (! number.empty())
        {
            name = ":" + number;
            ::setenv ("DISPLAY", name.c_str(), 1);
        }
    }

    ~OwnDisplay()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool isRunning() const { return ! name.empty(); }

private:
    pid_t pid = -1;
    std::string name;
};

bool canRun()
{
    static OwnDisplay display;
    return display.isRunning();
}
} // namespace

TEST (StandaloneQuitRoutes, EveryRouteEndsTheAppWhileItsChooserIsOpen)
{
    if (! canRun())
        GTEST_SKIP() << "needs Xvfb";
    // A window manager running on the display has its protocols' atoms: JUCE's window takes them
    // as it opens.
    wm::makeProtocolAtoms();

    for (const auto route : { Route::windowManagerClose, Route::closeButtonClick, Route::altF4Key, Route::sigterm })
        closeWhileTheChooserIsOpen ({ route, false });
}

TEST (StandaloneQuitRoutes, EveryRouteTakesTheWindowAtOnceWhileASettingsWriteIsHeld)
{
    if (! canRun())
        GTEST_SKIP() << "needs Xvfb";
    wm::makeProtocolAtoms();

    for (const auto route : { Route::windowManagerClose, Route::closeButtonClick, Route::altF4Key, Route::sigterm })
        closeWhileTheChooserIsOpen ({ route, true });
}

} // namespace standalone_quit_routes_test
