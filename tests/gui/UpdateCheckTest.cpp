#include "gui/UpdateChecker.h"

#include "GuiTestSupport.h"
#include "service/LeftBehindThreads.h"
#include "support/ComponentRendering.h"
#include "support/LoopbackServer.h"
#include "support/SyntheticMouse.h"
#include "support/ThreadCount.h"
#include "ui_core/WidgetPainting.h"
#include "ui_core/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using gui_test::EditorStandIn;

const juce::String base = "https://updates.test.invalid";
const juce::String versionUrl = base + "/api/plugins/pellucite-distortion/version";

/** A scripted exchange shared between the test and the transport the checker owns. */
struct ScriptedExchange
{
    std::mutex lock;
    std::condition_variable released;
    bool holdReply = false;
    bool honourCancel = true;
    bool cancelled = false;
    bool done = false;
    Service::HttpResponse response;
    juce::StringArray urls;
    juce::StringArray threadNames;
    int sends = 0;
    juce::String transportWentOn;       // the thread that destroyed the transport
    int leftBehindWhenTransportWent = -1;

    void release()
    {
        const std::lock_guard<std::mutex> guard (lock);
        holdReply = false;
        released.notify_all();
    }
};

class ScriptedTransport : public Service::HttpTransport
{
public:
    explicit ScriptedTransport (std::shared_ptr<ScriptedExchange> s) : script (std::move (s)) {}

    ~ScriptedTransport() override
    {
        char name[32] {};
        pthread_getname_np (pthread_self(), name, sizeof (name));
        const auto leftBehind = Service::LeftBehindThreads::running();
        const std::lock_guard<std::mutex> guard (script->lock);
        script->transportWentOn = name;
        script->leftBehindWhenTransportWent = leftBehind;
    }

    Service::HttpResponse send (const Service::HttpRequest& request) override
    {
        char name[32] {};
        pthread_getname_np (pthread_self(), name, sizeof (name));

        std::unique_lock<std::mutex> guard (script->lock);
        ++script->sends;
        script->urls.add (request.url);
        script->threadNames.add (name);
        script->released.wait (guard, [this] { return ! script->holdReply || (script->honourCancel && script->cancelled); });
        script->done = true;
        return script->cancelled && script->honourCancel ? Service::HttpResponse { 0, {}, "cancelled" } : script->response;
    }

    void cancelAll() override
    {
        const std::lock_guard<std::mutex> guard (script->lock);
        script->cancelled = true;
        script->released.notify_all();
    }

private:
    std::shared_ptr<ScriptedExchange> script;
};

template <typename Predicate>
bool pumpUntil (Predicate predicate)
{
    for (int i = 0; i < 1000 && ! predicate(); ++i)
        gui_test::pumpMessages();
    return predicate();
}

struct CheckerFixture
{
    explicit CheckerFixture (int status = 200, const juce::String& body = {})
    {
        script->response = { status, body, {} };
        UpdateChecker::Options options;
        options.serviceBaseUrl = base;
        options.makeTransport = [s = script] { return std::make_unique<ScriptedTransport> (s); };
        options.openInBrowser = [this] (const juce::String& url) { opened.add (url); };
        checker = std::make_unique<UpdateChecker> (editor, options);
    }

    UpdateCheckDialog* dialog() const
    {
        auto* overlay = checker->getOverlay();
        return overlay != nullptr ? &overlay->dialog : nullptr;
    }

    bool finishCheck()
    {
        return pumpUntil ([this] { return ! checker->isCheckRunning() && dialog() != nullptr && dialog()->getMessage() != "Checking for updates..."; });
    }

    EditorStandIn editor;
    std::shared_ptr<ScriptedExchange> script = std::make_shared<ScriptedExchange>();
    juce::StringArray opened;
    std::unique_ptr<UpdateChecker> checker;
};

TEST (UpdateCheckDialog, ButtonsAndTheirRow)
{
    UpdateCheckDialog dialog;
    EXPECT_EQ (dialog.closeBtn->getName(), "closeBtn");
    EXPECT_EQ (dialog.closeBtn->getText(), "Close");
    EXPECT_EQ (dialog.closeBtn->getTooltip(), "Close");
    EXPECT_EQ (dialog.downloadBtn->getName(), "downloadBtn");
    EXPECT_EQ (dialog.downloadBtn->getTooltip(), "Download");
    EXPECT_EQ (dialog.getTitle(), "Update Check");
    EXPECT_FALSE (dialog.downloadBtn->isVisible());

    // "Close" needs a little more than its 70 px minimum to show whole.
    const int close = juce::jmax (70, dialog.closeBtn->getIdealWidth());
    const auto rowY = dialog.getHeight() - 24 - 28;
    EXPECT_EQ (dialog.closeBtn->getBounds(), juce::Rectangle<int> (356 - close, rowY, close, 28));
    EXPECT_FALSE (dialog.closeBtn->shownLabel().endsWith ("..."));

    dialog.setDetails ({}, "https://x/y");
    EXPECT_TRUE (dialog.downloadBtn->isVisible());
    const auto shownRowY = dialog.getHeight() - 24 - 28;
    EXPECT_EQ (dialog.downloadBtn->getBounds(), juce::Rectangle<int> (246, shownRowY, 110, 28));
    EXPECT_EQ (dialog.closeBtn->getBounds(), juce::Rectangle<int> (242 - close, shownRowY, close, 28));

    dialog.setDetails ({}, {});
    EXPECT_FALSE (dialog.downloadBtn->isVisible());
}

