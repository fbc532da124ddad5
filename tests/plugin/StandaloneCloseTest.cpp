// The Standalone app's close by every route, on real windows of the virtual X server: its window's
// close (the window manager's ✕ or Alt+F4 reach its peer as handleUserClosingWindow), and the
// signals a session sends to end it (SIGTERM, SIGHUP, SIGINT), sent from outside to a child
// process that runs the app's close as the app does. And the settings that change reach the disk
// without a close.

#include "plugin/QuitSignals.h"
#include "gui/AlertLook.h"
#include "plugin/StandaloneChangeWatch.h"
#include "plugin/StandaloneClose.h"
#include "plugin/StandaloneCloseButton.h"
#include "plugin/StandaloneDisplayLoss.h"
#include "plugin/StandaloneQuit.h"
#include "plugin/StandaloneRelease.h"
#include "plugin/StandaloneSettings.h"

#include "service/FailingDisk.h"
#include "service/StalledDisk.h"
#include "support/Gate.h"
#include "support/SelfSpawn.h"
#include "support/WindowManagerRequests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace standalone_close_test {

namespace
{
namespace wm = halvo_test::window_manager;

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

template <typename Predicate>
bool pumpUntil (Predicate done, int limitMs = 10000)
{
    for (int waited = 0; waited < limitMs; waited += 10)
    {
        if (done())
            return true;
        pump (10);
    }
    return done();
}

struct TempFolder
{
    juce::File root { juce::File::createTempFile ("halvo-standalone-close") };
    bool created = root.createDirectory().wasOk();
    ~TempFolder() { root.deleteRecursively(); }
};

juce::String reread (const juce::File& file, const char* key)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile onDisk (file, options);
    return onDisk.getValue (key);
}

// What JUCE's window and holder set into the settings, with the audio set-up at a rate of choice.
class FakeSession final : public StandaloneQuit::Session
{
public:
    explicit FakeSession (juce::PropertySet& s) : settings (s) {}

    void recordPluginState() override { settings.setValue ("filterState", "the session's sound"); }
    void recordWindowAndDevice() override
    {
        settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioDeviceRate=\"" + juce::String (rate) + ".0\"/>");
        settings.setValue ("windowX", 120);
    }
    void stopAudio() override { audioStopped = true; }
    void releaseWindowAndDevice() override
    {
        if (onRelease)
            onRelease();
    }
    void deletePlugin() override
    {
        if (onDeletePlugin)
            onDeletePlugin();
        pluginDeleted = true;
    }

    std::function<void()> onRelease, onDeletePlugin;
    juce::PropertySet& settings;
    int rate = 48000;
    bool audioStopped = false, pluginDeleted = false;
};

// An audio device the tests set up as the settings dialog does; open from its opening until
// it is closed, as a sound server's stream.
class TestDevice final : public juce::AudioIODevice
{
public:
    explicit TestDevice (std::atomic<bool>* isOpenNow) : AudioIODevice ("Test Out", "Test"), streamOpen (isOpenNow) {}
    ~TestDevice() override { close(); }
    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int size) override
    {
        sampleRate = rate > 0 ? rate : 48000.0;
        bufferSize = size > 0 ? size : 512;
        activeOutputs = outputs;
        setOpen (true);
        return {};
    }
    void close() override
    {
        stop();
        setOpen (false);
    }
    bool isOpen() override { return opened; }
    void start (juce::AudioIODeviceCallback* c) override { callback = c; if (c != nullptr) c->audioDeviceAboutToStart (this); }
    void stop() override { if (auto* c = std::exchange (callback, nullptr)) c->audioDeviceStopped(); }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    void setOpen (bool now)
    {
        opened = now;
        if (streamOpen != nullptr)
            *streamOpen = now;
    }

    std::atomic<bool>* streamOpen;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeOutputs;
    double sampleRate = 48000.0;
    int bufferSize = 512;
    bool opened = false;
};

class TestDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit TestDeviceType (std::atomic<bool>* isOpenNow = nullptr) : AudioIODeviceType ("Test"), streamOpen (isOpenNow) {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : juce::StringArray ("Test Out"); }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override { return d != nullptr && ! asInput ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String&) override
    {
        return output == "Test Out" || output.isEmpty() ? new TestDevice (streamOpen) : nullptr;
    }

private:
    std::atomic<bool>* streamOpen; // told whether the device is open now, when given
};

// The Standalone's window as the close meets it: a real window whose close (its button, the
// window manager's) asks the app to quit.
class MainWindow final : public juce::DocumentWindow
{
public:
    MainWindow() : DocumentWindow ("Pellucite Vivuzedude", juce::Colours::darkgrey, DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar (true);
        setBounds (200, 150, 530, 640);
        setVisible (true);
    }

    void closeButtonPressed() override
    {
        if (onClose)
            onClose();
    }

    unsigned long xWindow() const { return (unsigned long) (juce::pointer_sized_uint) getPeer()->getNativeHandle(); }

    // The window manager's close (its ✕, Alt+F4) as the window's peer receives it.
    void closeAsTheWindowManagerDoes() { getPeer()->handleUserClosingWindow(); }

    std::function<void()> onClose;
};

// The app's close, as StandaloneApp wires it, over a settings file in a folder of its own.
struct App
{
    explicit App (const juce::File& folder) : file (folder.getChildFile ("Pellucite Vivuzedude.settings")) {}

    juce::File file;
    StandaloneSettings settings { file };
    FakeSession session { settings.getProperties() };
    StandaloneQuit quitSequence { settings, session };
    MainWindow window;
    StandaloneClose close { quitSequence, window };
    int quits = 0;

    void wire()
    {
        window.onClose = [this] { close.request (StandaloneClose::Route::user); };
        close.quitApp = [this] { ++quits; };
        settings.onSaveFailed = [this] (const juce::String& problem) { close.tellRefusedSave (problem); };
    }
};

std::vector<juce::AlertWindow*> alertsShown()
{
    std::vector<juce::AlertWindow*> alerts;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)); alert != nullptr && alert->isShowing())
            alerts.push_back (alert);
    return alerts;
}

unsigned long xWindowOf (juce::Component& c)
{
    return c.getPeer() != nullptr ? (unsigned long) (juce::pointer_sized_uint) c.getPeer()->getNativeHandle() : 0;
}

juce::Button* buttonOf (juce::AlertWindow& alert, const juce::String& text)
{
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

juce::StringArray buttonTexts (juce::AlertWindow& alert)
{
    juce::StringArray texts;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            texts.add (button->getButtonText());
    return texts;
}

// A click as the window receives it from the X server, at a point of one of its components.
void clickThroughThePeer (juce::Component& window, juce::Component& target)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto at = window.getLocalArea (&target, target.getLocalBounds()).getCentre().toFloat();
    const auto start = juce::Time::currentTimeMillis();
    const auto send = [&] (juce::ModifierKeys mods, juce::int64 time)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, time);
    };
    send ({}, start);
    send (juce::ModifierKeys::leftButtonModifier, start + 16);
    send ({}, start + 96);
}

