#include "gui/AccountDialogs.h"
#include "gui/ArtistSettings.h"
#include "gui/ManageAccountDialog.h"

#include "GuiTestSupport.h"
#include "service/AppDataPaths.h"
#include "service/auth/HalvoAuthStore.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/FailingDisk.h"
#include "service/MessagePosts.h"
#include "service/SettingsWriter.h"
#include "support/ComponentRendering.h"
#include "ui_core/theme/ColourScales.h"
#include "ui_core/theme/ThemeSettings.h"

#include <gtest/gtest.h>

namespace
{
using gui_test::pumpMessages;
using gui_test::settleSettingsWrites;

// The client never reaches a network here: every exchange fails at once.
struct OfflineTransport final : Service::HttpTransport
{
    Service::HttpResponse send (const Service::HttpRequest&) override { return { 0, {}, "offline" }; }
};

// Answers the profile request with the handle "tester"; everything else fails at once.
struct ProfileTransport final : Service::HttpTransport
{
    // Matches the end of the address, so the test does not depend on the server's base address.
    Service::HttpResponse send (const Service::HttpRequest& request) override
    {
        if (request.url.endsWith ("/api/me"))
            return { 200, R"({"handle": "tester"})", {} };
        return { 0, {}, "offline" };
    }
};

// Sends the settings to a temporary folder for as long as it lives. The members are built in the
// order written: the path, the folder, then the roots inside it.
struct TempRoots
{
    juce::File root { juce::File::createTempFile ("halvo-account-test") };
    bool created = root.createDirectory().wasOk();
    Service::AppDataPaths::ScopedRoots roots { root.getChildFile ("user"), root.getChildFile ("common") };
    ~TempRoots()
    {
        // Runs before the members go and before the folder is deleted; a write still queued could
        // otherwise put files back into it.
        Service::SettingsWriter::waitUntilIdle (10000);
        root.deleteRecursively();
    }
};

// The callbacks a sign-in is waiting on. It is shared between the fixture and the service, so a
// test can still answer after the dialog that asked is gone.
struct ServiceLog
{
    std::function<void (const Service::DeviceAuthStartResult&)> pendingStart;
    // All polls are kept in order, so the last one is the one in flight.
    std::vector<std::function<void (const Service::DeviceAuthPollResult&)>> polls;
};

// Answers come from the test; approvals go to the real adapter over the client and the store.
class ScriptedDeviceAuth final : public Gui::DeviceAuthService
{
public:
    ScriptedDeviceAuth (std::shared_ptr<ServiceLog> l, Service::HalvoCommunityClient& c, Service::HalvoAuthStore& s)
        : log (std::move (l)), real (c, s) {}

    // Nothing is answered here: the callback is parked, and the sign-in waits until the test calls
    // it.
    void startDeviceAuth (const juce::String&, std::function<void (const Service::DeviceAuthStartResult&)> r) override { log->pendingStart = std::move (r); }
    void pollDeviceAuth (const juce::String&, std::function<void (const Service::DeviceAuthPollResult&)> r) override { log->polls.push_back (std::move (r)); }
    void keepApprovedSession (const Service::DeviceAuthPollResult& approval) override { real.keepApprovedSession (approval); }

private:
    std::shared_ptr<ServiceLog> log;
    Gui::CommunityDeviceAuth real;
};

// A poll timer that fires when the test calls the stored tick, so no test waits for real time.
struct NoTimer final : Gui::PollScheduler
{
    // Shared so that the fixture can still look at the tick after the scheduler has been
    // destroyed.
    std::shared_ptr<std::function<void()>> pending = std::make_shared<std::function<void()>>();
    // The delay is ignored and a new tick replaces the one before it.
    void scheduleOnce (int, std::function<void()> tick) override { *pending = std::move (tick); }
    // Leaves an empty function, which a test can compare with nullptr to see that polling has
    // stopped.
    void cancel() override { *pending = nullptr; }
    // The clock stands still, so a code that lasts 600 does not age however slowly a test runs.
    juce::uint32 nowMs() const override { return 0; }
};

struct AccountFixture
{
    TempRoots roots;
    Service::MessagePosts::Holder posts; // as an instance keeps the settings writer's answers coming
    Service::HalvoAuthStore store { nullptr };
    Service::HalvoCommunityClient client { std::make_unique<OfflineTransport>() };
    gui_test::EditorStandIn editor;
    std::shared_ptr<ServiceLog> log = std::make_shared<ServiceLog>();
    // The tick of the newest scheduler; null until a sign-in has made one.
    std::shared_ptr<std::function<void()>> tick;
    std::unique_ptr<Gui::AccountDialogs> dialogs = std::make_unique<Gui::AccountDialogs> (editor, &client, &store);

