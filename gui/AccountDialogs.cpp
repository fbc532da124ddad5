#include "gui/AccountDialogs.h"

#include "gui/ArtistSettings.h"
#include "service/auth/HalvoAuthStore.h"
#include "service/community/HalvoCommunityClient.h"

namespace Gui
{

AccountDialogs::AccountDialogs (juce::Component& c, Service::HalvoCommunityClient* cl, Service::HalvoAuthStore* st)
    : cover (c), client (cl), store (st)
{
}

AccountDialogs::~AccountDialogs()
{
    // A sign-in still running stops polling now (its overlay is deleted later, after the client
    // may be gone); its posted end finds this object gone and does nothing.
    if (auto* dialog = getSignInDialog())
        dialog->cancel();
}

bool AccountDialogs::launchDeviceAuthThen (std::function<void()> then)
{
    if (client == nullptr || store == nullptr || signInSlot.isOpen())
        return false;

    auto service = makeDeviceAuthService != nullptr ? makeDeviceAuthService()
                                                    : std::make_unique<CommunityDeviceAuth> (*client, *store);
    auto scheduler = makePollScheduler != nullptr ? makePollScheduler() : std::make_unique<TimerPollScheduler>();
    auto dialog = std::make_unique<DeviceAuthDialog> (std::move (service), deviceClientName(), std::move (scheduler));
    if (browserOpener != nullptr)
        dialog->browserOpener = browserOpener;

    auto overlay = std::make_unique<DeviceAuthOverlay> (std::move (dialog));
    auto* overlayPtr = overlay.get();
    auto& shownDialog = overlay->getDialog();

    shownDialog.onFinished = [weak = juce::WeakReference<AccountDialogs> (this), overlayPtr, then = std::move (then)] (bool approved)
    {
        // Posted, so the dialog is never deleted inside its own button or result handler.
        juce::MessageManager::callAsync ([weak, overlayPtr, then, approved]
        {
            auto* self = weak.get();
            if (self == nullptr)
                return;
            self->signInSlot.closeIfHolding (overlayPtr);
            if (! approved)
                return;
            self->fetchProfileAndUpdateUI();
            if (then != nullptr)
                then();
        });
    };

    // Above whatever else covers the editor (a browser, another dialog).
    signInSlot.show (std::move (overlay), cover).setAlwaysOnTop (true);
    shownDialog.start();
    return true;
}

void AccountDialogs::showManageAccountDialog()
{
    if (accountSlot.isOpen())
        return;

    auto& overlay = static_cast<ManageAccountOverlay&> (accountSlot.show (std::make_unique<ManageAccountOverlay>(), cover));
    overlay.setAlwaysOnTop (true);
    auto& dialog = overlay.dialog;
    const bool signedIn = store != nullptr && store->hasRefreshToken();
    // The handle known now: until the account's file has been read (its folder may not answer)
    // a signed-in account shows as "Signed in", and the stored handle once the read ends.
    const auto handle = store != nullptr ? store->getUserHandle ([weak = juce::WeakReference<AccountDialogs> (this)]
    {
        if (auto* self = weak.get())
            self->accountFileRead();
    }, this) : juce::String();
    dialog.setAccountState (signedIn, handle);
    // The name known now; once the settings file's read ends, the one it holds, unless the user
    // has typed meanwhile.
    artistNameShown = ArtistSettings::readArtistName ([weak = juce::WeakReference<AccountDialogs> (this)]
    {
        if (auto* self = weak.get())
            self->artistSettingsRead();
    }, this);
    dialog.nameEditor.setText (artistNameShown, juce::dontSendNotification);
    showProblems();

    fetchProfileWithoutAStoredHandle();

    const auto weak = juce::WeakReference<AccountDialogs> (this);
    dialog.onSignIn = [weak] { if (auto* self = weak.get()) self->launchDeviceAuthThen ({}); };
    dialog.onSignOut = [weak] { if (auto* self = weak.get()) self->signOut(); };
    // The field keeps what was typed, so a save the disk refused can be tried again.
    dialog.onSaveArtistName = [weak] (const juce::String& name)
    {
        // Written off this thread; what the disk said is shown once it answers.
        ArtistSettings::setArtistName (name, artistNameToldTo (weak));

        if (auto* self = weak.get())
        {
            // Save is the user's retry for everything the dialog says is not saved.
            if (self->store != nullptr && self->store->getSaveProblem().isNotEmpty())
                self->store->retrySave (accountSavedTo (weak));
            self->showProblems();
        }
    };
    dialog.onClose = [weak, overlayPtr = &overlay]
    {
        if (auto* self = weak.get())
            self->accountSlot.closeIfHolding (overlayPtr);
    };
}

std::function<void (const juce::String&)> AccountDialogs::artistNameToldTo (juce::WeakReference<AccountDialogs> dialogs)
{
    return [dialogs] (const juce::String& problem)
    {
        if (auto* self = dialogs.get())
        {
            self->artistNameProblem = problem;
            self->showProblems();
        }
    };
}

std::function<void()> AccountDialogs::accountSavedTo (juce::WeakReference<AccountDialogs> dialogs)
{
    return [dialogs]
    {
        if (auto* self = dialogs.get())
            self->showProblems();
    };
}

void AccountDialogs::fetchProfileWithoutAStoredHandle()
{
    // Signed in without a handle in the account's file: the session that signed in could not
    // save it. The service knows it; until it answers the dialog says "Signed in".
    if (store != nullptr && store->hasRefreshToken() && store->isAccountFileKnown() && store->getUserHandle().isEmpty())
        fetchProfileAndUpdateUI();
}

void AccountDialogs::accountFileRead()
{
    if (getAccountDialog() == nullptr)
        return;
    refreshAccountDialog();
    fetchProfileWithoutAStoredHandle();
}

void AccountDialogs::signOut()
{
    if (store != nullptr)
        store->signOut (accountSavedTo (this));
    if (client != nullptr)
        client->clearSession();
    if (auto* dialog = getAccountDialog())
        dialog->setAccountState (false, {});
    showProblems();
}

void AccountDialogs::sessionExpired()
{
    if (store != nullptr)
        store->signOut (accountSavedTo (this));
    if (auto* dialog = getAccountDialog())
        dialog->setAccountState (false, {});
}

void AccountDialogs::fetchProfileAndUpdateUI()
{
    if (client == nullptr || store == nullptr)
        return;
    client->fetchProfile ([weak = juce::WeakReference<AccountDialogs> (this)] (const Service::ProfileResult& result)
    {
        if (auto* self = weak.get())
            self->handleProfileResult (result);
    });
}

void AccountDialogs::handleProfileResult (const Service::ProfileResult& result)
{
    if (result.error.isEmpty() && result.handle.isNotEmpty())
    {
        if (store != nullptr)
            store->setUserHandle (result.handle, accountSavedTo (this));
        // A name the settings file may hold but has not told yet is not replaced.
        if (ArtistSettings::isKnown() && ArtistSettings::readArtistName().isEmpty())
            ArtistSettings::setArtistName (result.handle, artistNameToldTo (this));
    }
    refreshAccountDialog();
}

void AccountDialogs::artistSettingsRead()
{
    auto* dialog = getAccountDialog();
    if (dialog == nullptr || dialog->nameEditor.getText() != artistNameShown)
        return;
    artistNameShown = ArtistSettings::readArtistName();
    dialog->nameEditor.setText (artistNameShown, juce::dontSendNotification);
}

void AccountDialogs::showProblems()
{
    auto* dialog = getAccountDialog();
    if (dialog == nullptr)
        return;

    juce::StringArray problems;
    if (store != nullptr)
        problems.add (store->getSaveProblem());
    problems.add (artistNameProblem);
    problems.removeEmptyStrings();
    dialog->setProblem (problems.joinIntoString ("\n"));
}

void AccountDialogs::refreshAccountDialog()
{
    auto* dialog = getAccountDialog();
    if (dialog == nullptr || store == nullptr)
        return;
    const auto storedHandle = store->getUserHandle();
    dialog->setAccountState (store->hasRefreshToken(), storedHandle);
    if (dialog->nameEditor.isEmpty() && storedHandle.isNotEmpty())
        dialog->nameEditor.setText (storedHandle, juce::dontSendNotification);
    showProblems();
}

void AccountDialogs::fitToCover()
{
    for (auto* slot : { &accountSlot, &signInSlot })
        if (auto* overlay = slot->get())
            overlay->setBounds (cover.getLocalBounds());
}

DeviceAuthDialog* AccountDialogs::getSignInDialog() const
{
    auto* overlay = signInSlot.getAs<DeviceAuthOverlay>();
    return overlay != nullptr ? &overlay->getDialog() : nullptr;
}

ManageAccountDialog* AccountDialogs::getAccountDialog() const
{
    auto* overlay = accountSlot.getAs<ManageAccountOverlay>();
    return overlay != nullptr ? &overlay->dialog : nullptr;
}

} // namespace Gui
