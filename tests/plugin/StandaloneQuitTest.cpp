#include "plugin/StandaloneQuit.h"

#include "service/FailingDisk.h"
#include "service/StalledDisk.h"
#include "service/LeavableThread.h"
#include "service/LeftBehindThreads.h"
#include "support/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace standalone_quit_test {

namespace
{
struct TempFolder
{
    juce::File root { juce::File::createTempFile ("halvo-standalone-quit") };
    bool created = root.createDirectory().wasOk();
    ~TempFolder() { root.deleteRecursively(); }
};

// JUCE's Standalone window and plug-in holder as the quit meets them: the values they set into
// the settings (the plug-in's state, the audio set-up, the window's place) and an audio thread
// that calls the processor until it is stopped, a window on the screen and an audio device open
// until they are released.
class FakeSession final : public StandaloneQuit::Session
{
public:
    explicit FakeSession (juce::PropertySet& s) : settings (s) {}

    void recordPluginState() override
    {
        steps.add ("record plug-in");
        settings.setValue ("filterState", sound);
    }

    // What JUCE's holder and window set while they are deleted.
    void recordWindowAndDevice() override
    {
        steps.add ("record window");
        settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioDeviceRate=\"48000.0\"/>");
        settings.setValue ("shouldMuteInput", true);
        settings.setValue ("windowX", 694);
        settings.setValue ("windowY", 264);
    }

    void stopAudio() override
    {
        steps.add ("stop audio");
        audioReachesProcessor = false;
    }

    void releaseWindowAndDevice() override
    {
        steps.add (audioReachesProcessor ? "device closed while the audio thread calls the processor" : "release window and device");
        releasedAt = std::chrono::steady_clock::now();
        released = true;
    }

    void deletePlugin() override
    {
        steps.add (audioReachesProcessor ? "plugin deleted while the audio thread calls it" : "delete plugin");
        pluginAlive = false;

        if (onDeletePlugin)
            onDeletePlugin();
    }

    std::function<void()> onDeletePlugin;

    juce::PropertySet& settings;
    juce::StringArray steps;
    juce::String sound { "the session's sound" };
    bool audioReachesProcessor = true;
    bool pluginAlive = true;
    std::atomic<bool> released { false };
    std::chrono::steady_clock::time_point releasedAt;
};

struct QuitFixture
{
    TempFolder temp;
    juce::File file { temp.root.getChildFile ("Pellucite Vivuzedude.settings") };
    StandaloneSettings settings { file };
    FakeSession session { settings.getProperties() };
    StandaloneQuit quit { settings, session };
    std::vector<int> endedWith;
    juce::StringArray told;
    std::atomic<int> onlyWaitsLeftCalls { 0 };
    std::atomic<int> onlyWaitsLeftWith { -1 };

    QuitFixture()
    {
        // Waits for the close's write as long as it takes, unless a case says otherwise: a loaded
        // machine may take longer than the app's wait.
        quit.closeAnswerWaitMs = 600000;
        quit.tellUnheardFailure = [this] (const juce::String& problem) { told.add (problem); };
        quit.onlyWaitsLeft = [this] (int code)
        {
            onlyWaitsLeftWith = code;
            ++onlyWaitsLeftCalls;
        };
        quit.endProcess = [this] (int code)
        {
            endedWith.push_back (code);
            session.steps.add ("end process");
        };
    }

    juce::String reread (const char* key) const
    {
        juce::PropertiesFile::Options options;
        juce::PropertiesFile onDisk (file, options);
        return onDisk.getValue (key);
    }
};
} // namespace

// A quit with nothing changed after the close request writes the settings once, all of them in
// the checked write of the close request; at the end the audio thread leaves the processor, the
// window and the device go, and only then the plug-in.
TEST (StandaloneQuit, WritesOnceAtTheCloseRequestAndReleasesTheWindowAndDeviceBeforeThePluginGoes)
{
    QuitFixture f;
    ASSERT_EQ (f.quit.save(), "");

    // A second write would put a new file in this one's place.
    ASSERT_TRUE (f.file.replaceWithText ("written once"));
    f.quit.finish (0);

    EXPECT_EQ (f.file.loadFileAsString(), "written once") << "nothing was written after the close request";
    EXPECT_EQ (f.session.steps.joinIntoString (", "),
               "record plug-in, record window, record plug-in, record window, stop audio, release window and device, delete plugin, end process");
    EXPECT_EQ (f.endedWith, std::vector<int> { 0 });
    EXPECT_FALSE (f.session.pluginAlive);
    EXPECT_EQ (f.onlyWaitsLeftCalls, 0) << "a quit that waits for nothing ends the process itself";
}