// The one dialog shown: titled, naming the cause, with both choices, above the main window and
// wholly on the screen.
void expectOneCloseDialogInFront (App& app)
{
    const auto alerts = alertsShown();
    ASSERT_EQ (alerts.size(), 1u) << "one dialog";
    auto& dialog = *alerts.front();
    EXPECT_EQ (&dialog, app.close.getCloseDialog());
    EXPECT_EQ (dialog.getName(), "Not Saved");
    // What the alert reads out: its title, then its message.
    EXPECT_TRUE (dialog.getDescription().startsWith ("Not Saved. Couldn't save the Standalone settings: the disk is full"))
        << dialog.getDescription();
    EXPECT_EQ (buttonTexts (dialog), juce::StringArray ({ "Quit Anyway", "Cancel" }));

    const auto stack = wm::stackedBottomToTop();
    const auto dialogAt = std::find (stack.begin(), stack.end(), xWindowOf (dialog));
    const auto mainAt = std::find (stack.begin(), stack.end(), app.window.xWindow());
    ASSERT_NE (dialogAt, stack.end());
    ASSERT_NE (mainAt, stack.end());
    EXPECT_GT (dialogAt, mainAt) << "above the main window";

    const auto area = wm::screenAreaOf (xWindowOf (dialog));
    const auto screen = wm::screenSize();
    EXPECT_GE (area.y, 0);
    EXPECT_GE (area.x, 0);
    EXPECT_LE (area.y + area.height, screen.height);
}

} // namespace

// A close the disk refuses (the window manager's close, as ✕ and Alt+F4 send it) asks once, in
// front, with both choices; a notice of an earlier refused save gives way to it. Cancel keeps the
// session; a second close tries again, and with room made it writes and quits. Quit Anyway quits
// with the old file whole.
TEST (StandaloneClose, ARefusedSaveAtTheCloseAsksOnceInFrontAndCancelKeepsTheSession)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";

    struct Case
    {
        const char* what;
        bool noticeShownFirst;
        bool quitAnyway;
    };
    for (const auto c : { Case { "closed at once, then room made", false, false },
                          Case { "closed after the change's save was refused", true, false },
                          Case { "quit anyway", false, true } })
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        App app (temp.root);
        app.wire();
        ASSERT_TRUE (app.file.replaceWithText ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"windowX\" val=\"7\"/></PROPERTIES>"));
        const auto before = app.file.loadFileAsString();
        pump (100);

        failing_disk::ScopedFullDisk disk (0);
        app.settings.getProperties().setValue ("shouldMuteInput", false);   // a setting changed

        if (c.noticeShownFirst)
        {
            ASSERT_TRUE (pumpUntil ([] { return alertsShown().size() == 1; })) << "the change's save tells";
            EXPECT_EQ (buttonTexts (*alertsShown().front()), juce::StringArray ({ "OK" }));
        }

        app.window.closeAsTheWindowManagerDoes();
        ASSERT_TRUE (pumpUntil ([&] { return app.close.getCloseDialog() != nullptr; }));
        pump (100);
        expectOneCloseDialogInFront (app);

        auto& dialog = *app.close.getCloseDialog();

        if (c.quitAnyway)
        {
            clickThroughThePeer (dialog, *buttonOf (dialog, "Quit Anyway"));
            ASSERT_TRUE (pumpUntil ([&] { return app.quits > 0; }));
            EXPECT_EQ (app.quits, 1);
            EXPECT_TRUE (alertsShown().empty());
            EXPECT_EQ (app.file.loadFileAsString(), before) << "the old file stays whole";
            continue;
        }

        clickThroughThePeer (dialog, *buttonOf (dialog, "Cancel"));
        ASSERT_TRUE (pumpUntil ([] { return alertsShown().empty(); }));
        pump (400);
        EXPECT_EQ (app.quits, 0) << "the session goes on";
        EXPECT_TRUE (alertsShown().empty()) << "nothing else opens";
        EXPECT_TRUE (app.window.isShowing());
        EXPECT_FALSE (app.session.pluginDeleted);

        // Closed again on the full disk: asked again.
        app.window.closeAsTheWindowManagerDoes();
        ASSERT_TRUE (pumpUntil ([&] { return app.close.getCloseDialog() != nullptr; }));
        pump (50);
        expectOneCloseDialogInFront (app);
        clickThroughThePeer (*app.close.getCloseDialog(), *buttonOf (*app.close.getCloseDialog(), "Cancel"));
        ASSERT_TRUE (pumpUntil ([] { return alertsShown().empty(); }));

        // Room made, closed again: written, and the app quits.
        disk.makeRoom();
        app.window.closeAsTheWindowManagerDoes();
        ASSERT_TRUE (pumpUntil ([&] { return app.quits > 0; }));
        EXPECT_TRUE (alertsShown().empty());
        EXPECT_EQ (reread (app.file, "shouldMuteInput"), "0");
        EXPECT_EQ (reread (app.file, "filterState"), "the session's sound");
    }
}