    AccountFixture() { wireSeams(); }

    // Acts on the current dialogs object, so it must be called again whenever a test replaces that
    // object, and before the sign-in is launched.
    void wireSeams()
    {
        dialogs->makeDeviceAuthService = [this] { return std::make_unique<ScriptedDeviceAuth> (log, client, store); };
        dialogs->makePollScheduler = [this]
        {
            auto s = std::make_unique<NoTimer>();
            // Taken before the scheduler is handed over, as the dialogs own it from then on.
            tick = s->pending;
            return s;
        };
        // Reports success without opening a browser.
        dialogs->browserOpener = [] (const juce::String&) { return true; };
    }

    // Plays a whole sign-in: the start is answered with a code, the tick sends a poll, and that
    // poll is answered with an approval. A sign-in must have been launched first, or there is no
    // callback to take. What the dialogs post in reply still needs pumpMessages().
    void approveSignIn()
    {
        Service::DeviceAuthStartResult start;
        start.deviceCode = "dev";
        start.userCode = "CODE";
        start.expiresIn = 600;
        // Takes the callback out before calling it, so a start requested during the call would not
        // be wiped, and the same start cannot be answered twice.
        std::exchange (log->pendingStart, nullptr) (start);
        (*tick)();
        Service::DeviceAuthPollResult approved;
        approved.status = Service::deviceAuthApproved;
        approved.accessToken = "access";
        approved.refreshToken = "refresh";
        approved.accessExpiresIn = 3600;
        log->polls.back() (approved);
    }
};

TEST (ManageAccountDialog, LayoutTextsAndState)
{
    Gui::ManageAccountDialog dialog;
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 400, 200));
    EXPECT_EQ (Gui::ManageAccountDialog::title, "Artist Settings");
    EXPECT_EQ (Gui::ManageAccountDialog::label, "Artist Name");
    EXPECT_EQ (dialog.nameEditor.getName(), "manageAcctNameEditor");

    // The buttons grow from their minimum widths to show their whole labels.
    const int saveWidth = juce::jmax (70, dialog.saveButton->getIdealWidth());
    // Both right-hand widths are needed, as Close is placed from the left edge of Save.
    const int closeWidth = juce::jmax (70, dialog.closeButton->getIdealWidth());
    const int authWidth = juce::jmax (90, dialog.authButton->getIdealWidth());
    // Expected places in a dialog 400 wide with margins of 24: Save ends at 376 and Close sits 4
    // to its left. At the minimum widths of 70, Save starts at 306 and Close at 232.
    struct Case { ui_core::TextButton* button; const char* name; const char* text; juce::Rectangle<int> bounds; };
    for (const auto& c : { Case { dialog.saveButton.get(), "manageAcctSave", "Save", { 376 - saveWidth, 148, saveWidth, 28 } },
                           Case { dialog.closeButton.get(), "manageAcctClose", "Close", { 376 - saveWidth - 4 - closeWidth, 148, closeWidth, 28 } },
                           Case { dialog.authButton.get(), "manageAcctAuth", "Sign In", { 24, 148, authWidth, 28 } } })
    {
        EXPECT_EQ (c.button->getName(), c.name);
        EXPECT_EQ (c.button->getText(), c.text);
        EXPECT_EQ (c.button->getBounds(), c.bounds) << c.name;
        EXPECT_FALSE (c.button->shownLabel().endsWith ("...")) << c.name << " shows its whole label";
    }
    EXPECT_EQ (dialog.nameEditor.getX(), 24);
    EXPECT_EQ (dialog.nameEditor.getWidth(), 352);
    EXPECT_EQ (dialog.nameEditor.getHeight(), 28);
    // From top to bottom without overlap: label, name field, account line, buttons.
    EXPECT_LT (dialog.getLabelArea().getBottom(), dialog.nameEditor.getY());
    EXPECT_GE (dialog.getAccountArea().getY(), dialog.nameEditor.getBottom());
    EXPECT_LE (dialog.getAccountArea().getBottom(), dialog.authButton->getY());

    EXPECT_EQ (dialog.accountLine(), "Halvo Account: Not signed in");
    // Kept to show that the account state changes the picture and not just the string that
    // accountLine() returns.
    const auto signedOut = halvo_test::renderComponent (dialog);
    dialog.setAccountState (true, "mira");
    EXPECT_EQ (dialog.accountLine(), "Halvo Account: @mira");
    EXPECT_EQ (dialog.authButton->getText(), "Sign Out");
    EXPECT_TRUE (halvo_test::imagesDiffer (signedOut, halvo_test::renderComponent (dialog)));
    dialog.setAccountState (false, {});
    EXPECT_EQ (dialog.authButton->getText(), "Sign In");
}

