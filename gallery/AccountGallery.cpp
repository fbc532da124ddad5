#include "gallery/GalleryTheme.h"

#include "gui/DeviceAuthDialog.h"
#include "gui/ManageAccountDialog.h"

// Its own namespace keeps this file's helpers apart from those of the files it is batched with.
namespace account_gallery_cases {

namespace
{
// The sign-in's requests are never sent in the gallery: the page hands the dialog its answers.
struct NoRequests final : Gui::DeviceAuthService
{
    void startDeviceAuth (const juce::String&, std::function<void (const Service::DeviceAuthStartResult&)>) override {}
    void pollDeviceAuth (const juce::String&, std::function<void (const Service::DeviceAuthPollResult&)>) override {}
    void keepApprovedSession (const Service::DeviceAuthPollResult&) override {}
};

struct StillClock final : Gui::PollScheduler
{
    void scheduleOnce (int, std::function<void()>) override {}
    void cancel() override {}
    juce::uint32 nowMs() const override { return 0; }
};

std::unique_ptr<Gui::DeviceAuthDialog> makeSignInDialog()
{
    return std::make_unique<Gui::DeviceAuthDialog> (std::make_unique<NoRequests>(), "Pellucite Vivuzedude · studio",
                                                    std::make_unique<StillClock>());
}

void renderSignIn (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());
    {
        auto dialog = makeSignInDialog();
        sink.render ("sign-in-requesting", *dialog, 420, 280);
    }
    {
        auto dialog = makeSignInDialog();
        Service::DeviceAuthStartResult code;
        code.deviceCode = "device";
        code.userCode = "WDJB-MJHT";
        code.verificationUrl = "https://community.example/device";
        code.expiresIn = 600;
        dialog->handleStartResult (code);
        sink.render ("sign-in-with-code", *dialog, 420, 280);

        Service::DeviceAuthPollResult failed;
        failed.status = Service::deviceAuthError;
        failed.error = "server_error";
        dialog->handlePollResult (failed);
        sink.render ("sign-in-poll-error", *dialog, 420, 280);

        Service::DeviceAuthPollResult expired;
        expired.status = Service::deviceAuthExpired;
        dialog->handlePollResult (expired);
        sink.render ("sign-in-expired", *dialog, 420, 280);
    }
    {
        auto dialog = makeSignInDialog();
        Service::DeviceAuthStartResult failed;
        failed.error = "Could not connect";
        dialog->handleStartResult (failed);
        sink.render ("sign-in-start-failed", *dialog, 420, 280);
    }
}

void renderAccount (gallery::Sink& sink)
{
    gallery::applyVariant (sink.variant());
    {
        Gui::ManageAccountDialog dialog;
        dialog.nameEditor.setText ("Mira Kestrel");
        dialog.setAccountState (true, "mira_k");
        sink.render ("account-signed-in", dialog, 400, 200);
    }
    {
        // A stored sign-in whose handle the account's file has not given yet (a settings folder
        // that has not answered).
        Gui::ManageAccountDialog dialog;
        dialog.setAccountState (true, {});
        sink.render ("account-signed-in-handle-unread", dialog, 400, 200);
    }
    {
        Gui::ManageAccountDialog dialog;
        sink.render ("account-signed-out", dialog, 400, 200);
    }
    {
        // A full disk: the name and the account stay for a retry, and the dialog says why.
        Gui::ManageAccountDialog dialog;
        dialog.nameEditor.setText ("Mira Kestrel");
        dialog.setAccountState (true, "mira_k");
        dialog.setProblem ("Couldn't save the artist name: the disk is full\n"
                           "Couldn't save the account on this computer: the disk is full");
        sink.render ("account-save-failed", dialog, dialog.getWidth(), dialog.getHeight());
    }
}

gallery::Registration signInPage { "account", renderSignIn };
gallery::Registration accountPage { "account", renderAccount };
} // namespace

} // namespace account_gallery_cases