// Alerts open wholly on the screen over a window anywhere on it, even at its edges.
TEST (StandaloneClose, AlertsOpenWhollyOnTheScreen)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";

    const auto screen = wm::screenSize();
    ASSERT_GT (screen.height, 0);

    for (const auto place : { juce::Point<int> (0, 0), juce::Point<int> (200, 150),
                              juce::Point<int> (screen.width - 300, screen.height - 200), juce::Point<int> (-200, -100) })
    {
        SCOPED_TRACE (place.toString());
        TempFolder temp;
        App app (temp.root);
        app.wire();
        app.window.setTopLeftPosition (place);
        pump (100);

        failing_disk::ScopedFullDisk disk (0);
        app.settings.getProperties().setValue ("shouldMuteInput", false);
        app.close.request (StandaloneClose::Route::user);
        ASSERT_NE (app.close.getCloseDialog(), nullptr);
        pump (100);

        auto& dialog = *app.close.getCloseDialog();
        const auto area = wm::screenAreaOf (xWindowOf (dialog));
        EXPECT_GE (area.x, 0);
        EXPECT_GE (area.y, 0) << "the top edge, with the icon below it, on the screen";
        EXPECT_LE (area.x + area.width, screen.width);
        EXPECT_LE (area.y + area.height, screen.height);
        dialog.exitModalState (0);
        pump (50);
    }
}

// A device set up in the settings dialog, the input unmuted and the window moved reach the disk
// shortly after, with no close.
TEST (StandaloneClose, AChangedSettingReachesTheDiskWithoutAClose)
{
    TempFolder temp;
    const auto file = temp.root.getChildFile ("Pellucite Vivuzedude.settings");
    StandaloneSettings settings (file);
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<TestDeviceType>());
    ASSERT_EQ (devices.initialise (0, 2, nullptr, true, "Test Out"), "");
    juce::Value muteInput (true);
    juce::Component window;
    window.setBounds (100, 80, 530, 640);

    // What the plug-in holder and the window set, as JUCE's do.
    StandaloneChangeWatch watch (devices, muteInput, window,
                                 [&]
                                 {
                                     settings.getProperties().setValue ("audioSetup", devices.createStateXml().get());
                                     settings.getProperties().setValue ("shouldMuteInput", (bool) muteInput.getValue());
                                 },
                                 [&]
                                 {
                                     settings.getProperties().setValue ("windowX", window.getX());
                                     settings.getProperties().setValue ("windowY", window.getY());
                                 });
    pump (100);

    // As the settings dialog sets a rate.
    auto setup = devices.getAudioDeviceSetup();
    setup.sampleRate = 96000.0;
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), "");
    ASSERT_EQ (devices.getCurrentAudioDevice()->getCurrentSampleRate(), 96000.0);
    muteInput = false;
    window.setTopLeftPosition (300, 220);

    EXPECT_TRUE (pumpUntil ([&] { return reread (file, "audioSetup").contains ("audioDeviceRate=\"96000"); }))
        << "on disk: " << file.loadFileAsString();
    EXPECT_TRUE (pumpUntil ([&] { return reread (file, "windowX") == "300" && reread (file, "windowY") == "220"; }));
    EXPECT_TRUE (pumpUntil ([&] { return reread (file, "shouldMuteInput") == "0"; }));
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*.tmp"), 0)
        << "nothing half-written left";
}


// Where the alert shows its icon and its words, from its pixels: the icon's warm colour, and the
// text's light one in the rows of the message.
struct AlertPixels
{
    juce::Rectangle<int> icon, text;
};

