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
    dialog.setAccountState (store != nullptr && store->hasRefreshToken(),
                            store != nullptr ? store->getUserHandle() : juce::String());
    dialog.nameEditor.setText (ArtistSettings::readArtistName(), juce::dontSendNotification);

    const auto weak = juce::WeakReference<AccountDialogs> (this);
    dialog.onSignIn = [weak] { if (auto* self = weak.get()) self->launchDeviceAuthThen ({}); };
    dialog.onSignOut = [weak] { if (auto* self = weak.get()) self->signOut(); };
    dialog.onSaveArtistName = [] (const juce::String& name) { ArtistSettings::setArtistName (name); };
    dialog.onClose = [weak, overlayPtr = &overlay]
    {
        if (auto* self = weak.get())
            self->accountSlot.closeIfHolding (overlayPtr);
    };
}

void AccountDialogs::signOut()
{
    if (store != nullptr)
        store->signOut();
    if (client != nullptr)
        client->clearSession();
    if (auto* dialog = getAccountDialog())
        dialog->setAccountState (false, {});
}

void AccountDialogs::sessionExpired()
{
    if (store != nullptr)
        store->signOut();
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
            store->setUserHandle (result.handle);
        if (ArtistSettings::readArtistName().isEmpty())
            ArtistSettings::setArtistName (result.handle);
    }
    refreshAccountDialog();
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
