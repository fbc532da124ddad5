/*
 * Runs an upload as a chain of callbacks that carry the same controller, panel pointer and file
 * from step to step. The file is read from the selection once, in requestUpload; upload then
 * either hands it to the controller or detours through signInThenUpload, whose continuation enters
 * upload again from the top. An expired session reported by the server side takes that same detour
 * from handleUploadError. No retries are counted: each further round waits until the sign-in runs
 * its continuation.
 */
#include "gui/PresetPublisher.h"

#include "gui/PresetBrowserPanel.h"
#include "service/community/CommunityErrors.h"
#include "service/community/HalvoCommunityClient.h"
#include "service/community/catalog/CommunityCatalogStore.h"
#include "service/library/PresetBrowserController.h"

namespace Gui
{

namespace
{
using PanelPointer = juce::Component::SafePointer<PresetBrowserPanel>;

// The local file of the selected row: what the user asked to publish.
juce::File chosenFileOf (const Service::PresetBrowserController& controller)
{
    const auto* item = controller.getSelectedItem();
    // No selection and a remote row both give the empty file, which selectChosen takes as nothing
    // to publish.
    return item != nullptr && ! item->isRemote ? item->file : juce::File();
}

// Puts the selection back on the chosen file when it has moved (the list may have been requeried
// while a sign-in ran). False when the file is no longer listed.
bool selectChosen (Service::PresetBrowserController& controller, const juce::File& chosen)
{
    // Must come before the comparison below: with no local row selected, chosenFileOf is empty
    // too, and two empty files would match and pass for a good selection.
    if (chosen == juce::File())
        return false;
    if (chosenFileOf (controller) == chosen)
        return true;
    if (const auto index = controller.indexOfFile (chosen); index >= 0)
    {
        controller.setSelectedIndex (index);
        return true;
    }
    // In online mode a file missing from the list ends the attempt here; otherwise the controller
    // gets a last try at selecting it by path.
    return ! controller.isOnlineMode() && controller.selectFile (chosen);
}

void showStatus (const PanelPointer& panel, const juce::String& message)
{
    if (auto* shown = panel.getComponent(); shown != nullptr && message.isNotEmpty())
        shown->tellOutcome (message);
}
} // namespace

PresetPublisher::PresetPublisher (Service::HalvoCommunityClient* c, Service::HalvoAuthStore* s,
                                  Service::CommunityCatalogStore* cat, SignInThen signIn)
    : client (c), store (s), catalog (cat), signInThen (std::move (signIn))
{
}

PresetPublisher::~PresetPublisher() = default;

void PresetPublisher::requestUpload (Service::PresetBrowserController& controller, PresetBrowserPanel* panel)
{
    upload (controller, PanelPointer (panel), chosenFileOf (controller));
}

void PresetPublisher::upload (Service::PresetBrowserController& controller, PanelPointer panel, const juce::File& chosen)
{
    // The catalog is not required here: without it an upload still runs and only the sync after
    // success is skipped.
    if (client == nullptr || store == nullptr)
        return;

    // A sign-in kept from an earlier session has only its refresh token: the upload refreshes
    // it first, and only a refusal ("session_expired") asks for a new sign-in.
    if (! client->hasSession() && ! client->hasCredentials())
    {
        signInThenUpload (controller, panel, chosen);
        return;
    }

    const auto weak = juce::WeakReference<PresetPublisher> (this);
    auto onSlug = [weak, panel] (const juce::String& slug)
    {
        auto* self = weak.get();
        if (self == nullptr)
            return;
        showStatus (panel, "Uploaded: " + slug);
        if (self->catalog != nullptr)
            self->catalog->maybeSync (Service::CommunityCatalogStore::SyncReason::Requested);
    };
    // The controller is held by plain reference, so it is used only once the weak pointer has
    // shown that the publisher still exists.
    auto onError = [weak, &controller, panel, chosen] (int httpStatus, const juce::String& error)
    {
        if (auto* self = weak.get())
            self->handleUploadError (controller, panel, chosen, httpStatus, error);
    };

    // The order matters: uploadSelected is passed no file, so the selection has to be put right
    // first, and a failed selection keeps it from running.
    if (! selectChosen (controller, chosen) || ! controller.uploadSelected (std::move (onSlug), std::move (onError)))
        showStatus (panel, noValidPresetMessage);
}

void PresetPublisher::signInThenUpload (Service::PresetBrowserController& controller, PanelPointer panel,
                                        const juce::File& chosen)
{
    if (signInThen == nullptr)
        return;
    signInThen ([weak = juce::WeakReference<PresetPublisher> (this), &controller, panel, chosen]
    {
        if (auto* self = weak.get())
            self->upload (controller, panel, chosen);
    });
}

void PresetPublisher::handleUploadError (Service::PresetBrowserController& controller, PanelPointer panel,
                                         const juce::File& chosen, int httpStatus, const juce::String& error)
{
    if (error == Service::CommunityErrorText::sessionExpired)
    {
        signInThenUpload (controller, panel, chosen);
        return;
    }
    showStatus (panel, messageForUploadError (httpStatus, error));
}

juce::String PresetPublisher::messageForUploadError (int httpStatus, const juce::String& error)
{
    if (error == Service::CommunityErrorText::sessionExpired)
        return {};
    // The status is tested before the rate-limit text, so 409 wins whatever that text says; 500
    // with "bad file" falls through to "Upload failed: bad file".
    if (httpStatus == 409)
        return alreadySharedMessage;
    if (error == Service::CommunityErrorText::rateLimited)
        return unreachableMessage;
    return "Upload failed: " + error;
}

} // namespace Gui
