// The editor's account flows (device sign-in, publishing a preset) against the loopback service:
// the real client, account store, catalog store and browser controller, with the poll clock and
// the browser opener under the test's hand.

#include "catalog/CatalogTestSupport.h"

#include "gui/AccountDialogs.h"
#include "gui/ArtistSettings.h"
#include "service/SettingsWriter.h"
#include "gui/GuiTestSupport.h"
#include "gui/PresetBrowserPanel.h"
#include "gui/PresetPublisher.h"
#include "service/auth/HalvoAuthStore.h"
#include "service/library/LibraryTestSupport.h"
#include "service/library/PresetBrowserController.h"

#include <gtest/gtest.h>

using community_test::pumpFor;
using community_test::pumpUntil;
using community_test::ResultSlot;
using library_test::LibraryFixture;

namespace
{

// Polls run only when the test fires them.
struct ManualPolls
{
    // One slot shared by this struct and every Scheduler built on it: what a dialog schedules
    // lands here, where fire() finds it. An empty function means that no poll is due.
    std::shared_ptr<std::function<void()>> pending = std::make_shared<std::function<void()>>();

    struct Scheduler final : Gui::PollScheduler
    {
        explicit Scheduler (std::shared_ptr<std::function<void()>> p) : pending (std::move (p)) {}
        // The delay is ignored, and a newer tick replaces the one waiting, so at most one poll is
        // pending.
        void scheduleOnce (int, std::function<void()> tick) override { *pending = std::move (tick); }
        void cancel() override { *pending = nullptr; }
        // Time stands still: any span measured with this clock is zero, however long the test
        // pumps messages.
        juce::uint32 nowMs() const override { return 0; }
        std::shared_ptr<std::function<void()>> pending;
    };

    // Returns false when nothing was scheduled, which the tests also use to show that polling has
    // ended.
    bool fire() const
    {
        // The slot is emptied before the tick runs. A tick that schedules the next poll writes
        // into the same slot, and clearing it afterwards would lose that poll.
        auto tick = std::exchange (*pending, nullptr);
        if (tick == nullptr)
            return false;
        tick();
        return true;
    }
};

// Wires the objects by hand as an editor would: the publisher asks the dialogs for a sign-in, and
// the controller and panel supply the preset and show the outcome. No session is set here, so a
// test starts signed out unless it calls setSession itself.
class AccountFlowsTest : public community_test::LoopbackTest
{
protected:
    LibraryFixture lib; // also points the settings folder into a temporary one
    std::unique_ptr<Service::HalvoAuthStore> store;
    std::unique_ptr<Service::CommunityCatalogStore> catalog;
    std::unique_ptr<Service::PresetBrowserController> controller;
    std::unique_ptr<Gui::PresetBrowserPanel> panel;
    gui_test::EditorStandIn editor;
    std::unique_ptr<Gui::AccountDialogs> dialogs;
    std::unique_ptr<Gui::PresetPublisher> publisher;
    ManualPolls polls;
    juce::StringArray opened;

    void SetUp() override
    {
        LoopbackTest::SetUp();
        // The only tokens the service accepts at first. A test that wants to start signed in
        // passes this pair to setSession; any other pair is refused.
        server->reset (R"({"validAccessTokens": ["a0"], "validRefreshTokens": ["r0"]})");
        // Starts without an artist name, so a name found after a sign-in must have come from that
        // sign-in.
        ArtistSettings::setArtistName ({});

        store = std::make_unique<Service::HalvoAuthStore> (nullptr);
        makeClient();
        catalog = std::make_unique<Service::CommunityCatalogStore> (*client);
        controller = std::make_unique<Service::PresetBrowserController> (&lib.index, lib.plugins.get(), lib.curves.get(),
                                                                         Service::PresetBrowserController::Kind::PluginPresets);
        controller->client = client.get();
        controller->catalog = catalog.get();
        controller->open();
        panel = std::make_unique<Gui::PresetBrowserPanel> (*controller);
        panel->setBounds (0, 0, 700, 500);

        dialogs = std::make_unique<Gui::AccountDialogs> (editor, client.get(), store.get());
        // Each scheduler made here writes to the slot of polls, so polls.fire() drives whichever
        // dialog scheduled last.
        dialogs->makePollScheduler = [this] { return std::make_unique<ManualPolls::Scheduler> (polls.pending); };
        // Records the address instead of opening a browser, and reports success.
        dialogs->browserOpener = [this] (const juce::String& address) { opened.add (address); return true; };
        // The callback looks up dialogs when it is called, so the dialogs must still exist
        // whenever the publisher asks for a sign-in.
        publisher = std::make_unique<Gui::PresetPublisher> (client.get(), store.get(), catalog.get(),
                                                            [this] (std::function<void()> then)
                                                            {
                                                                dialogs->launchDeviceAuthThen (std::move (then));
                                                            });
    }

