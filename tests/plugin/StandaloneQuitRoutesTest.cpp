// The built Standalone executable closed by every route a user or a session has: the window
// manager's close request (its ✕, or Alt+F4 through it), a click on the ✕ of the app's own title
// bar and Alt+F4 pressed on the keyboard (each from the X server's test extension, as a hand),
// and SIGTERM; with nothing open or its own "Save current state" chooser open over the window,
// its settings folder on a share that answers, or on one that stopped answering while a change
// of the settings was being written, or the user's preset folder on a share where a lookup
// stands that never answers. The window leaves the X server, the process that was started ends
// and the launcher's pipe closes at once, while the share still does not answer; once it
// answers, the newest settings are on disk, whole, and no process of the app is left.

#include "support/SelfSpawn.h"
#include "support/ServerPointer.h"
#include "support/StalledFolder.h"
#include "support/WindowManagerRequests.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <csignal>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>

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

// What waits as the app is closed, besides its chooser when it is open.
enum class Waiting
{
    nothing,
    heldWrite,        // the settings share stopped answering while a change was being written
    deadPresetFolder  // the user's preset folder on a share one of whose files' lookup never answers
};

const char* nameOf (Waiting waiting)
{
    switch (waiting)
    {
        case Waiting::nothing:          return "a share that answers";
        case Waiting::heldWrite:        return "the settings' write held by a share that stopped answering";
        case Waiting::deadPresetFolder: return "a lookup in the user's preset folder that never answers";
    }
    return "";
}

struct Run
{
    Route route;
    bool chooserOpen;
    Waiting waiting;
};

// The pipe a launcher or a test runner gives the app for its standard output and error, read to
// its end (every process holding its write end gone) on a thread of its own.
class LauncherPipe
{
public:
    LauncherPipe()
    {
        if (::pipe2 (ends, O_CLOEXEC) != 0)
            return;
        reader = std::thread ([this]
        {
            char buffer[4096];
            while (! stop)
            {
                pollfd readable { ends[0], POLLIN, 0 };
                if (::poll (&readable, 1, 50) <= 0)
                    continue;
                const auto got = ::read (ends[0], buffer, sizeof (buffer));
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                const std::scoped_lock lock (mutex);
                text.append (buffer, (size_t) got);
            }
            closed = true;
        });
    }

    ~LauncherPipe()
    {
        letGoOfWriteEnd();
        stop = true;
        if (reader.joinable())
            reader.join();
        if (ends[0] >= 0)
            ::close (ends[0]);
    }

    int writeEnd() const { return ends[1]; }

    /** Once the app has it. */
    void letGoOfWriteEnd()
    {
        if (ends[1] >= 0)
            ::close (ends[1]);
        ends[1] = -1;
    }

    bool isClosed() const { return closed; }

    std::string written() const
    {
        const std::scoped_lock lock (mutex);
        return text;
    }

private:
    int ends[2] { -1, -1 };
    std::atomic<bool> stop { false }, closed { false };
    mutable std::mutex mutex;
    std::string text;
    std::thread reader;
};

