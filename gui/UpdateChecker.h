#pragma once

#include "gui/OverlaySlot.h"
#include "gui/UpdateCheckDialog.h"
#include "service/LeavableThread.h"
#include "service/community/HttpTransport.h"

#include <functional>
#include <memory>

/**
    Runs an update check on request and shows its result in an UpdateCheckDialog over the host
    (the editor). The request runs on a thread of its own, "UpdateCheck", which owns the request
    (its transport included). Closing cancels the request and leaves the thread to end on its
    own, never waiting for the network (see Service::LeftBehindThreads). Its result comes back
    to the message thread through a weak reference, so a result that arrives after its checker
    (or its dialog) has gone is simply dropped. One check runs at a time.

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
    };

    UpdateChecker (juce::Component& host, Options options);
    /** Cancels a running request and returns at once; the request's thread ends on its own (the
        shipped transport ends a cancelled request within a few tens of milliseconds, and never
        later than `requestTimeoutMs`), and the process's exit does not wait for it. */
    ~UpdateChecker();

    /** Shows the dialog in its checking state and starts the request; nothing while an earlier
        check is still running. */
    void checkForUpdates();

    bool isCheckRunning() const;

    /** Fills the dialog with the result of an answer; nothing when no dialog is shown any more.
        A download address the checker would refuse to open shows no Download button. */
    void handleUpdateCheckResult (const Service::UpdateAnswer& answer, const juce::String& version);

    /** Opens the download page when the address is https on the update service's host. */
    bool openDownload (const juce::String& url) const;

    UpdateCheckOverlay* getOverlay() const noexcept { return overlays.getAs<UpdateCheckOverlay>(); }

    /** The shipped browser launcher: xdg-open with the address as its one argument, no shell. */
    static bool launchWithXdgOpen (const juce::String& url);

private:
    struct Request;

    void showUpdateOverlay();
    void cancelRequest();

    juce::Component& host;
    Options options;
    Gui::OverlaySlot overlays;
    std::shared_ptr<Request> running;
    Service::LeavableThread thread; // after the request: a thread still running is left behind first

    JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateChecker)
    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