// What kept the artist name off the disk is drawn readable on the card, whatever the theme's hues:
// the most legible pixel of the drawn text keeps the enhanced contrast of body text (7:1) against
// the card beneath it, above the captions' grey, which only just reaches the least text contrast.
TEST (ManageAccountDialog, TheProblemIsDrawnReadableOnTheCardInEveryThemeVariant)
{
    // A copy, not a reference: the theme settings are global, and applyHues overwrites them.
    const auto saved = ui_core::theme::currentSettings;
    // Changes the two hues alone; saturation, glow and intensity stay as they were saved.
    const auto applyHues = [&saved] (float primary, float secondary)
    {
        ui_core::theme::applySettings (ui_core::theme::currentSettings, primary, secondary, saved.primarySaturationScale,
                                       saved.secondarySaturationScale, saved.glowEnabled, saved.glowIntensity);
    };

    for (const auto& [primary, secondary] : { std::pair { 0.011f, 0.086f }, std::pair { 0.5f, 0.62f } })
    {
        SCOPED_TRACE (primary);
        applyHues (primary, secondary);
        // Made anew after the hues are applied, so no colour can be left over from the variant
        // before.
        Gui::ManageAccountDialog dialog;
        dialog.setProblem ("Couldn't save the artist name: the disk is full");
        const auto area = dialog.getProblemArea();
        ASSERT_FALSE (area.isEmpty());

        const auto image = halvo_test::renderComponent (dialog);
        const auto card = image.getPixelAt (area.getX() - 2, area.getBottom() + 1); // beside the text, on the card
        // 1 is the contrast of a colour with itself, the lowest there is. The best pixel counts
        // because the soft edges of letters blend into the card and would pull down an average or
        // a minimum.
        float best = 1.0f;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                best = juce::jmax (best, ui_core::theme::contrastRatio (image.getPixelAt (x, y), card));

        EXPECT_GE (best, 7.0f);
    }

    // Puts the global hues back for the tests that follow.
    applyHues (saved.primaryHue, saved.secondaryHue);
}