    void TearDown() override
    {
        // Users go before what they use: the publisher's callback reaches into dialogs, the panel
        // refers to the controller, and the controller holds a plain pointer to the catalog.
        // Resetting one that a test has already reset does nothing.
        publisher.reset();
        dialogs.reset();
        panel.reset();
        controller.reset();
        catalog.reset();
        // Lets settings writes finish while lib, destroyed only after this method, still provides
        // the temporary settings folder.
        Service::SettingsWriter::waitUntilIdle (10000);
        LoopbackTest::TearDown();
        store.reset();
    }

    void select (const juce::String& name)
    {
        // A name that is not listed gives -1 and fails the check below. That failure leaves only
        // this helper: the calling test runs on with its old selection.
        const auto index = LibraryFixture::namesOf (controller->getResults()).indexOf (name);
        ASSERT_GE (index, 0) << name;
        controller->setSelectedIndex (index);
    }

    /** Every answer the client has posted so far has been handled: the client's jobs run in
        order, so a later job's answer comes after theirs. */
    void drainClient()
    {
        ResultSlot<Service::ProfileResult> marker;
        client->fetchProfile (marker.callback());
        ASSERT_TRUE (marker.wait());
        pumpFor (5);
    }

    // Gives null when no sign-in dialog is open. A code that never arrives is recorded as a
    // failure, but the dialog is still returned.
    Gui::DeviceAuthDialog* waitForCode()
    {
        auto* dialog = dialogs->getSignInDialog();
        if (dialog == nullptr)
            return nullptr;
        EXPECT_TRUE (pumpUntil ([dialog] { return dialog->getUserCode().isNotEmpty(); }));
        return dialog;
    }

    /** Runs the scheduled polls until the service (pending, then approved) has approved. */
    void approvePendingSignIn()
    {
        // The dialog closes itself once approved: follow it through a safe pointer.
        juce::Component::SafePointer<Gui::DeviceAuthDialog> dialog (waitForCode());
        ASSERT_NE (dialog, nullptr);
        // With the answers pending, then approved, this goes round twice: the first poll leaves
        // the status waiting and schedules another, the second ends the loop.
        while (dialog != nullptr && dialog->getStatus() != "Approved.")
        {
            ASSERT_TRUE (polls.fire());
            // The dialog may be deleted while messages are pumped, so the wait also ends once the
            // safe pointer turns null.
            ASSERT_TRUE (pumpUntil ([dialog] { return dialog == nullptr || ! dialog->isPollInFlight(); }));
        }
        // The status can read as approved while the dialog is still open, so its closing is
        // awaited separately.
        ASSERT_TRUE (pumpUntil ([this] { return dialogs->getSignInDialog() == nullptr; }));
    }

    // Expects a request recorded with multipart parts, as getArray() gives null for anything else.
    // Without a title part the result is empty.
    static juce::String uploadedTitle (const juce::var& request)
    {
        for (const auto& part : *request["multipart"]["parts"].getArray())
            if (part["name"].toString() == "title")
                return part["value"].toString();
        return {};
    }
};

TEST_F (AccountFlowsTest, SignInStoresTheSessionFetchesTheHandleAndContinues)
{
    int continued = 0;
    ASSERT_TRUE (dialogs->launchDeviceAuthThen ([&] { ++continued; }));
    auto* dialog = waitForCode();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getStatus(), "Waiting for approval...");
    EXPECT_EQ (server->requestsTo ("/api/auth/device")[0]["json"]["clientName"].toString(), Gui::deviceClientName());