// Waits for a child of this process without ever standing in a share: its status, or -1 when it
// had not ended within the limit.
int endedWithin (pid_t child, Clock::duration limit)
{
    const auto until = Clock::now() + limit;
    int status = 0;
    do
    {
        if (::waitpid (child, &status, WNOHANG) == child)
            return status;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    while (Clock::now() < until);
    return -1;
}

// Waits for a process of the app, which ends as this process's own (the one that started it has
// ended) or as that one's: its status, 0 when the other waited for it, or -1 when it had not ended
// within the limit.
int appProcessEndedWithin (pid_t app, Clock::duration limit)
{
    const auto until = Clock::now() + limit;
    int status = 0;
    do
    {
        const auto ended = ::waitpid (app, &status, WNOHANG);
        if (ended == app)
            return status;
        if (ended < 0 && errno == ECHILD && ! juce::File ("/proc/" + juce::String (app)).exists())
            return 0;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    while (Clock::now() < until);
    return -1;
}

// The processes the process started (its children), as /proc lists them.
std::vector<pid_t> childrenOf (pid_t pid)
{
    std::vector<pid_t> children;
    const auto list = juce::File ("/proc/" + juce::String (pid) + "/task/" + juce::String (pid) + "/children").loadFileAsString();
    for (const auto& child : juce::StringArray::fromTokens (list, " \n", ""))
        if (child.getIntValue() > 0)
            children.push_back ((pid_t) child.getIntValue());
    return children;
}

// A process the app leaves behind (once the one that was started has ended) comes to this test
// process, which waits for it and so can tell when it has ended.
bool adoptsLeftovers()
{
    static const bool adopts = ::prctl (PR_SET_CHILD_SUBREAPER, 1) == 0;
    return adopts;
}

// Kills and waits for a child of this process that has not been waited for (pid above 0).
void endNow (pid_t child)
{
    if (child > 0)
        test_support::waitForChild (child, std::chrono::milliseconds (0));
}

// The app's window, processes and shares are let go whatever the test found.
struct EndsWithTheTest
{
    pid_t launched;
    std::vector<pid_t> app; // the processes of the app that the launched one started
    const halvo_test::StalledFolder& share;
    std::optional<halvo_test::StalledFolder>& presetShare;

    ~EndsWithTheTest()
    {
        // A thread standing in a share is let go before the kill is waited for.
        share.answerAgain();
        if (presetShare.has_value())
            presetShare->release();
        for (const auto pid : app)
            endNow (pid);
        endNow (launched);
    }
};

// Starts the app on its own settings share, opens its "Save current state" chooser when asked,
// and closes it by the route; what is seen from outside is checked as it goes.
void closeBy (const Run& run)
{
    SCOPED_TRACE (nameOf (run.route));
    SCOPED_TRACE (run.chooserOpen ? "its chooser open" : "nothing open");
    SCOPED_TRACE (nameOf (run.waiting));
    ASSERT_TRUE (adoptsLeftovers());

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

    // The product's own folders: on the settings share, or beside it with the user's preset
    // folder on a share of its own.
    auto productFolders = config;
    std::optional<halvo_test::StalledFolder> presetShare;
    if (run.waiting == Waiting::deadPresetFolder)
    {
        productFolders = temp.root.getChildFile ("xdg");
        const auto presetFolder = productFolders.getChildFile ("Halvo Instruments").getChildFile (appTitle);
        ASSERT_TRUE (presetFolder.createDirectory().wasOk());
        presetShare.emplace (presetFolder);
        if (! presetShare->isMounted())
            GTEST_SKIP() << presetShare->getWhyNot();
    }

    LauncherPipe output;
    const pid_t launched = test_support::spawnProgram (HALVO_STANDALONE_EXECUTABLE, {},
                                                       { { "HOME", home.getFullPathName().toStdString() },
                                                         { "XDG_CONFIG_HOME", productFolders.getFullPathName().toStdString() } },
                                                       {}, output.writeEnd());
    output.letGoOfWriteEnd();
    ASSERT_GT (launched, 0);
    EndsWithTheTest endsWithTheTest { launched, {}, share, presetShare };

    unsigned long window = 0;
    ASSERT_TRUE (waitUntil ([&] { return (window = windowTitled (appTitle, 300)) != 0; }, std::chrono::seconds (30))) << "no window";
    ASSERT_TRUE (waitUntil ([&] { return settingsFile.existsAsFile(); }, std::chrono::seconds (10))) << "the first write";
    if (presetShare.has_value())
        ASSERT_TRUE (waitUntil ([&] { return presetShare->stuckFileWasAsked(); }, std::chrono::seconds (10)))
            << "no thread stands in the preset folder";
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    const auto area = wm::screenAreaOf (window);
    endsWithTheTest.app = childrenOf (launched);

    halvo_test::ServerPointer pointer;
    ASSERT_TRUE (pointer.isAvailable());
    if (run.chooserOpen)
    {
        // The Options button at the title bar's left, then its "Save current state..." item.
        clickAt (pointer, area.x + 38, area.y + 13);
        unsigned long menu = 0;
        ASSERT_TRUE (waitUntil ([&] { return (menu = windowTitled ("menu", 50)) != 0; }, std::chrono::seconds (5))) << "no menu";
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        const auto menuArea = wm::screenAreaOf (menu);
        clickAt (pointer, menuArea.x + 30, menuArea.y + 45);
        ASSERT_TRUE (waitUntil ([] { return windowTitled ("Save current state") != 0; }, std::chrono::seconds (10))) << "no chooser";
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    }
    else
    {
        // The window has the keyboard, as after a click into its title bar.
        clickAt (pointer, area.x + area.width / 2, area.y + 12);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    }

    int movedTo = -1;
    if (run.waiting == Waiting::heldWrite)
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
        case Route::sigterm:            ::kill (launched, SIGTERM); break;
    }
    const auto closedAt = Clock::now();

    // Asserted loosely for a loaded machine; the window goes, the process that was started ends
    // and the launcher's pipe closes within a fraction of a second, while the share still does
    // not answer.
    EXPECT_TRUE (waitUntil ([&] { return ! isOnScreen (window); }, std::chrono::seconds (3))) << "the window stayed";
    const auto windowGoneAfterMs = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - closedAt).count();
    EXPECT_LT (windowGoneAfterMs, 3000);

    const int status = endedWithin (launched, closedAt + std::chrono::seconds (3) - Clock::now());
    ASSERT_NE (status, -1) << "the process that was started did not end while the share did not answer; it wrote: " << output.written();
    endsWithTheTest.launched = -1;
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "status " << status;
    EXPECT_TRUE (waitUntil ([&] { return output.isClosed(); }, std::chrono::seconds (1))) << "the launcher's pipe stayed open";

    // What the share held lands once it answers again, and the app's last process ends.
    share.answerAgain();
    if (presetShare.has_value())
        presetShare->release();
    for (auto& pid : endsWithTheTest.app)
    {
        const auto leftoverStatus = appProcessEndedWithin (pid, std::chrono::seconds (10));
        EXPECT_NE (leftoverStatus, -1) << "the app's process " << pid << " was left";
        EXPECT_EQ (leftoverStatus, 0) << "the app's process ended with status " << leftoverStatus;
        pid = -1;
    }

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
        closeBy ({ route, true, Waiting::nothing });
}

