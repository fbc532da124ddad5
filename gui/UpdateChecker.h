#pragma once

#include "gui/OverlaySlot.h"
#include "gui/UpdateCheckDialog.h"
#include "service/community/HttpTransport.h"

#include <functional>
#include <memory>

/**
    Runs an update check on request and shows its result in an UpdateCheckDialog over the host
    (the editor). The request runs on a thread of its own, "UpdateCheck"; its result comes back
    to the message thread through a weak reference, so a check that outlives its checker (or
    whose dialog was closed) is simply dropped. One check runs at a time.

    Message thread only.
*/
class UpdateChecker
{
public:
    /** The update service's address in the product; never taken from the environment. */
    static const char* const productServiceAddress;

    struct Options
    {
        juce::String serviceBaseUrl = productServiceAddress;
        juce::String buildVersion;                                          // empty: this build's version
        std::function<std::unique_ptr<Service::HttpTransport>()> makeTransport; // empty: the shipped one
        std::function<void (const juce::String&)> openInBrowser;           // empty: xdg-open
        int requestTimeoutMs = 10000;  // for the whole exchange, not only connecting
        int shutdownWaitMs = 2000;     // the longest the destructor waits for a running request
    };

    UpdateChecker (juce::Component& host, Options options);
    /** Cancels a running request and waits for it at most `shutdownWaitMs`; a thread still busy
        after that finishes on its own and drops its result. */
    ~UpdateChecker();

    /** Shows the dialog in its checking state and starts the request; nothing while an earlier
        check is still running. */
    void checkForUpdates();

    bool isCheckRunning() const;

    /** Fills the dialog with the result of a reply (empty on failure); nothing when no dialog
        is shown any more. */
    void handleUpdateCheckResult (const juce::String& reply, const juce::String& version);

    /** Opens the download page when the address is https on the update service's host. */
    bool openDownload (const juce::String& url) const;

    UpdateCheckOverlay* getOverlay() const noexcept { return overlays.getAs<UpdateCheckOverlay>(); }

    /** The shipped browser launcher: xdg-open with the address as its one argument, no shell. */
    static bool launchWithXdgOpen (const juce::String& url);

private:
    struct Request;

    void showUpdateOverlay();

    juce::Component& host;
    Options options;
    Gui::OverlaySlot overlays;
    std::shared_ptr<Request> running;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