    dialog->openButton->onClick();
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], server->baseUrl() + "/device?code=" + dialog->getUserCode());

    approvePendingSignIn();
    // One poll answered pending and one approved.
    EXPECT_EQ (server->requestsTo ("/api/auth/device/poll").size(), 2);
    EXPECT_TRUE (client->hasSession());
    EXPECT_TRUE (store->getRefreshToken().startsWith ("refresh-"));
    EXPECT_EQ (continued, 1);

    // The profile request started with the approval; its handle fills the empty artist name.
    ASSERT_TRUE (pumpUntil ([this] { return store->getUserHandle().isNotEmpty(); }));
    EXPECT_EQ (store->getUserHandle(), "tester");
    EXPECT_EQ (ArtistSettings::readArtistName(), "tester");
}

TEST_F (AccountFlowsTest, AnApprovalArrivingAfterCancelStoresNothing)
{
    // The very first poll is approved, so a single fire() is enough to put an approval on its way.
    server->configure (R"({"pollSequence": ["approved"]})");
    int continued = 0;
    dialogs->launchDeviceAuthThen ([&] { ++continued; });
    auto* dialog = waitForCode();
    ASSERT_NE (dialog, nullptr);

    ASSERT_TRUE (polls.fire());
    dialog->cancelButton->onClick(); // the poll is out; its approval comes back after this
    // Without this the checks below could pass merely because the approval had not arrived yet.
    drainClient();

    EXPECT_EQ (server->requestsTo ("/api/auth/device/poll").size(), 1);
    EXPECT_FALSE (store->hasRefreshToken());
    EXPECT_FALSE (client->hasSession());
    EXPECT_EQ (continued, 0);
    EXPECT_EQ (dialogs->getSignInDialog(), nullptr);
    // Cancelling left no poll in the slot, and the late approval scheduled none.
    EXPECT_FALSE (polls.fire());
}

TEST_F (AccountFlowsTest, ADeadCodeEndsTheSignInAndStartAgainAsksForANewOne)
{
    // config sets how the service answers polls; fault, when not null, replaces a poll's answer
    // with a broken or refused one. status is the text the dialog must end on.
    struct Case { const char* name; const char* config; const char* fault; juce::String status; };
    const juce::String expired = Gui::DeviceAuthDialog::expiredMessage;
    const Case cases[] = {
        { "code unknown",        "{}", R"({"path": "/api/auth/device/poll", "status": 400, "json": {"error": "invalid_device_code"}})",
          expired },
        { "service's own words", "{}", R"({"path": "/api/auth/device/poll", "status": 400, "json": {"message": "Codes last ten minutes."}})",
          "Codes last ten minutes." },
        { "code expired",        R"({"pollSequence": ["expired"]})", nullptr, expired },
        { "approval unreadable", "{}", R"({"path": "/api/auth/device/poll", "status": 200, "body": "{\"status\": \"appro"})", expired },
        { "approval cut off",    "{}", R"({"path": "/api/auth/device/poll", "closeEarly": true})", expired },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->configure (c.config);
        if (c.fault != nullptr)
            server->addFaults (c.fault);

        int continued = 0;
        ASSERT_TRUE (dialogs->launchDeviceAuthThen ([&] { ++continued; }));
        auto* dialog = waitForCode();
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (polls.fire());
        ASSERT_TRUE (pumpUntil ([dialog] { return ! dialog->isPollInFlight(); }));

        // The attempt is over: nothing polls on, the dead code is gone with its buttons.
        EXPECT_EQ (dialog->getStatus(), c.status);
        EXPECT_FALSE (polls.fire());
        EXPECT_TRUE (dialog->getUserCode().isEmpty());
        EXPECT_FALSE (dialog->copyButton->isEnabled());
        EXPECT_FALSE (dialog->openButton->isEnabled());
        EXPECT_TRUE (dialog->startAgainButton->isVisible());
        // The dialog stays open after the failure, as its start again button is the way on.
        EXPECT_EQ (dialogs->getSignInDialog(), dialog);

        // Start again: a new code, which the service approves.
        server->configure (R"({"pollSequence": ["pending", "approved"]})");
        // Requests add up over all the cases, since the server is reset only in SetUp; hence the
        // comparison with the count before the click.
        const auto codesBefore = server->requestsTo ("/api/auth/device").size();
        dialog->startAgainButton->onClick();
        // The dead code was cleared, so a code that is not empty can only be the new one.
        ASSERT_NE (waitForCode(), nullptr);
        EXPECT_EQ (server->requestsTo ("/api/auth/device").size(), codesBefore + 1);
        EXPECT_FALSE (dialog->startAgainButton->isVisible());
        EXPECT_TRUE (dialog->copyButton->isEnabled());
        approvePendingSignIn();
        // The continuation given at launch survives the failed attempt and runs once, after the
        // second attempt is approved.
        EXPECT_EQ (continued, 1);
        EXPECT_TRUE (client->hasSession());
        // Signs out again, so that in the next case hasSession() can be true only through that
        // case's own approval.
        client->clearSession();
    }
}