TEST (StandaloneQuitRoutes, EveryRouteEndsTheProcessAtOnceWhileASettingsWriteIsHeld)
{
    if (! canRun())
        GTEST_SKIP() << "needs Xvfb";
    wm::makeProtocolAtoms();

    for (const bool chooserOpen : { false, true })
        for (const auto route : { Route::windowManagerClose, Route::closeButtonClick, Route::altF4Key, Route::sigterm })
            closeBy ({ route, chooserOpen, Waiting::heldWrite });
}

TEST (StandaloneQuitRoutes, EveryRouteEndsTheProcessAtOnceWhileALookupStandsInADeadPresetFolder)
{
    if (! canRun())
        GTEST_SKIP() << "needs Xvfb";
    wm::makeProtocolAtoms();

    for (const bool chooserOpen : { false, true })
        for (const auto route : { Route::windowManagerClose, Route::closeButtonClick, Route::altF4Key, Route::sigterm })
            closeBy ({ route, chooserOpen, Waiting::deadPresetFolder });
}

// A kill of the process that was started takes the window along; a kill of the app's own process
// reaches whoever started it as that kill.
TEST (StandaloneQuitRoutes, AKilledAppIsSeenKilledAndLeavesNoWindow)
{
    if (! canRun())
        GTEST_SKIP() << "needs Xvfb";
    wm::makeProtocolAtoms();
    ASSERT_TRUE (adoptsLeftovers());

    for (const bool killTheLaunchedOne : { true, false })
    {
        SCOPED_TRACE (killTheLaunchedOne ? "the process that was started killed" : "the app's own process killed");
        const TempFolder temp;
        ASSERT_TRUE (temp.created);
        const auto home = temp.root.getChildFile ("home");
        ASSERT_TRUE (home.getChildFile (".config").createDirectory().wasOk());
        const pid_t launched = test_support::spawnProgram (HALVO_STANDALONE_EXECUTABLE, {},
                                                           { { "HOME", home.getFullPathName().toStdString() },
                                                             { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toStdString() } });
        ASSERT_GT (launched, 0);
        struct KilledWithTheTest
        {
            pid_t launched;
            std::vector<pid_t> app;
            ~KilledWithTheTest()
            {
                for (const auto pid : app)
                    endNow (pid);
                endNow (launched);
            }
        } killedWithTheTest { launched, {} };

        unsigned long window = 0;
        ASSERT_TRUE (waitUntil ([&] { return (window = windowTitled (appTitle, 300)) != 0; }, std::chrono::seconds (30))) << "no window";
        const auto app = childrenOf (launched);
        killedWithTheTest.app = app;
        ::kill (killTheLaunchedOne || app.empty() ? launched : app.front(), SIGKILL);

        EXPECT_TRUE (waitUntil ([&] { return ! isOnScreen (window); }, std::chrono::seconds (3))) << "the window stayed";
        const auto status = endedWithin (launched, std::chrono::seconds (3));
        ASSERT_NE (status, -1) << "the process that was started did not end";
        killedWithTheTest.launched = -1;
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL) << "status " << status;
        for (auto& pid : killedWithTheTest.app)
        {
            EXPECT_NE (appProcessEndedWithin (pid, std::chrono::seconds (3)), -1) << "the app's process " << pid << " was left";
            pid = -1;
        }
    }
}

} // namespace standalone_quit_routes_test