TEST (UpdateCheckDialog, HeightFollowsTitleMessageAndChangeLines)
{
    UpdateCheckDialog dialog;
    dialog.setTopLeftPosition (10, 40);
    dialog.setTitle ("Update Available");
    dialog.setMessage ({});
    const auto bare = dialog.getHeight();
    const auto titleInk = (int) std::ceil (ui_core::painting::glyphBounds (Gui::DialogCard().getTitleFont(), "Update Available").getHeight());
    EXPECT_EQ (bare, 24 + titleInk + 8 + 8 + 28 + 24);
    EXPECT_EQ (dialog.getWidth(), 380);

    dialog.setMessage ("One line");
    const auto oneLine = dialog.getHeight();
    dialog.setMessage ("One line\nTwo lines");
    const auto twoLines = dialog.getHeight();
    EXPECT_GT (oneLine, bare);
    EXPECT_GT (twoLines, oneLine);

    // Each change adds its laid-out line plus 2 px; the first one also the 4-px gap above the list.
    dialog.setDetails ({ "Faster" }, {});
    const auto oneChange = dialog.getHeight();
    dialog.setDetails ({ "Faster", "Smaller" }, {});
    const auto perLine = dialog.getHeight() - oneChange;
    EXPECT_EQ (oneChange - twoLines, 4 + perLine);

    // A change too long for one line wraps and takes more height.
    dialog.setDetails ({ "Faster", juce::String::repeatedString ("a very long change line ", 6) }, {});
    EXPECT_GT (dialog.getHeight() - oneChange, perLine);

    EXPECT_EQ (dialog.getPosition(), juce::Point<int> (10, 40));
    EXPECT_EQ (UpdateCheckDialog::bulletLine ("Faster"), juce::String::fromUTF8 ("\xe2\x80\xa2 Faster"));
}

TEST (UpdateCheckDialog, ChangeLinesArePainted)
{
    UpdateCheckDialog dialog;
    dialog.setTitle ("Update Available");
    dialog.setMessage ("A new version is available: v1.2.0");
    const auto messageOnlyHeight = dialog.getHeight();
    dialog.setDetails ({ "Faster", "Smaller" }, {});

    // The band between the message and the button row holds the bullets' ink.
    const auto image = halvo_test::renderComponent (dialog);
    const juce::Rectangle<int> band (24, messageOnlyHeight - 24 - 28 - 8, 332, dialog.getHeight() - messageOnlyHeight);
    EXPECT_GT (halvo_test::countOpaquePixels (image, band), 0);

    // Without changes that band is plain card fill (the button row sits lower down).
    dialog.setDetails ({}, {});
    dialog.setSize (380, image.getHeight());
    const auto without = halvo_test::renderComponent (dialog);
    EXPECT_TRUE (halvo_test::imagesDiffer (image.getClippedImage (band), without.getClippedImage (band)));
}