TEST (ManageAccountDialog, KeysAndButtonsReachTheirCallbacks)
{
    Gui::ManageAccountDialog dialog;
    // A list rather than the last name, so that a callback that ran twice or not at all shows up.
    juce::StringArray saved;
    int closes = 0, signIns = 0, signOuts = 0;
    dialog.onSaveArtistName = [&] (const juce::String& name) { saved.add (name); };
    dialog.onClose = [&] { ++closes; };
    dialog.onSignIn = [&] { ++signIns; };
    dialog.onSignOut = [&] { ++signOuts; };

    dialog.nameEditor.setText ("Mira");
    dialog.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    dialog.saveButton->onClick();
    // One entry from Return and one from the Save button; neither of them closes the dialog.
    EXPECT_EQ (saved, juce::StringArray ("Mira", "Mira"));
    EXPECT_EQ (closes, 0);

    dialog.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    dialog.closeButton->onClick();
    EXPECT_EQ (closes, 2);
    // Still two: neither Escape nor Close saves the name on the way out.
    EXPECT_EQ (saved.size(), 2);

    // The same button serves both ways: signed out it asks to sign in, and after setAccountState
    // (true, ...) it asks to sign out.
    dialog.authButton->onClick();
    dialog.setAccountState (true, "mira");
    dialog.authButton->onClick();
    EXPECT_EQ (signIns, 1);
    EXPECT_EQ (signOuts, 1);
}

TEST (AccountDialogs, ApprovedSignInKeepsTheSessionAndRunsTheContinuation)
{
    AccountFixture f;
    int continued = 0;
    ASSERT_TRUE (f.dialogs->launchDeviceAuthThen ([&] { ++continued; }));
    // Both continuations raise the same counter, so the final count of 1 also shows that the
    // refused one was dropped.
    EXPECT_FALSE (f.dialogs->launchDeviceAuthThen ([&] { ++continued; })); // one at a time
    ASSERT_NE (f.dialogs->getSignInDialog(), nullptr);
    // The dialog's parent is the cover, which must fill the editor.
    EXPECT_EQ (f.dialogs->getSignInDialog()->getParentComponent()->getBounds(), f.editor.getLocalBounds());

    f.approveSignIn();
    // The session is kept during the approval itself, before any message is pumped; the
    // continuation and the closing of the dialog come later.
    EXPECT_EQ (f.store.getRefreshToken(), "refresh");
    EXPECT_TRUE (f.client.hasSession());
    EXPECT_EQ (continued, 0); // posted
    pumpMessages();
    EXPECT_EQ (continued, 1);
    EXPECT_EQ (f.dialogs->getSignInDialog(), nullptr);
}

TEST (AccountDialogs, CancelledSignInStoresNothingAndDropsTheContinuation)
{
    AccountFixture f;
    int continued = 0;
    f.dialogs->launchDeviceAuthThen ([&] { ++continued; });
    Service::DeviceAuthStartResult start;
    start.deviceCode = "dev";
    start.expiresIn = 600;
    std::exchange (f.log->pendingStart, nullptr) (start);
    (*f.tick)();
    // A copy of the poll's callback, to be called after the cancel as an answer that was already
    // on its way.
    auto lateAnswer = f.log->polls.back();
    f.dialogs->getSignInDialog()->cancel();
    pumpMessages();
    EXPECT_EQ (f.dialogs->getSignInDialog(), nullptr);

    Service::DeviceAuthPollResult approved;
    approved.status = Service::deviceAuthApproved;
    approved.accessToken = "a";
    approved.refreshToken = "r";
    // The approval is complete, so the cancel alone is what must keep it from being stored.
    lateAnswer (approved);
    EXPECT_FALSE (f.store.hasRefreshToken());
    EXPECT_FALSE (f.client.hasSession());
    EXPECT_EQ (continued, 0);

    // Without a client or a store nothing is shown.
    gui_test::EditorStandIn editor;
    Gui::AccountDialogs noStore (editor, &f.client, nullptr);
    EXPECT_FALSE (noStore.launchDeviceAuthThen ([&] { ++continued; }));
}

