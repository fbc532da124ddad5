#include "gui/UpdateChecker.h"

#include "gui/BrowserLauncher.h"

#include "service/community/HalvoCommunityClient.h"
#include "service/community/JuceHttpTransport.h"
#include "service/update/UpdateReply.h"

#include <atomic>

const char* const UpdateChecker::productServiceAddress = Service::HalvoCommunityClient::defaultBaseUrl;

/** What a request shares with its thread; the thread holds it to its end. */
struct UpdateChecker::Request
{
    std::unique_ptr<Service::HttpTransport> transport;
    std::atomic<bool> exitRequested { false };
};

UpdateChecker::UpdateChecker (juce::Component& hostToCover, Options checkOptions)
    : host (hostToCover), options (std::move (checkOptions))
{
    if (options.buildVersion.isEmpty())
        options.buildVersion = Service::updateCheckBuildVersion;
}

UpdateChecker::~UpdateChecker()
{
    cancelRequest();
}

void UpdateChecker::cancelRequest()
{
    if (running == nullptr)
        return;

    // Joining would wait for the network on the message thread: the thread is told to stop and
    // ends on its own, with nothing of the checker's left to reach.
    if (! thread.hasEnded())
    {
        running->exitRequested = true;
        running->transport->cancelAll();
    }

    // Only a read, whose answer nobody will take: an exit does not wait for it.
    thread.leaveBehind (Service::LeftBehindThreads::AtExit::abandon);
    running.reset();
}

bool UpdateChecker::isCheckRunning() const
{
    return running != nullptr && ! thread.hasEnded();
}

void UpdateChecker::checkForUpdates()
{
    if (isCheckRunning())
        return;

    thread.join(); // the earlier request has ended
    running.reset();
    showUpdateOverlay();

    running = std::make_shared<Request>();
    running->transport = options.makeTransport ? options.makeTransport() : std::make_unique<Service::JuceHttpTransport>();

    thread.start ([request = running, base = options.serviceBaseUrl, version = options.buildVersion,
                   timeoutMs = options.requestTimeoutMs, owner = juce::WeakReference<UpdateChecker> (this)]
    {
        juce::Thread::setCurrentThreadName ("UpdateCheck");
        const auto answer = Service::fetchUpdateAnswer (*request->transport, base, timeoutMs);

        if (! request->exitRequested)
            juce::MessageManager::callAsync ([answer, version, owner]
            {
                if (auto* checker = owner.get())
                    checker->handleUpdateCheckResult (answer, version);
            });
    });
}

void UpdateChecker::showUpdateOverlay()
{
    auto& shown = overlays.show (std::make_unique<UpdateCheckOverlay>(), host);
    auto& overlay = static_cast<UpdateCheckOverlay&> (shown);
    overlay.dialog.showOutcome (Service::checkingForUpdates());
    overlay.dialog.onClose = [this, &overlay] { overlays.closeIfHolding (&overlay); };
    overlay.setAlwaysOnTop (true);
}

void UpdateChecker::handleUpdateCheckResult (const Service::UpdateAnswer& answer, const juce::String& version)
{
    auto* overlay = getOverlay();
    if (overlay == nullptr)
        return;

    auto outcome = Service::interpretUpdateAnswer (answer, version);

    // A button that would do nothing when pressed is not offered.
    if (! Service::isTrustedDownloadAddress (outcome.downloadUrl, options.serviceBaseUrl))
        outcome.downloadUrl.clear();

    overlay->dialog.onDownload = [this] (const juce::String& url) { openDownload (url); };
    overlay->dialog.showOutcome (outcome);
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