AlertPixels alertPixels (juce::AlertWindow& alert)
{
    const auto image = alert.createComponentSnapshot (alert.getLocalBounds(), true, 1.0f);
    const auto textRows = Gui::AlertLook::textArea (alert);
    AlertPixels found;
    const auto add = [] (juce::Rectangle<int>& box, int x, int y)
    {
        box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
    };
    for (int y = 2; y < image.getHeight() - 2; ++y)
        for (int x = 2; x < image.getWidth() - 2; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getRed() > c.getGreen() + 40 && c.getRed() > c.getBlue() + 40)
                add (found.icon, x, y);
            else if (c.getBrightness() > 0.75f && y >= textRows.getY() && y < textRows.getBottom())
                add (found.text, x, y);
        }
    return found;
}

// "Not Saved" opens centred on the app's window by every route that shows it: the window
// manager's close (Alt+F4, its title bar's close), the window's own ✕, and a change's save that
// the disk refused (a close by a signal shows nothing: it ends the app). Its words are clear of
// its warning icon.
TEST (StandaloneClose, NotSavedOpensCentredOnTheAppsWindowWithItsTextClearOfItsIcon)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";

    enum class Route { windowManager, closeButton, refusedChange };
    struct Case
    {
        const char* what;
        Route route;
        juce::Point<int> place;
    };
    for (const auto& c : { Case { "window manager's close", Route::windowManager, { 40, 30 } },
                           Case { "the window's close button", Route::closeButton, { 40, 30 } },
                           Case { "a change's save refused", Route::refusedChange, { 40, 30 } },
                           Case { "window manager's close, window lower right", Route::windowManager, { 500, 300 } } })
    {
        SCOPED_TRACE (c.what);
        TempFolder temp;
        App app (temp.root);
        app.wire();
        app.window.setUsingNativeTitleBar (c.route != Route::closeButton);
        app.window.setTopLeftPosition (c.place);
        pump (200);

        failing_disk::ScopedFullDisk disk (0);
        app.settings.getProperties().setValue ("shouldMuteInput", false);

        switch (c.route)
        {
            case Route::windowManager: ASSERT_TRUE (wm::askToClose (app.window.xWindow())); break;
            case Route::closeButton:
                ASSERT_NE (app.window.getCloseButton(), nullptr);
                clickThroughThePeer (app.window, *app.window.getCloseButton());
                break;
            case Route::refusedChange: break;
        }

        ASSERT_TRUE (pumpUntil ([] { return alertsShown().size() == 1; }));
        pump (200);
        auto& alert = *alertsShown().front();
        EXPECT_EQ (alert.getName(), "Not Saved");

        const auto main = wm::screenAreaOf (app.window.xWindow());
        const auto shown = wm::screenAreaOf (xWindowOf (alert));
        ASSERT_GT (shown.width, 0);
        EXPECT_NEAR (shown.x + shown.width / 2, main.x + main.width / 2, 2) << "across";
        EXPECT_NEAR (shown.y + shown.height / 2, main.y + main.height / 2, 2) << "down";

        const auto pixels = alertPixels (alert);
        ASSERT_FALSE (pixels.icon.isEmpty()) << "the warning icon shows";
        ASSERT_FALSE (pixels.text.isEmpty()) << "the message shows";
        EXPECT_LT (pixels.icon.getRight(), pixels.text.getX()) << "icon " << pixels.icon.toString() << ", text " << pixels.text.toString();
        EXPECT_TRUE (alert.getLocalBounds().contains (pixels.icon));

        alert.exitModalState (0);
        pump (50);
    }
}