TEST_F (AccountFlowsTest, PublishingSignsInFirstAndUploadsThePresetChosenThen)
{
    select ("Warm Drive");
    publisher->requestUpload (*controller, panel.get());
    // Without a session the dialog is there as soon as requestUpload returns, and nothing has been
    // uploaded.
    ASSERT_NE (dialogs->getSignInDialog(), nullptr);
    EXPECT_TRUE (server->requestsTo ("/api/upload").isEmpty());

    select ("Sub Growl"); // the selection moves while the sign-in runs
    approvePendingSignIn();
    ASSERT_TRUE (pumpUntil ([this] { return panel->getStatusMessage().startsWith ("Uploaded"); }));

    EXPECT_EQ (panel->getStatusMessage(), "Uploaded: uploaded-preset");
    const auto uploads = server->requestsTo ("/api/upload");
    ASSERT_EQ (uploads.size(), 1);
    // The title is that of the preset selected when the upload was requested, not when the sign-in
    // ended.
    EXPECT_EQ (uploadedTitle (uploads[0]), "Warm Drive");
    // Sub Growl was selected last, so this holds only if publishing brings the selection back to
    // the uploaded preset.
    EXPECT_EQ (controller->getSelectedItem()->name, "Warm Drive");
    // The catalog is asked to sync so the new preset can show up online.
    EXPECT_TRUE (pumpUntil ([] { return ! server->requestsTo ("/api/community/presets").isEmpty(); }));
}

