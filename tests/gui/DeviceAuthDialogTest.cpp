/*
 * Drives the device sign-in dialog through its whole flow without a network or a real clock. The
 * dialog asks a fake service for a code, then polls through a manual scheduler until it is
 * approved, denied, cancelled or expired. The fakes write to logs shared with the test, which
 * answers each request by calling the stored callback and moves time on with fire(). A start has
 * to be answered before fire() has anything to run, and fire() has to send a poll before that poll
 * can be answered. Since the logs outlive the dialog, answers that come after its deletion can be
 * tried as well.
 */
#include "gui/AccountDialogs.h"
#include "gui/BrowserLauncher.h"
#include "gui/DeviceAuthDialog.h"

#include "GuiTestSupport.h"
#include "service/auth/HalvoAuthStore.h"
#include "service/community/HalvoCommunityClient.h"
#include "support/ComponentRendering.h"
#include "support/HeadlessWindow.h"
#include "support/SyntheticMouse.h"
#include "ui_core/theme/Typography.h"

#include <gtest/gtest.h>

#include <limits>

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace device_auth_dialog_test_cases {

namespace
{
using Start = Service::DeviceAuthStartResult;
using Poll = Service::DeviceAuthPollResult;

// Held by shared pointer from both the fixture and the fake, because the dialog owns the fake and
// takes it along when it is deleted.
struct ServiceLog
{
    juce::StringArray startedNames;
    std::function<void (const Start&)> pendingStart;
    // Callbacks stay here after they are answered, so the size is the number of polls sent so far
    // and an old one can still be called late.
    std::vector<std::function<void (const Poll&)>> polls;
    // Approvals the dialog has handed over to be stored; it must stay empty in every flow that
    // does not end in approval.
    std::vector<Poll> kept;
};

// Holds every request so the test answers it when it wants to.
class FakeDeviceAuthService final : public Gui::DeviceAuthService
{
public:
    explicit FakeDeviceAuthService (std::shared_ptr<ServiceLog> l) : log (std::move (l)) {}

    // Only the newest callback is held, so a retry replaces whatever was waiting.
    void startDeviceAuth (const juce::String& name, std::function<void (const Start&)> onResult) override
    {
        log->startedNames.add (name);
        log->pendingStart = std::move (onResult);
    }
    // The device code is not recorded; the tests tell polls apart by their order alone.
    void pollDeviceAuth (const juce::String&, std::function<void (const Poll&)> onResult) override
    {
        log->polls.push_back (std::move (onResult));
    }
    void keepApprovedSession (const Poll& approval) override { log->kept.push_back (approval); }

private:
    std::shared_ptr<ServiceLog> log;
};

// Time starts at 1000 and not at zero, so expected end times are written as 1000 plus the
// lifetime. Delays are a full history, while at most one tick is pending.
struct SchedulerLog
{
    juce::uint32 now = 1000;
    std::vector<int> delays;
    std::function<void()> pending;
};

// The poll clock under the test's hand: fire() advances the time by the scheduled delay and ticks.
class ManualScheduler final : public Gui::PollScheduler
{
public:
    explicit ManualScheduler (std::shared_ptr<SchedulerLog> l) : log (std::move (l)) {}

    // A new tick replaces the pending one. The delay stays in the history even if the tick is
    // cancelled later, so an empty history means that nothing was ever scheduled.
    void scheduleOnce (int delayMs, std::function<void()> tick) override
    {
        log->delays.push_back (delayMs);
        log->pending = std::move (tick);
    }
    void cancel() override { log->pending = nullptr; }
    juce::uint32 nowMs() const override { return log->now; }

private:
    std::shared_ptr<SchedulerLog> log;
};

// The tick is taken out before it runs, because it may schedule the next one into the same place.
// Time moves first, so the tick sees the moment it was due: from 1000 with a delay of 5000 it
// reads 6000. False means nothing was scheduled, which is how the loops below notice the end of a
// flow.
bool fire (SchedulerLog& log)
{
    auto tick = std::exchange (log.pending, nullptr);
    if (tick == nullptr)
        return false;
    log.now += (juce::uint32) log.delays.back();
    tick();
    return true;
}

// A complete reply to a code request. The user code holds a space and an ampersand on purpose, so
// that an address built from it shows whether it was escaped.
Start codeReply (int interval = 5, int expiresIn = 600)
{
    Start s;
    s.deviceCode = "dev-123";
    s.userCode = "AB CD&1";
    s.verificationUrl = "https://example.test/device";
    s.intervalSeconds = interval;
    s.expiresIn = expiresIn;
    s.httpStatus = 200;
    return s;
}

// Tokens are filled in only for an approval; the other answers carry just their status and error
// text.
Poll pollReply (int status, juce::String error = {})
{
    Poll p;
    p.status = status;
    p.error = std::move (error);
    if (status == Service::deviceAuthApproved)
    {
        p.accessToken = "access-1";
        p.refreshToken = "refresh-1";
        p.accessExpiresIn = 3600;
    }
    return p;
}

// A dialog that has already asked for its code and waits for the answer. The service and the clock
// are declared before the dialog because its initialiser copies both pointers into the fakes.
struct DialogFixture
{
    std::shared_ptr<ServiceLog> service = std::make_shared<ServiceLog>();
    std::shared_ptr<SchedulerLog> clock = std::make_shared<SchedulerLog>();
    std::unique_ptr<Gui::DeviceAuthDialog> dialog = std::make_unique<Gui::DeviceAuthDialog> (
        std::make_unique<FakeDeviceAuthService> (service), "Pellucite Vivuzedude · test", std::make_unique<ManualScheduler> (clock));
    std::vector<bool> finishes;
    juce::StringArray opened;

    DialogFixture()
    {
        dialog->onFinished = [this] (bool approved) { finishes.push_back (approved); };
        // Takes the place of the real launcher, so pressing the open button records the address
        // and starts no browser.
        dialog->browserOpener = [this] (const juce::String& address) { opened.add (address); return true; };
        dialog->start();
    }

    // The callback is moved out before it is called, which leaves room for a new request. Each
    // request can be answered once: a second call without a new start would invoke an empty
    // function and throw.
    void answerStart (const Start& s) { std::exchange (service->pendingStart, nullptr) (s); }
    // Needs at least one poll sent. The callback runs from inside the vector, so an answer must
    // not send another poll directly, as the growing vector could move the function during its own
    // call. Here an answer can only schedule, and fire() sends the next poll.
    void answerLastPoll (const Poll& p) { service->polls.back() (p); }
};

TEST (DeviceAuthDialog, ShowsItsTextsAndWaitsForACode)
{
    DialogFixture f;
    auto& d = *f.dialog;
    EXPECT_EQ (d.getBounds(), juce::Rectangle<int> (0, 0, 420, 280));
    EXPECT_EQ (Gui::DeviceAuthDialog::title, "Connect this plugin to your account");
    EXPECT_EQ (Gui::DeviceAuthDialog::instruction, "Open the verification URL in your browser, sign in, and enter the code below.");
    EXPECT_EQ (d.getStatus(), "Requesting code...");
    EXPECT_EQ (f.service->startedNames, juce::StringArray ("Pellucite Vivuzedude · test"));

    struct Case { ui_core::TextButton* button; const char* name; const char* text; bool enabled; };
    for (const auto& c : { Case { d.copyButton.get(), "deviceAuthCopy", "Copy code", false },
                           Case { d.openButton.get(), "deviceAuthOpen", "Open browser", false },
                           Case { d.cancelButton.get(), "deviceAuthCancel", "Cancel", true } })
    {
        EXPECT_EQ (c.button->getName(), c.name);
        EXPECT_EQ (c.button->getText(), c.text);
        EXPECT_EQ (c.button->isEnabled(), c.enabled) << c.name;
    }

    // Before a code: no poll scheduled, the open button's action opens nothing.
    EXPECT_TRUE (f.clock->delays.empty());
    // Calls the action itself, since the disabled button would not pass a click on.
    d.openVerificationUrl();
    EXPECT_TRUE (f.opened.isEmpty());

    // The code is drawn in Space Mono.
    EXPECT_EQ (d.getCodeFont().getTypefacePtr(),
               ui_core::theme::typeface (ui_core::theme::FontFamily::spaceMono, ui_core::theme::FontWeight::regular));
    const auto before = halvo_test::renderComponent (d);
    f.answerStart (codeReply());
    EXPECT_TRUE (halvo_test::imagesDiffer (before, halvo_test::renderComponent (d)));
}

TEST (DeviceAuthDialog, PollIntervalFromTheReply)
{
    struct Case { int interval; int expectedSeconds; };
    // Intervals under two seconds are raised to two, so 0 and 1 both give a first delay of 2000
    // ms, while 7 is taken as it stands.
    for (const auto& c : { Case { 1, 2 }, Case { 2, 2 }, Case { 7, 7 }, Case { 0, 2 }, Case { 5, 5 } })
    {
        DialogFixture f;
        f.answerStart (codeReply (c.interval));
        EXPECT_EQ (f.dialog->getPollIntervalSeconds(), c.expectedSeconds) << c.interval;
        ASSERT_EQ (f.clock->delays.size(), 1u);
        EXPECT_EQ (f.clock->delays[0], c.expectedSeconds * 1000);
        EXPECT_EQ (f.dialog->getStatus(), "Waiting for approval...");
        EXPECT_TRUE (f.dialog->copyButton->isEnabled());
        EXPECT_TRUE (f.dialog->openButton->isEnabled());
    }

    // A reply without an interval keeps the default of 5 s.
    DialogFixture f;
    Start noInterval = codeReply();
    // Copies the value a fresh result carries, which is what stays when a reply does not set the
    // field.
    noInterval.intervalSeconds = Start().intervalSeconds;
    f.answerStart (noInterval);
    EXPECT_EQ (f.clock->delays.back(), 5000);
}

TEST (DeviceAuthDialog, AFailedStartShowsTheErrorAndOffersRetry)
{
    struct Case { Start reply; juce::String status; };
    Start failed;
    failed.error = "network_error";
    // Has a good HTTP status, a user code and an address, yet counts as failed, because polling
    // cannot be done without the device code.
    Start noCode = codeReply();
    noCode.deviceCode = {};
    noCode.error = "bad reply";
    for (const auto& c : { Case { failed, "Could not request code: network_error" }, Case { noCode, "Could not request code: bad reply" } })
    {
        DialogFixture f;
        f.answerStart (c.reply);
        EXPECT_EQ (f.dialog->getStatus(), c.status);
        EXPECT_FALSE (f.dialog->copyButton->isEnabled());
        EXPECT_TRUE (f.clock->delays.empty());
        EXPECT_TRUE (f.finishes.empty());

        // Retry stands in Copy code's place and asks for a code again.
        halvo_test::HeadlessWindow window (*f.dialog);
        auto& retry = *f.dialog->retryButton;
        ASSERT_TRUE (retry.isVisible());
        EXPECT_FALSE (f.dialog->copyButton->isVisible());
        EXPECT_EQ (retry.getText(), "Retry");
        EXPECT_EQ (retry.getBounds(), f.dialog->copyButton->getBounds());
        window.click (retry.getBounds().getCentre().toFloat(), 60);
        // One name from the fixture's own start and one from the retry.
        EXPECT_EQ (f.service->startedNames.size(), 2);
        EXPECT_EQ (f.dialog->getStatus(), "Requesting code...");
        EXPECT_FALSE (retry.isVisible());

        // Works a second time only because the retry stored a new callback; the first was used up
        // by the failed answer.
        f.answerStart (codeReply());
        EXPECT_TRUE (f.dialog->copyButton->isVisible() && f.dialog->copyButton->isEnabled());
        EXPECT_EQ (f.dialog->getStatus(), "Waiting for approval...");
    }
}

TEST (DeviceAuthDialog, FailuresSpeakTheProductsOwnWords)
{
    // What the transport and the service say becomes the sentence the rest of the product shows.
    struct Case { int httpStatus; const char* error; const char* shown; };
    // Only wording that is recognised gets replaced. Other texts are shown as they came, as
    // "network_error" and "bad reply" are in the test before this one.
    const Case cases[] = {
        { 0,   "Network error", "No internet connection" },
        { 0,   "Timed out",     "The service took too long to answer" },
        { 500, "HTTP 500",      "The service had a problem on its side (HTTP 500)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.error);
        {
            DialogFixture f;
            Start failed;
            failed.httpStatus = c.httpStatus;
            failed.error = c.error;
            f.answerStart (failed);
            EXPECT_EQ (f.dialog->getStatus(), juce::String ("Could not request code: ") + c.shown);
        }
        {
            // The same failure reaches the dialog through a poll here, so only the words in front
            // of the shared sentence differ.
            DialogFixture f;
            f.answerStart (codeReply());
            ASSERT_TRUE (fire (*f.clock));
            auto reply = pollReply (Service::deviceAuthError, c.error);
            reply.httpStatus = c.httpStatus;
            f.answerLastPoll (reply);
            EXPECT_EQ (f.dialog->getStatus(), juce::String ("Error: ") + c.shown);
        }
    }
}

TEST (DeviceAuthDialog, AnswersEndTheFlowOrKeepPolling)
{
    // The last field says whether another poll is scheduled after the answer. It matters only for
    // rows that do not finish the dialog, and is false unless a row sets it.
    struct Case { Poll reply; juce::String status; bool finishes; bool approved; bool pollsOn = false; };
    const auto expired = Gui::DeviceAuthDialog::expiredMessage;
    const Case cases[] = {
        { pollReply (Service::deviceAuthApproved), "Approved.", true, true },
        // A dead code keeps the dialog open for "Start again", without polling.
        { pollReply (Service::deviceAuthExpired), expired, false, false },
        { pollReply (Service::deviceAuthDenied), "Authorization denied.", true, false },
        { pollReply (Service::deviceAuthError, "server_error"), "Error: server_error", false, false, true },
        { pollReply (Service::deviceAuthPending), "Waiting for approval...", false, false, true },
    };
    for (const auto& c : cases)
    {
        DialogFixture f;
        f.answerStart (codeReply());
        ASSERT_TRUE (fire (*f.clock));
        ASSERT_EQ (f.service->polls.size(), 1u);
        f.answerLastPoll (c.reply);
        EXPECT_EQ (f.dialog->getStatus(), c.status);
        if (c.finishes)
        {
            // The callback must come exactly once, with the outcome, and leave no tick behind that
            // could poll again.
            EXPECT_EQ (f.finishes, std::vector<bool> { c.approved });
            EXPECT_EQ (f.clock->pending, nullptr);
        }
        else
        {
            EXPECT_TRUE (f.finishes.empty());
            EXPECT_EQ (f.clock->pending != nullptr, c.pollsOn);
            // Among the answers that leave the dialog open, only the dead code stops the polling,
            // so being expired is the exact opposite of polling on.
            EXPECT_EQ (f.dialog->isExpired(), ! c.pollsOn);
        }
        // Only an approval carries a session to keep; a denial finishes the dialog too but stores
        // nothing.
        EXPECT_EQ (f.service->kept.size(), c.approved ? 1u : 0u) << c.status;
    }
}

TEST (DeviceAuthDialog, OnePollAtATimeAndBackOffAfterErrors)
{
    DialogFixture f;
    // The lifetime of an hour is far longer than the delays tried here, so none of them is cut
    // short by the code's end.
    f.answerStart (codeReply (3, 3600));
    ASSERT_TRUE (fire (*f.clock));
    EXPECT_TRUE (f.dialog->isPollInFlight());
    EXPECT_FALSE (fire (*f.clock)); // nothing scheduled while the poll is out
    EXPECT_EQ (f.service->polls.size(), 1u);

    f.answerLastPoll (pollReply (Service::deviceAuthError, "x"));
    const auto firstBackOff = f.clock->delays.back();
    // The delay after an error has to exceed the plain 3000 ms and grow again with the second
    // error in a row, without passing one minute.
    EXPECT_GT (firstBackOff, 3000);
    fire (*f.clock);
    f.answerLastPoll (pollReply (Service::deviceAuthError, "x"));
    EXPECT_GT (f.clock->delays.back(), firstBackOff);
    EXPECT_LE (f.clock->delays.back(), 60000);

    // A pending answer returns to the plain interval.
    fire (*f.clock);
    f.answerLastPoll (pollReply (Service::deviceAuthPending));
    EXPECT_EQ (f.clock->delays.back(), 3000);
}

TEST (DeviceAuthDialog, StopsAtTheCodesLifetime)
{
    DialogFixture f;
    // Ticks fall 5 and 10 seconds after the start. The next would be due at 15, past the lifetime
    // of 12, so the last delay is cut to 2 seconds.
    f.answerStart (codeReply (5, 12));
    int polls = 0;
    while (fire (*f.clock))
    {
        // The tick that ends the flow sends no poll, so it is neither counted nor answered.
        if (f.dialog->isPollInFlight())
        {
            ++polls;
            f.answerLastPoll (pollReply (Service::deviceAuthPending));
        }
        // Stops the test if the dialog keeps polling past the lifetime, which would otherwise loop
        // for ever.
        ASSERT_LT (polls, 10);
    }
    EXPECT_EQ (polls, 2);                     // at 5 s and 10 s; the tick at 12 s ends the flow
    EXPECT_EQ (f.clock->now, 1000u + 12000u);
    EXPECT_EQ (f.dialog->getStatus(), Gui::DeviceAuthDialog::expiredMessage);
    EXPECT_TRUE (f.dialog->isExpired());
    EXPECT_TRUE (f.finishes.empty());
}

TEST (DeviceAuthDialog, ALifetimeBeyondADayOrIntRangeFallsBackTo900Seconds)
{
    struct Case { int expiresIn; int interval; int lifetimeSeconds; int firstDelayMs; };
    // A lifetime counts only from 1 to 86400 seconds; outside that range 900 is used. 4294968 s is
    // 4294968000 ms, which is 704 more than 32 bits can hold, so a plain multiplication would let
    // the code expire after 704 ms.
    const Case cases[] = {
        { 86400, 3600, 86400, 3600000 },            // a day is still believed
        { 86401, 5, 900, 5000 },
        { 4294968, 5, 900, 5000 },                   // wraps round to a few ms in 32-bit milliseconds
        { std::numeric_limits<int>::max(), 5, 900, 5000 },
        { 0, 5, 900, 5000 },
        { -5, 5, 900, 5000 },
        { 600, std::numeric_limits<int>::max(), 600, 600000 },  // an interval past the lifetime waits for its end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.expiresIn) + " s, every " + juce::String (c.interval) + " s");
        DialogFixture f;
        f.answerStart (codeReply (c.interval, c.expiresIn));
        ASSERT_EQ (f.clock->delays.size(), 1u);
        EXPECT_EQ (f.clock->delays[0], c.firstDelayMs);
        EXPECT_EQ (f.dialog->getStatus(), "Waiting for approval...");

        // The code lives exactly its lifetime while the answers say "pending".
        for (int ticks = 0; ticks < 1000 && ! f.dialog->isExpired() && fire (*f.clock); ++ticks)
            if (f.dialog->isPollInFlight())
                f.answerLastPoll (pollReply (Service::deviceAuthPending));
        EXPECT_TRUE (f.dialog->isExpired());
        // The end is met to the millisecond: a lifetime of 900 s ends at 901000 on this clock. The
        // 24 hourly ticks of a full day and the 180 ticks of 900 s at every 5 s both stay well
        // under the loop's limit of 1000.
        EXPECT_EQ (f.clock->now, 1000u + (juce::uint32) c.lifetimeSeconds * 1000u);
        EXPECT_EQ (f.dialog->getStatus(), Gui::DeviceAuthDialog::expiredMessage);
    }
}

TEST (DeviceAuthDialog, CancelledOrDeletedDialogKeepsNoLateApproval)
{
    {
        DialogFixture f;
        f.answerStart (codeReply());
        // Sends a poll and leaves it unanswered, so the cancel comes while an answer is still on
        // its way.
        fire (*f.clock);
        f.dialog->cancelButton->onClick();
        EXPECT_EQ (f.dialog->getStatus(), "Cancelled.");
        EXPECT_EQ (f.finishes, std::vector<bool> { false });
        EXPECT_EQ (f.clock->pending, nullptr);

        // The service may still answer after the cancel. The approval must then store no session,
        // leave the status alone and not report a second finish.
        f.answerLastPoll (pollReply (Service::deviceAuthApproved));
        EXPECT_TRUE (f.service->kept.empty());
        EXPECT_EQ (f.dialog->getStatus(), "Cancelled.");
        EXPECT_EQ (f.finishes.size(), 1u);
    }
    {
        DialogFixture f;
        f.answerStart (codeReply());
        fire (*f.clock);
        // Copied out before the dialog is deleted. The callback must notice that its dialog is
        // gone and not touch it.
        auto lateAnswer = f.service->polls.back();
        f.dialog.reset();
        lateAnswer (pollReply (Service::deviceAuthApproved));
        EXPECT_TRUE (f.service->kept.empty());
        EXPECT_TRUE (f.finishes.empty());
    }
    {
        DialogFixture f; // deleted before the code arrived
        auto lateStart = f.service->pendingStart;
        f.dialog.reset();
        lateStart (codeReply());
        // The clock's log is still there to be read, and shows that the late code started no
        // polling.
        EXPECT_TRUE (f.clock->delays.empty());
    }
}

TEST (DeviceAuthDialog, BrowserGetsTheEscapedCodeOnlyForSafeAddresses)
{
    struct Case { juce::String url; bool opened; };
    // Plain http passes only for this computer's own addresses; other hosts need https, in upper
    // or lower case. An empty host, a user part before the host, white space and a leading dash
    // are refused as well.
    const Case cases[] = {
        { "https://example.test/device", true },
        { "HTTPS://example.test/device", true },
        { "http://127.0.0.1:8123/device", true },
        { "http://localhost/device", true },
        { "http://example.test/device", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "https://user@evil.test/", false },
        { "https://example.test/a b", false },
        { "https://example.test/\n--help", false },
        { "-https://example.test", false },
        { "", false },
    };
    for (const auto& c : cases)
    {
        // The check is tried on its own and again through the dialog, so the button cannot open an
        // address that the check refuses.
        EXPECT_EQ (Gui::isOpenableWebAddress (c.url), c.opened) << c.url;
        DialogFixture f;
        auto reply = codeReply();
        reply.verificationUrl = c.url;
        f.answerStart (reply);
        f.dialog->openButton->onClick();
        if (c.opened)
        {
            ASSERT_EQ (f.opened.size(), 1) << c.url;
            // The space becomes %20 and the ampersand %26; left as it was, the ampersand would end
            // the code after "AB CD" and begin another parameter.
            EXPECT_EQ (f.opened[0], c.url + "?code=AB%20CD%261");
        }
        else
        {
            EXPECT_TRUE (f.opened.isEmpty()) << c.url;
        }
    }
    // The code joins the address's own query and stays before its fragment.
    struct Join { juce::String url, opened; };
    // The code is joined with a question mark if there is no query, with an ampersand if there is
    // one, and with nothing if the address already ends in either. In the last row the second
    // question mark belongs to the fragment, so it does not count as a query.
    const Join joins[] = {
        { "https://example.test/device?lang=de", "https://example.test/device?lang=de&code=AB%20CD%261" },
        { "https://example.test/device?", "https://example.test/device?code=AB%20CD%261" },
        { "https://example.test/device?a=1&", "https://example.test/device?a=1&code=AB%20CD%261" },
        { "https://example.test/device#top", "https://example.test/device?code=AB%20CD%261#top" },
        { "https://example.test/device?a=1#x?y", "https://example.test/device?a=1&code=AB%20CD%261#x?y" },
    };
    for (const auto& j : joins)
    {
        DialogFixture f;
        auto reply = codeReply();
        reply.verificationUrl = j.url;
        f.answerStart (reply);
        f.dialog->openButton->onClick();
        ASSERT_EQ (f.opened.size(), 1) << j.url;
        EXPECT_EQ (f.opened[0], j.opened) << j.url;
    }
    // The real opener refuses the same addresses before starting anything.
    EXPECT_FALSE (Gui::openInBrowser ("http://example.test/"));
}

TEST (DeviceAuthDialog, ClientNameNamesTheProductAndThisComputer)
{
    const auto name = Gui::deviceClientName();
    EXPECT_TRUE (name.startsWith ("Pellucite Vivuzedude"));
    EXPECT_LE (name.length(), 120);
    // On a computer without a name, only the product name and the length are checked. The escaped
    // bytes are a middle dot in UTF-8.
    if (juce::SystemStats::getComputerName().isNotEmpty())
        EXPECT_TRUE (name.startsWith (juce::String::fromUTF8 ("Pellucite Vivuzedude \xc2\xb7 ")));
}

TEST (DeviceAuthOverlay, CentresTheDialogAndCancelsOnAPressBeside)
{
    DialogFixture f;
    // Taken before the move, which leaves the fixture's own pointer empty. The overlay owns the
    // dialog from then on and is destroyed before the fixture, whose members the dialog's
    // callbacks use.
    auto* dialog = f.dialog.get();
    Gui::DeviceAuthOverlay overlay (std::move (f.dialog));
    overlay.setSize (gui_test::editorWidth, gui_test::editorHeight);
    // In an editor of 530 by 615 this is (530 - 420) / 2 = 55 and (615 - 280) / 2 = 167, rounded
    // down.
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (55, 167, 420, 280));
    // The buttons keep a margin of 24: 228 + 28 + 24 gives the height of 280, and the right edge
    // of Cancel is 420 - 24 = 396.
    EXPECT_EQ (dialog->copyButton->getBounds(), juce::Rectangle<int> (24, 228, 121, 28));
    EXPECT_EQ (dialog->cancelButton->getRight(), 396);

    // This point lies outside the dialog, so the overlay itself gets the press and ends the flow
    // just as the Cancel button does.
    overlay.mouseDown (halvo_test::mouseEventAt (overlay, { 5.0f, 5.0f }));
    EXPECT_EQ (dialog->getStatus(), "Cancelled.");
    EXPECT_EQ (f.finishes, std::vector<bool> { false });
}
} // namespace

} // namespace device_auth_dialog_test_cases