// A quit takes the app's window off the X server and closes its audio stream before it waits for
// anything: here the disk holds every write (the close's among them) and a thread of the plug-in
// never returns, each answering only once both have gone (or after ten seconds). Seen from
// outside, as the user and the sound server see them: the window gone from the screen's windows
// and the stream closed, well within the bound; the close's write still on disk before the end.
TEST (StandaloneClose, TheQuitLetsGoOfTheWindowAndTheStreamBeforeAnythingWaits)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";

    TempFolder temp;
    App app { temp.root };
    app.wire();
    pump (100);
    const auto xWindow = app.window.xWindow();
    const auto onScreen = [xWindow]
    {
        const auto windows = wm::stackedBottomToTop();
        return std::find (windows.begin(), windows.end(), xWindow) != windows.end();
    };
    ASSERT_TRUE (onScreen());

    std::atomic<bool> streamOpen { false };
    juce::AudioDeviceManager devices;
    devices.addAudioDeviceType (std::make_unique<TestDeviceType> (&streamOpen));
    ASSERT_EQ (devices.initialise (0, 2, nullptr, true, "Test Out"), "");
    ASSERT_TRUE (streamOpen.load());

    app.session.onRelease = [&] { StandaloneRelease::release (app.window, devices); };
    halvo_test::Gate pluginThread;
    app.session.onDeletePlugin = [&pluginThread] { pluginThread.waitUntilOpen(); };
    stalled_disk::ScopedStalledDisk disk;

    const auto closedAt = juce::Time::getMillisecondCounterHiRes();
    std::atomic<double> goneAfterMs { -1.0 };
    std::thread outside ([&]
    {
        for (int i = 0; i < 1000; ++i)
        {
            if (! streamOpen.load() && ! onScreen())
            {
                goneAfterMs = juce::Time::getMillisecondCounterHiRes() - closedAt;
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        disk.letThrough();
        pluginThread.openUp();
    });

    bool ended = false;
    juce::String onDiskAtTheEnd;
    app.quitSequence.endProcess = [&] (int)
    {
        ended = true;
        onDiskAtTheEnd = reread (app.file, "filterState");
    };

    app.window.closeAsTheWindowManagerDoes();
    EXPECT_EQ (app.quits, 1) << "the close went through";
    app.quitSequence.finish (0);
    outside.join();

    EXPECT_GE (goneAfterMs.load(), 0.0) << "the window or the stream stayed while a thread waited";
    EXPECT_LT (goneAfterMs.load(), 2000.0);
    EXPECT_TRUE (ended);
    EXPECT_EQ (onDiskAtTheEnd, "the session's sound") << "the process ended before the close's write landed";
}

// The window's own ✕ (a click on its title bar's close button, as the X server delivers it) and
// the window manager's close (Alt+F4, a frame's ✕: a WM_DELETE_WINDOW sent through the X server)
// end the app while a file chooser is open over its window, as the Standalone's and the plug-in's
// save boxes open it, with a disk that answers and with the settings' write held: the chooser is
// cancelled (its answer says so), the loop ends, and the newest settings land before the end.
TEST (StandaloneClose, EveryCloseEndsTheAppWhileAFileChooserIsOpen)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";

    // The Standalone's window draws its own title bar, with its own close button.
    struct OwnTitleBarWindow final : juce::DocumentWindow
    {
        OwnTitleBarWindow() : DocumentWindow ("Pellucite Vivuzedude", juce::Colours::darkgrey, DocumentWindow::minimiseButton | DocumentWindow::closeButton)
        {
            setBounds (200, 150, 530, 640);
            setVisible (true);
        }
        void closeButtonPressed() override { onClose(); }
        std::function<void()> onClose;
    };

    for (const bool ownCloseButton : { true, false })
        for (const bool writeHeld : { false, true })
        {
            SCOPED_TRACE (ownCloseButton ? "the window's own close button" : "the window manager's close");
            SCOPED_TRACE (writeHeld ? "with the settings' write held" : "with a disk that answers");
            TempFolder temp;
            App app { temp.root };
            app.wire();
            OwnTitleBarWindow ownWindow;
            ownWindow.onClose = [&app] { app.close.request (StandaloneClose::Route::user); };
            StandaloneCloseButton closeButton (ownWindow, [&app] { app.close.request (StandaloneClose::Route::user); });
            pump (100);

            auto chooser = std::make_unique<juce::FileChooser> ("Save Preset", temp.root, "*.preset", false);
            int answers = 0;
            bool answeredWithAFile = false;
            chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                  [&] (const juce::FileChooser& c)
                                  {
                                      ++answers;
                                      answeredWithAFile = c.getResult() != juce::File();
                                  });
            ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
            pump (200);

            std::optional<stalled_disk::ScopedStalledDisk> disk;
            if (writeHeld)
                disk.emplace();
            app.session.rate = 96000;   // changed while the chooser is open

            if (ownCloseButton)
                clickThroughThePeer (ownWindow, *ownWindow.getCloseButton());
            else
                ASSERT_TRUE (wm::askToClose (app.window.xWindow()));
            const bool quit = pumpUntil ([&] { return app.quits > 0; }, 3000);

            EXPECT_TRUE (quit) << "the close went unheard";
            EXPECT_EQ (app.quits, quit ? 1 : 0);
            EXPECT_EQ (answers, quit ? 1 : 0) << "the chooser was answered";
            EXPECT_FALSE (answeredWithAFile) << "cancelled";

            if (disk)
                disk->letThrough();
            if (! quit)
            {
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
                pump (200);
                continue;
            }

            EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
            bool ended = false;
            app.quitSequence.endProcess = [&] (int) { ended = true; };
            app.quitSequence.finish (0);
            EXPECT_TRUE (ended);
            EXPECT_TRUE (reread (app.file, "audioSetup").contains ("audioDeviceRate=\"96000")) << app.file.loadFileAsString();
            EXPECT_EQ (reread (app.file, "filterState"), "the session's sound");
        }
}