TEST (UpdateChecker, ShowsCheckingThenTheResultFromTheUpdateThread)
{
    CheckerFixture f (200, R"({"version": "1.10.0", "changes": ["Faster"], "downloadWindows": "https://updates.test.invalid/setup.exe"})");
    f.script->holdReply = true;
    f.checker->checkForUpdates();

    ASSERT_NE (f.dialog(), nullptr);
    EXPECT_EQ (f.dialog()->getTitle(), "Update Check");
    EXPECT_EQ (f.dialog()->getMessage(), "Checking for updates...");
    EXPECT_EQ (f.checker->getOverlay()->getBounds(), f.editor.getLocalBounds());
    EXPECT_TRUE (f.checker->getOverlay()->isAlwaysOnTop());

    f.script->release();
    ASSERT_TRUE (f.finishCheck());
    EXPECT_EQ (f.dialog()->getTitle(), "Update Available");
    EXPECT_EQ (f.dialog()->getMessage(), "A new version is available: v1.10.0\nYou have: v1.1.0");
    EXPECT_EQ (f.dialog()->getChanges(), juce::StringArray ("Faster"));
    EXPECT_TRUE (f.dialog()->downloadBtn->isVisible());
    EXPECT_EQ (f.script->urls, juce::StringArray (versionUrl));
    EXPECT_EQ (f.script->threadNames, juce::StringArray ("UpdateCheck"));

    // Re-centred in the editor at its new height.
    EXPECT_EQ (f.dialog()->getBounds().getCentre().y, f.editor.getLocalBounds().getCentre().y);
}

TEST (UpdateChecker, ErrorStatusesAndBrokenRepliesTellTheUserNoResult)
{
    struct Case { int status; const char* body; const char* message; };
    const Case cases[] = {
        { 503, R"({"version": "9.0"})", "Unable to check for updates.\nThe update service answered with an error (HTTP 503)." },
        { 404, "", "Unable to check for updates.\nThe update service answered with an error (HTTP 404)." },
        { 301, "", "Unable to check for updates.\nThe update service answered with an error (HTTP 301)." },
        { 0, "", "Unable to check for updates.\nPlease check your internet connection." },
        { 200, "not json", "Unable to parse update information from server." },
    };
    for (const auto& c : cases)
    {
        CheckerFixture f (c.status, c.body);
        f.checker->checkForUpdates();
        ASSERT_TRUE (f.finishCheck()) << c.status;
        EXPECT_EQ (f.dialog()->getTitle(), "Update Check");
        EXPECT_EQ (f.dialog()->getMessage(), c.message) << c.status;
        EXPECT_FALSE (f.dialog()->downloadBtn->isVisible());
    }
}

TEST (UpdateChecker, OneCheckAtATimeAndAClosedDialogDropsTheResult)
{
    CheckerFixture f (200, R"({"version": "2.0"})");
    f.script->holdReply = true;
    f.checker->checkForUpdates();
    ASSERT_TRUE (f.checker->isCheckRunning());

    f.dialog()->closeBtn->onClick();
    gui_test::pumpMessages();
    EXPECT_EQ (f.checker->getOverlay(), nullptr);

    f.checker->checkForUpdates();  // still running: nothing shown, nothing sent
    EXPECT_EQ (f.checker->getOverlay(), nullptr);

    f.script->release();
    ASSERT_TRUE (pumpUntil ([&] { return ! f.checker->isCheckRunning(); }));
    gui_test::pumpMessages();
    EXPECT_EQ (f.checker->getOverlay(), nullptr);
    EXPECT_EQ (f.script->sends, 1);

    // Once it has finished a new check starts.
    f.checker->checkForUpdates();
    ASSERT_TRUE (f.finishCheck());
    EXPECT_EQ (f.dialog()->getTitle(), "Update Available");
    EXPECT_EQ (f.script->sends, 2);
}

TEST (UpdateChecker, ClosingCancelsAHangingRequestAndLeavesItToEndOnItsOwn)
{
    for (const bool transportHonoursCancel : { true, false })
    {
        SCOPED_TRACE (transportHonoursCancel ? "honours cancel" : "ends only when the reply comes");
        const auto threadsBefore = halvo_test::processThreadCount();

        auto f = std::make_unique<CheckerFixture> (200, R"({"version": "2.0"})");
        const auto script = f->script;
        script->holdReply = true;
        script->honourCancel = transportHonoursCancel;
        f->checker->checkForUpdates();
        ASSERT_TRUE (pumpUntil ([&] { const std::lock_guard<std::mutex> g (script->lock); return script->sends == 1; }));

        f.reset();  // cancels, and never waits for the request
        {
            const std::lock_guard<std::mutex> g (script->lock);
            EXPECT_TRUE (script->cancelled);
            if (! transportHonoursCancel)
                EXPECT_FALSE (script->done) << "closing waited for the network";
        }

        script->release();
        EXPECT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
        {
            const std::lock_guard<std::mutex> g (script->lock);
            EXPECT_TRUE (script->done);
        }
        EXPECT_EQ (halvo_test::settledThreadCount (threadsBefore), threadsBefore);
        gui_test::pumpMessages();  // nothing was posted for a closed checker
    }
}

// A checker whose request has gone out and holds its reply, ignoring any cancel: closing the
// checker leaves it behind until the script releases it. Null when the request never went out.
std::unique_ptr<CheckerFixture> checkerWithAHeldRequest()
{
    auto f = std::make_unique<CheckerFixture> (200, R"({"version": "2.0"})");
    const auto script = f->script;
    script->holdReply = true;
    script->honourCancel = false;
    f->checker->checkForUpdates();
    if (! pumpUntil ([&] { const std::lock_guard<std::mutex> g (script->lock); return script->sends == 1; }))
        return nullptr;
    return f;
}

// A request left behind is counted until its thread has let go of its transport (code of this
// module): unloading must not go ahead while the thread still runs it.
TEST (UpdateChecker, ARequestLeftBehindIsCountedUntilItsTransportHasGone)
{
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000)) << "threads of earlier tests still run";

    auto f = checkerWithAHeldRequest();
    ASSERT_NE (f, nullptr) << "the request never went out";
    const auto script = f->script;

    f.reset(); // the request is left to end on its own
    script->release();
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));

    const std::lock_guard<std::mutex> g (script->lock);
    EXPECT_EQ (script->transportWentOn, "UpdateCheck");
    EXPECT_EQ (script->leftBehindWhenTransportWent, 1);
}