TEST (AccountDialogs, CompletionAfterTheOwnerIsGoneIsDropped)
{
    AccountFixture f;
    int continued = 0;
    f.dialogs->launchDeviceAuthThen ([&] { ++continued; });
    // The approval has been handled, but the continuation is still waiting in the message queue.
    f.approveSignIn();
    // Destroys the owner before the queue is delivered; the posted message must then do nothing.
    f.dialogs.reset();
    pumpMessages();
    EXPECT_EQ (continued, 0);

    // A sign-in still polling when its owner goes polls no more.
    f.dialogs = std::make_unique<Gui::AccountDialogs> (f.editor, &f.client, &f.store);
    f.wireSeams();
    f.dialogs->launchDeviceAuthThen ([&] { ++continued; });
    Service::DeviceAuthStartResult start;
    start.deviceCode = "dev";
    start.expiresIn = 600;
    std::exchange (f.log->pendingStart, nullptr) (start);
    // Shows that a poll was due; without this, the check for an empty tick below could pass for a
    // sign-in that never polled.
    ASSERT_NE (*f.tick, nullptr);
    f.dialogs.reset();
    EXPECT_EQ (*f.tick, nullptr);
    pumpMessages();
    EXPECT_EQ (continued, 0);
}

TEST (AccountDialogs, AccountDialogShowsStateSavesAndSignsOut)
{
    AccountFixture f;
    ArtistSettings::setArtistName ("Mira");
    // Token, handle and session are all set before the dialog opens, so it has to read its first
    // state from them.
    f.store.setRefreshToken ("refresh");
    f.store.setUserHandle ("mira_h");
    f.client.setSession ("a", "refresh", 3600);

    f.dialogs->showManageAccountDialog();
    auto* dialog = f.dialogs->getAccountDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->accountLine(), "Halvo Account: @mira_h");
    EXPECT_EQ (dialog->nameEditor.getText(), "Mira");

    // The overlay follows the editor's size, the dialog stays centred.
    f.editor.setSize (800, 700);
    // The editor's new size is passed on by hand here.
    f.dialogs->fitToCover();
    EXPECT_EQ (dialog->getParentComponent()->getBounds(), f.editor.getLocalBounds());
    EXPECT_EQ (dialog->getBounds().getCentre(), f.editor.getLocalBounds().getCentre());

    dialog->nameEditor.setText ("Mira K");
    dialog->nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The name can be read at once, while the file holds it after the writes have settled.
    EXPECT_EQ (ArtistSettings::readArtistName(), "Mira K");
    EXPECT_EQ (f.dialogs->getAccountDialog(), dialog); // Return saves without closing
    settleSettingsWrites();
    EXPECT_EQ (Service::SettingsFile (Service::AppDataPaths::propertiesFile (ArtistSettings::applicationName)).getValue ("artistName"), "Mira K");

    // Signed in, so this click signs out; it must clear the token, the handle and the client's
    // session together.
    dialog->authButton->onClick();
    EXPECT_FALSE (f.store.hasRefreshToken());
    EXPECT_TRUE (f.store.getUserHandle().isEmpty());
    EXPECT_FALSE (f.client.hasSession());
    EXPECT_EQ (dialog->accountLine(), "Halvo Account: Not signed in");

    // Sign In from the dialog puts the sign-in over it.
    dialog->authButton->onClick();
    ASSERT_NE (f.dialogs->getSignInDialog(), nullptr);
    // A higher child index is drawn in front, so the sign-in's cover must come after the account
    // dialog's.
    EXPECT_GT (f.editor.getIndexOfChildComponent (f.dialogs->getSignInDialog()->getParentComponent()),
               f.editor.getIndexOfChildComponent (dialog->getParentComponent()));

    dialog->nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // The dialog is looked for after pumping, since closing may not finish inside its own key
    // handler.
    pumpMessages();
    EXPECT_EQ (f.dialogs->getAccountDialog(), nullptr);
    EXPECT_EQ (ArtistSettings::readArtistName(), "Mira K");
}