constexpr const char* folderVariable = "HALVO_STANDALONE_CLOSE_FOLDER";

// Run in a child process only: the app's close wired as the app wires it, a rate set but not yet
// written, the signals watched; it says it is ready and waits for the signal from outside. The
// close ends the process (exit code 0); a child the signal does not end leaves with 3.
TEST (StandaloneClose, ChildClosedByASignal)
{
    const auto* folder = std::getenv (folderVariable);
    if (folder == nullptr)
        GTEST_SKIP() << "runs in the child of SignalsCloseTheAppAsItsCloseDoes";

    App app { juce::File (folder) };
    app.wire();
    QuitSignals signals;
    ASSERT_TRUE (signals.isWatching());
    bool loopEnded = false;
    signals.onSignal = [&] (int) { app.close.request (StandaloneClose::Route::signal); };
    app.close.quitApp = [&] { loopEnded = true; };

    ASSERT_EQ (app.quitSequence.save(), "");
    app.session.rate = 96000;   // the settings dialog's change, recorded as the holder records it
    app.session.recordWindowAndDevice();
    ASSERT_TRUE (juce::File (folder).getChildFile ("ready").create().wasOk());

    for (int i = 0; i < 1000 && ! loopEnded; ++i)
        pump (10);

    if (! loopEnded)
        std::_Exit (3);

    app.quitSequence.finish (0);   // ends the process
    std::_Exit (4);
}

