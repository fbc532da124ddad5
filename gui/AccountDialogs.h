#pragma once

#include "gui/DeviceAuthDialog.h"
#include "gui/ManageAccountDialog.h"
#include "gui/OverlaySlot.h"

#include <functional>
#include <memory>

namespace Service
{
class HalvoAuthStore;
class HalvoCommunityClient;
struct ProfileResult;
} // namespace Service

namespace Gui
{

/**
    The editor's community account dialogs: the device sign-in and the account dialog, each shown
    over `cover` in its own slot, with what they do to the client, the account store and the
    artist name. The editor keeps one as a member; the client and the store (either may be
    missing) must outlive it.

    Everything posted (the end of a sign-in, the profile answer) finds out through a weak
    reference whether this object still exists.
*/
class AccountDialogs
{
public:
    AccountDialogs (juce::Component& cover, Service::HalvoCommunityClient* client, Service::HalvoAuthStore* store);
    ~AccountDialogs();

    // Seams for tests; empty ones use the client, a juce::Timer and the desktop's browser.
    std::function<std::unique_ptr<DeviceAuthService>()> makeDeviceAuthService;
    std::function<std::unique_ptr<PollScheduler>()> makePollScheduler;
    std::function<bool (const juce::String&)> browserOpener;

    /** Shows the sign-in and runs `then` after an approval (the profile request has started by
        then). Dropped with its continuation, returning false, without a client or a store, or
        while a sign-in is shown. */
    bool launchDeviceAuthThen (std::function<void()> then);

    /** Shows the account dialog from the stored state; nothing while it is shown. */
    void showManageAccountDialog();

    /** Asks for the user's handle and brings the store, the artist name and an open account
        dialog up to date. */
    void fetchProfileAndUpdateUI();
    void handleProfileResult (const Service::ProfileResult& result);

    /** The account dialog's Sign Out: the account store forgets the token and the handle first,
        then the client ends its session. */
    void signOut();
    /** For the client's onSessionExpired: the client has ended the session already. */
    void sessionExpired();
    /** An open account dialog shows what the store holds now (after someone else signed out). */
    void refreshAccountDialog();

    /** An open account dialog tells what this session could not save: the account (the store's
        problem) and the artist name last saved from the dialog or the profile. */
    void showProblems();

    /** Keeps the open overlays over the whole cover; its owner calls this when the cover resized. */
    void fitToCover();

    DeviceAuthDialog* getSignInDialog() const;
    ManageAccountDialog* getAccountDialog() const;

private:
    /** Shows what the disk said of an artist name, while the dialogs live. */
    static std::function<void (const juce::String&)> artistNameToldTo (juce::WeakReference<AccountDialogs> dialogs);
    /** Shows what the account's file could not take once its write has ended. */
    static std::function<void()> accountSavedTo (juce::WeakReference<AccountDialogs> dialogs);
    void fetchProfileWithoutAStoredHandle();
    /** The account's file has been read: an open dialog shows the stored handle. */
    void accountFileRead();
    /** Shows the artist name the settings file told, in a dialog the user has not typed into. */
    void artistSettingsRead();

    juce::Component& cover;
    Service::HalvoCommunityClient* client;
    Service::HalvoAuthStore* store;
    OverlaySlot accountSlot;
    OverlaySlot signInSlot;
    juce::String artistNameProblem;
    juce::String artistNameShown; // put in the open dialog's name field

    JUCE_DECLARE_WEAK_REFERENCEABLE (AccountDialogs)
    JUCE_DECLARE_NON_COPYABLE (AccountDialogs)
};

} // namespace Gui