TEST_F (AccountFlowsTest, UploadOutcomesBecomeOneStatusMessage)
{
    // fault is the service's answer to the upload, message the whole text the panel must show for
    // it.
    struct Case { const char* name; const char* fault; juce::String message; };
    const Case cases[] = {
        { "conflict",           R"({"path": "/api/upload", "status": 409, "json": {"error": "exists"}})", "Already shared on Halvo Community" },
        { "conflict, limited",  R"({"path": "/api/upload", "status": 409, "json": {"error": "rate_limited"}})", "Already shared on Halvo Community" },
        // The service answered: it is busy, not out of reach.
        { "unavailable",        R"({"path": "/api/upload", "status": 503, "json": {"error": "rate_limited"}})",
          "Upload failed: The service is busy, please try again later (HTTP 503)" },
        { "too many requests",  R"({"path": "/api/upload", "status": 429, "json": {"error": "rate_limited"}})",
          "Upload failed: The service is busy, please try again later (HTTP 429)" },
        { "service error",      R"({"path": "/api/upload", "status": 500, "json": {"error": "disk full"}})",
          "Upload failed: The service had a problem on its side (HTTP 500)" },
        // The service's code words are its own, not sentences to show.
        { "code word",          R"({"path": "/api/upload", "status": 400, "json": {"error": "moved"}})",
          "Upload failed: The service refused the request (HTTP 400)" },
        { "other status",       R"({"path": "/api/upload", "status": 304, "json": {"error": "moved"}})",
          "Upload failed: The service answered with an error (HTTP 304)" },
        // A success status whose reply is no confirmation: said once, with what was wrong.
        { "garbage reply",      R"({"path": "/api/upload", "status": 200, "body": "<html>oops", "contentType": "text/html"})",
          "Upload failed: The reply was damaged or cut off" },
        { "reply without slug", R"({"path": "/api/upload", "status": 201, "json": {"id": 7}})",
          "Upload failed: The reply was damaged or cut off" },
    };
    // The pair the service accepts, so each upload is sent at once and its outcome comes from the
    // fault alone.
    client->setSession ("a0", "r0", 3600);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->addFaults (c.fault);
        select ("Warm Drive");
        // Cleared each time, or the wait below would end at once on the message of the case
        // before.
        panel->setStatusMessage ({});
        publisher->requestUpload (*controller, panel.get());
        ASSERT_TRUE (pumpUntil ([this] { return panel->getStatusMessage().isNotEmpty(); }));
        EXPECT_EQ (panel->getStatusMessage(), c.message);
    }
    // None of these answers, refusals included, was taken for an expired session.
    EXPECT_EQ (dialogs->getSignInDialog(), nullptr);

    // No local preset to publish: no request at all.
    const auto uploadsBefore = server->requestsTo ("/api/upload").size();
    // Covers both no selection at all and a listed preset that does not count as a valid local
    // one.
    for (auto index : { -1, LibraryFixture::namesOf (controller->getResults()).indexOf ("Classic Amp") })
    {
        controller->setSelectedIndex (index);
        panel->setStatusMessage ({});
        publisher->requestUpload (*controller, panel.get());
        // Checked without pumping: the refusal is shown before requestUpload returns.
        EXPECT_EQ (panel->getStatusMessage(), "Upload failed: no valid local preset selected");
    }
    // Gives a request sent by mistake time to reach the service before the uploads are counted.
    pumpFor (20);
    EXPECT_EQ (server->requestsTo ("/api/upload").size(), uploadsBefore);
}

TEST_F (AccountFlowsTest, AnExpiredSessionSignsInAgainWithoutAMessageAndRetriesOnce)
{
    client->setSession ("stale-access", "stale-refresh", 3600); // the service knows neither
    select ("Acid Line");
    // A marker text: if it is still there when the dialog opens, the refused upload reported
    // nothing.
    panel->setStatusMessage ("before");
    publisher->requestUpload (*controller, panel.get());

    // Unlike a publish without a session, the dialog comes only after the service has refused the
    // upload, so it has to be awaited.
    ASSERT_TRUE (pumpUntil ([this] { return dialogs->getSignInDialog() != nullptr; }));
    EXPECT_EQ (panel->getStatusMessage(), "before");

    // Moves the selection to show that the retry keeps the preset of the first attempt, Acid Line.
    select ("Warm Drive");
    approvePendingSignIn();
    ASSERT_TRUE (pumpUntil ([this] { return panel->getStatusMessage().startsWith ("Uploaded"); }));
    const auto uploads = server->requestsTo ("/api/upload");
    ASSERT_EQ (uploads.size(), 2); // the refused one and the retry
    EXPECT_EQ (uploadedTitle (uploads[1]), "Acid Line");
}

TEST_F (AccountFlowsTest, RetriesAndAnswersAfterThePublisherIsGoneDoNothing)
{
    select ("Warm Drive");
    publisher->requestUpload (*controller, panel.get());
    // The dialog still holds the continuation this publisher handed over; the approval below runs
    // it with the publisher gone.
    publisher.reset();
    approvePendingSignIn();
    // An upload sent by that continuation would have been handled by now, so the empty list is not
    // just an early look.
    drainClient();
    EXPECT_TRUE (server->requestsTo ("/api/upload").isEmpty());

    // An upload answered after the publisher and the panel went.
    publisher = std::make_unique<Gui::PresetPublisher> (client.get(), store.get(), catalog.get(), nullptr);
    // The delay holds the answer back while the publisher and the panel are destroyed.
    server->addFaults (R"({"path": "/api/upload", "delayMs": 50})");
    publisher->requestUpload (*controller, panel.get());
    publisher.reset();
    panel.reset();
    drainClient();
    // The upload itself was still sent; only its answer finds nobody left to tell.
    EXPECT_EQ (server->requestsTo ("/api/upload").size(), 1);
}

} // namespace