// A check is only a read whose answer nobody takes once its checker has gone: the process's exit
// does not wait for a request left behind (a quit would otherwise stand still until the update
// service answers or the exit's wait runs out).
TEST (UpdateChecker, TheExitDoesNotWaitForARequestLeftBehind)
{
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000)) << "threads of earlier tests still run";

    auto f = checkerWithAHeldRequest();
    ASSERT_NE (f, nullptr) << "the request never went out";
    const auto script = f->script;

    f.reset();
    EXPECT_EQ (Service::LeftBehindThreads::running(), 1);
    EXPECT_EQ (Service::LeftBehindThreads::awaitedAtExit(), 0);

    script->release();
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000));
}

// Against the loopback service that never answers, as a host sees it: closing the editor in the
// middle of a check returns while the request still waits for its answer, and the request, left
// behind, ends by the close's cancel: the service stays silent and the exchange's own limit is a
// minute away, so only the cancel can end it within the generous wait here. How soon both happen
// is timed in bench/CancelLatencyBench.cpp, beside the machine's load.
TEST (UpdateChecker, ClosingMidCheckAgainstAServiceThatNeverAnswersLeavesARequestItsCancelEnds)
{
    community_test::LoopbackServer server;
    ASSERT_TRUE (server.isRunning());
    server.addFaults (R"({"hang": true, "times": -1})");
    ASSERT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (10000)) << "threads of earlier tests still run";

    {
        EditorStandIn editor;
        UpdateChecker::Options options;
        options.serviceBaseUrl = server.baseUrl();
        options.openInBrowser = [] (const juce::String&) {};
        options.requestTimeoutMs = 60000; // only the cancel may end the request
        auto checker = std::make_unique<UpdateChecker> (editor, options);
        checker->checkForUpdates();
        ASSERT_TRUE (server.waitForRequests (1));
        juce::Thread::sleep (50); // the request waits for its answer now

        checker.reset();
        EXPECT_TRUE (Service::LeftBehindThreads::waitUntilNoneRun (20000)) << "the cancel did not end the request";
    }

    server.releaseHangs();
    gui_test::pumpMessages();
}

TEST (UpdateChecker, DownloadIsOfferedOnlyForAddressesItOpensAndKeepsTheDialog)
{
    struct Case { const char* address; bool opens; };
    const Case cases[] = {
        { "https://updates.test.invalid/setup.exe", true },
        { "http://updates.test.invalid/setup.exe", false },
        { "https://elsewhere.test.invalid/setup.exe", false },
        { "file:///bin/sh", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        CheckerFixture f (200, juce::String (R"({"version": "1.1.0", "downloadWindows": ")") + c.address + "\"}");
        f.checker->checkForUpdates();
        ASSERT_TRUE (f.finishCheck());
        EXPECT_EQ (f.dialog()->getTitle(), "You're Up to Date");
        ASSERT_EQ (f.dialog()->downloadBtn->isVisible(), c.opens);
        EXPECT_EQ (f.dialog()->getDownloadUrl().isNotEmpty(), c.opens);

        if (c.opens)
            f.dialog()->downloadBtn->onClick();
        gui_test::pumpMessages();
        EXPECT_EQ (f.opened.size(), c.opens ? 1 : 0);
        EXPECT_NE (f.dialog(), nullptr);
    }
}

TEST (UpdateChecker, ClickBesideTheDialogClosesIt)
{
    CheckerFixture f (200, R"({"version": "1.1.0"})");
    f.checker->checkForUpdates();
    ASSERT_TRUE (f.finishCheck());
    auto& overlay = *f.checker->getOverlay();
    overlay.mouseDown (halvo_test::mouseEventAt (overlay, { 2.0f, 2.0f }));
    gui_test::pumpMessages();
    EXPECT_EQ (f.checker->getOverlay(), nullptr);
}

} // namespace