// Three cases: an empty name takes the handle, a typed name stays while the handle is stored, and
// a result with an error changes nothing even though it carries a handle.
TEST (AccountDialogs, ProfileHandleFillsOnlyAnEmptyArtistName)
{
    struct Case { juce::String artistBefore; Service::ProfileResult profile; juce::String artistAfter; juce::String storedHandle; };
    Service::ProfileResult ok;
    ok.handle = "mira_h";
    Service::ProfileResult failed;
    failed.handle = "ignored";
    failed.error = "session_expired";
    const Case cases[] = { { "", ok, "mira_h", "mira_h" }, { "Mira", ok, "Mira", "mira_h" }, { "", failed, "", "" } };
    for (const auto& c : cases)
    {
        // A new fixture for each case, so no stored handle or file carries over into the next.
        AccountFixture f;
        ArtistSettings::setArtistName (c.artistBefore);
        f.store.setRefreshToken ("refresh");
        // Open before the result arrives, so the name field has to be refreshed in place.
        f.dialogs->showManageAccountDialog();
        f.dialogs->handleProfileResult (c.profile);
        EXPECT_EQ (ArtistSettings::readArtistName(), c.artistAfter);
        EXPECT_EQ (f.store.getUserHandle(), c.storedHandle);
        auto* dialog = f.dialogs->getAccountDialog();
        EXPECT_EQ (dialog->nameEditor.getText(), c.artistAfter);
        // Holds for the failed case too: a profile error alone does not sign the user out, as
        // sessionExpired() does.
        EXPECT_EQ (dialog->isSignedIn(), true);
    }
}

TEST (AccountDialogs, SessionExpiryShowsSignedOut)
{
    AccountFixture f;
    f.store.setRefreshToken ("refresh");
    f.dialogs->showManageAccountDialog();
    EXPECT_TRUE (f.dialogs->getAccountDialog()->isSignedIn());
    // The dialog is already open and must change to signed out without being shown again.
    f.dialogs->sessionExpired();
    EXPECT_FALSE (f.store.hasRefreshToken());
    EXPECT_EQ (f.dialogs->getAccountDialog()->accountLine(), "Halvo Account: Not signed in");
}
// Both config folders on a full disk: what was typed and who signed in stay for the session, the
// dialog says in words what could not be saved and why, Save retries it all, and after the
// retry with room a restart finds everything the user saw.
TEST (AccountDialogs, AFullDiskIsToldAndKeepsTheNameAndTheHandleForARetry)
{
    AccountFixture f;
    // The name and the account live in two files, so each can fail by itself and has its own line
    // in the problem text.
    const auto artistFile = Service::AppDataPaths::propertiesFile (ArtistSettings::applicationName);
    const auto authFile = Service::AppDataPaths::propertiesFile (Service::HalvoAuthStore::propertiesName);
    // The default tells a key that was never written from one that was written empty.
    const auto onDisk = [] (const juce::File& file, const char* key)
    {
        return Service::SettingsFile (file).getValue (key, "<absent>");
    };

    f.dialogs->showManageAccountDialog();
    auto* dialog = f.dialogs->getAccountDialog();
    ASSERT_NE (dialog, nullptr);

    {
        failing_disk::ScopedFullDisk disk (0);

        dialog->nameEditor.setText ("Mira");
        dialog->nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        // The failure is known once the background write has been tried, so the problem text is
        // read after this.
        settleSettingsWrites();
        EXPECT_EQ (dialog->getProblem(), "Couldn't save the artist name: the disk is full");
        EXPECT_EQ (dialog->nameEditor.getText(), "Mira") << "kept for a retry";
        EXPECT_EQ (ArtistSettings::readArtistName(), "Mira") << "presets saved meanwhile carry it";
        EXPECT_FALSE (artistFile.exists());

        dialog->authButton->onClick();
        f.approveSignIn();
        // Lets the sign-in finish before the profile arrives.
        pumpMessages();
        Service::ProfileResult profile;
        profile.handle = "tester";
        // Handed over directly, since the offline client cannot fetch a profile.
        f.dialogs->handleProfileResult (profile);
        // Checked before the writes settle: the handle is shown without waiting for the disk.
        EXPECT_EQ (dialog->accountLine(), "Halvo Account: @tester") << "known at once";
        settleSettingsWrites(); // the handle is written off the message thread

        EXPECT_EQ (dialog->accountLine(), "Halvo Account: @tester");
        // Both failures stand together, the account first, one on each line.
        EXPECT_EQ (dialog->getProblem(), "Couldn't save the account on this computer: the disk is full\n"
                                         "Couldn't save the artist name: the disk is full");
        EXPECT_EQ (onDisk (authFile, "user_handle"), "<absent>");
        EXPECT_EQ (ArtistSettings::readArtistName(), "Mira") << "the handle never replaces a typed name";

        // The dialog grows to show the whole text between the account line and the buttons.
        EXPECT_GT (dialog->getHeight(), Gui::ManageAccountDialog::defaultHeight);
        EXPECT_GE (dialog->getProblemArea().getY(), dialog->getAccountArea().getBottom());
        EXPECT_LE (dialog->getProblemArea().getBottom(), dialog->saveButton->getY());
        // Whole pixels can cost one: a dialog 201 high at y 99 in an editor 400 high has its
        // centre at 199, not 200.
        EXPECT_LE (std::abs (dialog->getBounds().getCentreY() - f.editor.getLocalBounds().getCentreY()), 1) << "still centred";

        // Still full: a retry says the same.
        dialog->saveButton->onClick();
        settleSettingsWrites();
        EXPECT_TRUE (dialog->getProblem().contains ("Couldn't save the artist name: the disk is full"));

        // From here the same click on Save must write both the name and the handle, though the
        // handle was never typed.
        disk.makeRoom();
        dialog->saveButton->onClick();
        settleSettingsWrites();
        EXPECT_EQ (dialog->getProblem(), "");
        // With the problem gone, the dialog shrinks back to its usual height.
        EXPECT_EQ (dialog->getHeight(), Gui::ManageAccountDialog::defaultHeight);
    }

    // Read from the files, as a restart would, and not from the values kept for the session.
    EXPECT_EQ (onDisk (artistFile, "artistName"), "Mira");
    EXPECT_EQ (onDisk (authFile, "user_handle"), "tester");
}

