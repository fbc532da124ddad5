#include "gui/UpdateChecker.h"

#include "gui/BrowserLauncher.h"

#include "service/community/HalvoCommunityClient.h"
#include "service/community/JuceHttpTransport.h"
#include "service/update/UpdateReply.h"

#include <atomic>
#include <thread>

const char* const UpdateChecker::productServiceAddress = Service::HalvoCommunityClient::defaultBaseUrl;

/** What a request shares with its thread. The thread holds it too, so a thread that outlives
    the checker still has everything it touches. */
struct UpdateChecker::Request
{
    std::unique_ptr<Service::HttpTransport> transport;
    std::atomic<bool> exitRequested { false };
    juce::WaitableEvent finished { true };
};

UpdateChecker::UpdateChecker (juce::Component& hostToCover, Options checkOptions)
    : host (hostToCover), options (std::move (checkOptions))
{
    if (options.buildVersion.isEmpty())
        options.buildVersion = Service::updateCheckBuildVersion;
}

UpdateChecker::~UpdateChecker()
{
    if (running == nullptr)
        return;

    running->exitRequested = true;
    running->transport->cancelAll();
    running->finished.wait (juce::jmax (0, options.shutdownWaitMs));
}

bool UpdateChecker::isCheckRunning() const
{
    return running != nullptr && ! running->finished.wait (0);
}

void UpdateChecker::checkForUpdates()
{
    if (isCheckRunning())
        return;

    showUpdateOverlay();

    auto request = std::make_shared<Request>();
    request->transport = options.makeTransport ? options.makeTransport() : std::make_unique<Service::JuceHttpTransport>();
    running = request;

    std::thread ([request, base = options.serviceBaseUrl, version = options.buildVersion,
                  timeoutMs = options.requestTimeoutMs, owner = juce::WeakReference<UpdateChecker> (this)]
    {
        juce::Thread::setCurrentThreadName ("UpdateCheck");
        const auto reply = Service::fetchUpdateReply (*request->transport, base, timeoutMs);

        if (! request->exitRequested)
            juce::MessageManager::callAsync ([reply, version, owner]
            {
                if (auto* checker = owner.get())
                    checker->handleUpdateCheckResult (reply, version);
            });

        request->finished.signal();
    }).detach();
}

void UpdateChecker::showUpdateOverlay()
{
    auto& shown = overlays.show (std::make_unique<UpdateCheckOverlay>(), host);
    auto& overlay = static_cast<UpdateCheckOverlay&> (shown);
    overlay.dialog.showOutcome (Service::checkingForUpdates());
    overlay.dialog.onClose = [this, &overlay] { overlays.closeIfHolding (&overlay); };
    overlay.setAlwaysOnTop (true);
}

void UpdateChecker::handleUpdateCheckResult (const juce::String& reply, const juce::String& version)
{
    auto* overlay = getOverlay();
    if (overlay == nullptr)
        return;

    overlay->dialog.onDownload = [this] (const juce::String& url) { openDownload (url); };
    overlay->dialog.showOutcome (Service::interpretUpdateReply (reply, version));
    overlay->resized();
}

bool UpdateChecker::openDownload (const juce::String& url) const
{
    if (! Service::isTrustedDownloadAddress (url, options.serviceBaseUrl))
        return false;

    if (options.openInBrowser)
        options.openInBrowser (url);
    else
        launchWithXdgOpen (url);
    return true;
}

bool UpdateChecker::launchWithXdgOpen (const juce::String& url)
{
    // The address is one argument of the program, never parsed by a shell; the opener is reaped
    // when it exits.
    return Gui::startReapedProcess ({ "xdg-open", url });
}