// What changes between the close request and the end (the sound, a value the holder sets) is
// still written before the process ends, and so is all of it when the loop ended without a close
// request; the exit code is the app's.
TEST (StandaloneQuit, WritesWhatChangedAfterTheCloseRequestBeforeTheEnd)
{
    for (const bool closeRequested : { true, false })
    {
        SCOPED_TRACE (closeRequested ? "after a close request" : "without one");
        QuitFixture f;

        if (closeRequested)
        {
            ASSERT_EQ (f.quit.save(), "");
            f.session.sound = "changed since";
            f.settings.getProperties().setValue ("lastStateFile", "/home/someone/a state");
        }

        f.quit.finish (3);

        EXPECT_EQ (f.reread ("filterState"), closeRequested ? "changed since" : "the session's sound");
        EXPECT_EQ (f.reread ("lastStateFile"), closeRequested ? "/home/someone/a state" : "");
        EXPECT_EQ (f.reread ("windowX"), "694");
        EXPECT_EQ (f.endedWith, std::vector<int> { 3 });
    }
}

// The end skips the statics, which would give a thread left behind with a keyring write (a
// token saved, a sign-out) the time to land: it gives it that time itself (here as long as the
// keyring takes, to see the wait without a clock).
TEST (StandaloneQuit, EndsOnlyOnceAKeyringWriteLeftBehindHasLanded)
{
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000)) << "threads of earlier tests still run";
    QuitFixture f;
    f.quit.keyringWaitLimitMs = 600000;
    auto gate = std::make_shared<halvo_test::Gate>();
    auto landed = std::make_shared<std::atomic<bool>> (false);
    {
        Service::LeavableThread keyringCall;
        keyringCall.start ([gate, landed] { gate->waitUntilOpen(); landed->store (true); });
        keyringCall.leaveBehind (Service::LeftBehindThreads::AtExit::waitForIt);
    }

    // The keyring answers while the plug-in goes.
    f.session.onDeletePlugin = [gate] { gate->openUp(); };
    bool landedAtTheEnd = false;
    f.quit.endProcess = [&] (int) { landedAtTheEnd = landed->load(); };
    f.quit.finish (0);

    EXPECT_TRUE (landedAtTheEnd);
    gate->openUp();
    EXPECT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
}