// SIGTERM (a session manager), SIGHUP (a logout) and SIGINT (Ctrl+C), sent from outside, end the
// app as its close does: the settings changed since the last write are on disk whole, nothing
// temporary is left, and the process ends with its own exit code.
TEST (StandaloneClose, SignalsCloseTheAppAsItsCloseDoes)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();

    for (const auto sig : { SIGTERM, SIGHUP, SIGINT })
    {
        SCOPED_TRACE (::strsignal (sig));
        TempFolder temp;
        const auto child = test_support::spawnSelf (self, "--gtest_filter=StandaloneClose.ChildClosedByASignal",
                                                    folderVariable, temp.root.getFullPathName().toStdString());
        ASSERT_GT (child, 0);

        const auto ready = temp.root.getChildFile ("ready");
        for (int i = 0; i < 600 && ! ready.exists(); ++i)
            juce::Thread::sleep (50);
        ASSERT_TRUE (ready.exists()) << "the child started";

        ASSERT_EQ (::kill (child, sig), 0);
        const auto status = test_support::waitForChild (child, std::chrono::seconds (30));
        ASSERT_NE (status, -1) << "the child hung";
        EXPECT_TRUE (WIFEXITED (status)) << "ended by the signal itself, not by the close";
        EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 0);

        const auto file = temp.root.getChildFile ("Pellucite Vivuzedude.settings");
        EXPECT_TRUE (reread (file, "audioSetup").contains ("audioDeviceRate=\"96000")) << file.loadFileAsString();
        EXPECT_EQ (reread (file, "filterState"), "the session's sound");
        EXPECT_EQ (temp.root.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
    }
}

constexpr const char* displayLossFolderVariable = "HALVO_STANDALONE_DISPLAY_LOSS_FOLDER";

// Cuts this process's connection to the X server, as the server does to a client it kills
// (xkill) or when it goes: the next read from it meets the end of the stream. False when no
// connection was found.
bool cutTheXConnection()
{
    bool cut = false;
    for (int fd = 3; fd < 1024; ++fd)
    {
        sockaddr_un peer {};
        socklen_t length = sizeof (peer);
        if (::getpeername (fd, reinterpret_cast<sockaddr*> (&peer), &length) != 0 || peer.sun_family != AF_UNIX)
            continue;
        // A named socket or, as Xvfb also offers, an abstract one (a leading zero byte).
        const std::string path (peer.sun_path, std::min<size_t> (sizeof (peer.sun_path), length - offsetof (sockaddr_un, sun_path)));
        if (path.find (".X11-unix") != std::string::npos)
            cut = ::shutdown (fd, SHUT_RDWR) == 0 || cut;
    }
    return cut;
}

// Run in a child process only: the app's window and close wired as the app wires them, the
// display's loss hooked as the app hooks it; then its connection to the X server is cut before
// the plug-in's state was ever written. Xlib ends the process (exit code 1); a child that could
// not set this up leaves with 2, one still running afterwards with 3.
TEST (StandaloneClose, ChildLosesItsDisplay)
{
    const auto* folder = std::getenv (displayLossFolderVariable);
    if (folder == nullptr)
        GTEST_SKIP() << "runs in the child of ALostDisplayKeepsTheSoundOfTheSession";

    App app { juce::File (folder) };
    app.wire();
    pump (200);
    StandaloneDisplayLoss loss ([&]
    {
        if (app.quitSequence.save().isEmpty())
            app.quitSequence.waitForSave();
    });
    if (! loss.isInstalled() || ! cutTheXConnection())
        std::_Exit (2);

    for (int i = 0; i < 500; ++i)
        pump (10);

    std::_Exit (3);
}

// The X connection lost (the client killed, the server gone) ends the app from inside Xlib, with
// no close and no shutdown: the sound of the session is on disk whole all the same.
TEST (StandaloneClose, ALostDisplayKeepsTheSoundOfTheSession)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs the virtual X server";

    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    TempFolder temp;
    const auto child = test_support::spawnSelf (self, "--gtest_filter=StandaloneClose.ChildLosesItsDisplay",
                                                displayLossFolderVariable, temp.root.getFullPathName().toStdString());
    ASSERT_GT (child, 0);
    const auto status = test_support::waitForChild (child, std::chrono::seconds (30));
    ASSERT_NE (status, -1) << "the child hung";
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WIFEXITED (status) ? WEXITSTATUS (status) : -1, 1) << "ended by Xlib, as a lost display ends the app";

    const auto file = temp.root.getChildFile ("Pellucite Vivuzedude.settings");
    EXPECT_EQ (reread (file, "filterState"), "the session's sound") << file.loadFileAsString();
    EXPECT_EQ (temp.root.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
}

} // namespace standalone_close_test