// A restart after a session whose handle never reached the disk: the keyring gives the token
// back, the file has no handle. The dialog says "Signed in" (never a bare "@") and asks the
// service for the handle, which it then shows and stores.
TEST (AccountDialogs, ASignedInRecordWithoutAHandleFetchesItInsteadOfShowingABareAt)
{
    // Built by hand rather than with AccountFixture, whose client is always offline; the order of
    // the locals follows the same rule as there.
    TempRoots roots;
    const Service::MessagePosts::Holder posts;
    Service::HalvoAuthStore store { nullptr };
    // A token without a handle is the state under test.
    store.setRefreshToken ("refresh");
    Service::HalvoCommunityClient client { std::make_unique<ProfileTransport>() };
    client.setSession ("access", "refresh", 3600);
    gui_test::EditorStandIn editor;
    Gui::AccountDialogs dialogs (editor, &client, &store);

    // Opening the dialog is all the test does to start the request for the handle.
    dialogs.showManageAccountDialog();
    auto* dialog = dialogs.getAccountDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isSignedIn());
    EXPECT_EQ (dialog->accountLine(), "Halvo Account: Signed in");

    // The answer arrives at a time of its own, so messages are pumped until the handle is stored.
    // The limit turns an answer that never comes into a failed check below instead of a hang.
    for (int i = 0; i < 20000 && store.getUserHandle().isEmpty(); ++i)
        pumpMessages();

    EXPECT_EQ (dialog->accountLine(), "Halvo Account: @tester");
    settleSettingsWrites();
    EXPECT_EQ (Service::SettingsFile (Service::AppDataPaths::propertiesFile ("halvo-auth")).getValue ("user_handle"), "tester");
    // No artist name was set, so the fetched handle fills that in as well.
    EXPECT_EQ (ArtistSettings::readArtistName(), "tester");
    settleSettingsWrites();
    EXPECT_EQ (Service::SettingsFile (Service::AppDataPaths::propertiesFile (ArtistSettings::applicationName)).getValue ("artistName"), "tester");
}
} // namespace