// A keyring that does not answer holds no quit up: once the quit's time for it is spent (here
// the plug-in took it all to go), the process ends with the write still held in the keyring.
// Not waited for by the statics either, which this end skips.
TEST (StandaloneQuit, EndsWithoutWaitingForAKeyringThatDoesNotAnswerOnceItsTimeIsSpent)
{
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000)) << "threads of earlier tests still run";
    QuitFixture f;
    double now = 1000.0;
    f.quit.clock = [&now] { return now; };

    auto gate = std::make_shared<halvo_test::Gate>();
    {
        Service::LeavableThread keyringCall;
        keyringCall.start ([gate] { gate->waitUntilOpen(); });
        keyringCall.leaveBehind (Service::LeftBehindThreads::AtExit::waitForIt);
    }

    ASSERT_EQ (f.quit.save(), "");
    f.session.onDeletePlugin = [&] { now += f.quit.keyringWaitLimitMs; };

    // Should the quit wait for the keyring anyway, the keyring answers after a minute rather than
    // the test hanging; the quit must not have waited for that.
    std::atomic<bool> ended { false };
    std::thread watchdog ([gate, &ended]
    {
        for (int i = 0; i < 600 && ! ended.load(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        gate->openUp();
    });

    int stillAwaitedAtTheEnd = -1;
    f.quit.endProcess = [&] (int) { stillAwaitedAtTheEnd = Service::LeftBehindThreads::awaitedAtExit(); };
    f.quit.finish (0);
    ended = true;
    watchdog.join();

    EXPECT_EQ (stillAwaitedAtTheEnd, 1) << "the process ended while the keyring write was still held";
    EXPECT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
}

// The disk refuses the write at the close request: the close learns why and the session goes on
// untouched (the user may make room and quit again, or quit anyway). Quitting anyway still ends
// the process; quitting again with room writes everything the close request recorded.
TEST (StandaloneQuit, ARefusedWriteLeavesTheSessionRunningUntilTheUserDecides)
{
    struct Case
    {
        const char* what;
        bool roomBeforeTheEnd;
    };
    for (const auto c : { Case { "quit anyway on the full disk", false }, Case { "room made, then quit", true } })
    {
        SCOPED_TRACE (c.what);
        QuitFixture f;
        juce::StringArray told;
        f.settings.onSaveFailed = [&] (const juce::String& problem) { told.add (problem); };

        {
            failing_disk::ScopedFullDisk disk (0);
            EXPECT_EQ (f.quit.save(), "Couldn't save the Standalone settings: the disk is full");
            EXPECT_EQ (f.session.steps.joinIntoString (", "), "record plug-in, record window") << "the session plays on";
            EXPECT_TRUE (f.session.audioReachesProcessor);
            EXPECT_TRUE (f.session.pluginAlive);

            if (! c.roomBeforeTheEnd)
                f.quit.finish (0);
        }

        if (c.roomBeforeTheEnd)
        {
            EXPECT_EQ (f.quit.save(), "");
            f.quit.finish (0);
            EXPECT_EQ (f.reread ("filterState"), "the session's sound");
            EXPECT_EQ (f.reread ("audioSetup"), "<DEVICESETUP deviceType=\"ALSA\" audioDeviceRate=\"48000.0\"/>");
        }
        else
        {
            EXPECT_FALSE (f.file.existsAsFile()) << "nothing half-written";
        }

        EXPECT_TRUE (told.isEmpty()) << "the close request's own dialog tells it, no second one";
        EXPECT_TRUE (f.told.isEmpty()) << f.told.joinIntoString ("; ");
        EXPECT_EQ (f.endedWith, std::vector<int> { 0 });
        EXPECT_FALSE (f.session.pluginAlive);
    }
}

// Whatever a thread waits on at the quit (a disk holding the close's write up, a write under way
// that the disk holds, a thread of the plug-in that never returns), the window and the device go
// at once, before anything waits. What must reach the disk still lands before the process ends,
// the newest values winning, and a failed write that nobody heard of is told. The disk and the
// plug-in's thread answer only once the window and the device have gone and the quit has said
// that only waits are left, with its exit code (or after ten seconds).
TEST (StandaloneQuit, TheWindowAndDeviceGoWhateverAThreadWaitsOn)
{
    struct Case
    {
        const char* what;
        bool writeUnderWay;
        bool diskHeld;
        unsigned failingWrites;
        bool pluginHangs;
        const char* told;
    };
    const Case cases[] {
        { "the close's own write held by the disk", false, true, 0, false, "" },
        { "a write under way held, the close's queued behind it", true, true, 0, false, "" },
        { "the write under way fails once the disk answers", true, true, 0b01, false,
          "Couldn't save the Standalone settings: the disk is full" },
        { "a thread of the plug-in never returns", false, false, 0, true, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        QuitFixture f;
        f.quit.closeAnswerWaitMs = StandaloneQuit::defaultCloseAnswerWaitMs;
        std::optional<stalled_disk::ScopedStalledDisk> disk;
        if (c.diskHeld)
            disk.emplace (c.failingWrites, f.temp.root);

        if (c.writeUnderWay)
        {
            f.settings.getProperties().setValue ("windowX", 1);
            for (int i = 0; i < 1000 && stalled_disk::ScopedStalledDisk::writesStarted() == 0; ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            ASSERT_EQ (stalled_disk::ScopedStalledDisk::writesStarted(), 1) << "a save after the change is under way";
        }

        halvo_test::Gate pluginThread;
        if (c.pluginHangs)
            f.session.onDeletePlugin = [&pluginThread] { pluginThread.waitUntilOpen(); };

        std::thread answersLate ([&]
        {
            for (int i = 0; i < 2000 && ! (f.session.released.load() && f.onlyWaitsLeftCalls > 0); ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            if (disk)
                disk->letThrough();
            pluginThread.openUp();
        });

        f.session.sound = "the newest sound";
        juce::String onDiskAtTheEnd;
        int onlyWaitsLeftBeforeTheEnd = 0;
        f.quit.endProcess = [&] (int code)
        {
            f.endedWith.push_back (code);
            onDiskAtTheEnd = f.reread ("filterState");
            onlyWaitsLeftBeforeTheEnd = f.onlyWaitsLeftCalls;
        };

        const auto closedAt = std::chrono::steady_clock::now();
        EXPECT_EQ (f.quit.save(), "");
        f.quit.finish (3);
        answersLate.join();

        ASSERT_TRUE (f.session.released.load());
        EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (f.session.releasedAt - closedAt).count(), 2000)
            << "the window and the device waited for the thread";
        EXPECT_EQ (onlyWaitsLeftBeforeTheEnd, 1) << "whoever started the app waited with it";
        EXPECT_EQ (f.onlyWaitsLeftWith, 3);
        EXPECT_EQ (f.endedWith, std::vector<int> { 3 });
        EXPECT_EQ (onDiskAtTheEnd, "the newest sound") << "the process ended before the close's write landed";
        EXPECT_EQ (f.reread ("windowX"), "694");
        EXPECT_EQ (f.told.joinIntoString ("; "), c.told);
    }
}

} // namespace standalone_quit_test
