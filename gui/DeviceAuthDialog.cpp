/*
 * Signs a device in by showing a code that the user approves in a browser, while the dialog polls
 * the service for the outcome. The host calls start(); its answer sets the code, the interval and
 * the deadline, and from then on each poll's answer schedules the next poll or ends the attempt.
 * An attempt that ran out leaves the dialog open for startAgain(), whereas approval, denial or
 * cancelling goes through finish(), which tells the host once. Callbacks given to the service and
 * the scheduler hold weak references, so they may arrive after the dialog is gone.
 */
#include "gui/DeviceAuthDialog.h"

#include "gui/BrowserLauncher.h"
#include "gui/DialogOverlay.h"
#include "service/community/CommunityErrors.h"
#include "service/community/DeviceAuth.h"
#include "ui_core/WidgetPainting.h"
#include "ui_core/theme/ThemePalette.h"
#include "ui_core/theme/ThemeTokens.h"
#include "ui_core/theme/Typography.h"

namespace Gui
{

namespace
{
constexpr float statusFontHeight = 14.98f;
constexpr float codeFontHeight = 28.0f;
} // namespace

juce::String deviceClientName()
{
    return Service::makeDeviceClientName ("Pellucite Vivuzedude", juce::SystemStats::getComputerName());
}

DeviceAuthDialog::DeviceAuthDialog (std::unique_ptr<DeviceAuthService> s, juce::String name,
                                    std::unique_ptr<PollScheduler> sched)
    : service (std::move (s)), scheduler (std::move (sched)), deviceName (std::move (name)),
      codeFont (ui_core::theme::makeFont (ui_core::theme::textStyles::numericText).font.withHeight (codeFontHeight)),
      statusFont (ui_core::theme::makeFont (ui_core::theme::textStyles::smallText).font.withHeight (statusFontHeight))
{
    copyButton = makeDialogButton ("deviceAuthCopy", "Copy code");
    openButton = makeDialogButton ("deviceAuthOpen", "Open browser");
    cancelButton = makeDialogButton ("deviceAuthCancel", "Cancel");
    copyButton->onClick = [this]
    {
        // The code is empty before the service has answered and again after expiry; the clipboard
        // is then left alone.
        if (userCode.isNotEmpty())
            juce::SystemClipboard::copyTextToClipboard (userCode);
    };
    openButton->onClick = [this] { openVerificationUrl(); };
    cancelButton->onClick = [this] { cancel(); };
    // Both buttons need the service's answer, so handleStartResult() enables them and expire()
    // disables them again.
    copyButton->setEnabled (false);
    openButton->setEnabled (false);
    for (auto* button : { copyButton.get(), openButton.get(), cancelButton.get() })
        addAndMakeVisible (button);

    retryButton = makeDialogButton ("deviceAuthRetry", "Retry");
    retryButton->onClick = [this]
    {
        showRetry (false);
        setStatus ("Requesting code...");
        start();
    };
    // Added without being made visible: Retry appears only after a failed code request, "Start
    // again" only after expiry.
    addChildComponent (*retryButton);
    startAgainButton = makeDialogButton ("deviceAuthStartAgain", "Start again");
    startAgainButton->onClick = [this] { startAgain(); };
    addChildComponent (*startAgainButton);

    const auto& palette = ui_core::theme::palette();
    card.setColours ({ palette[1], palette[17], palette[8], palette[11] });
    card.setTexts (title, instruction);

    // Setting the size runs resized(), which places all five buttons, so they must have been
    // created by now.
    setSize (defaultWidth, defaultHeight);
}

DeviceAuthDialog::~DeviceAuthDialog()
{
    // Answers still on their way find no dialog and are dropped.
    scheduler->cancel();
    masterReference.clear();
}

bool DeviceAuthDialog::openInBrowserDefault (const juce::String& address)
{
    return openInBrowser (address);
}

void DeviceAuthDialog::start()
{
    if (finished)
        return;
    service->startDeviceAuth (deviceName, [weak = juce::WeakReference<DeviceAuthDialog> (this)] (const auto& result)
    {
        if (auto* dialog = weak.get())
            dialog->handleStartResult (result);
    });
}

void DeviceAuthDialog::handleStartResult (const Service::DeviceAuthStartResult& result)
{
    // An attempt that already holds a device code ignores any further start answer, which would
    // otherwise replace the code the user is typing in.
    if (finished || startResult.deviceCode.isNotEmpty())
        return;

    // A reply without a device code counts as a failure even when it reports no error, since there
    // would be nothing to poll with.
    if (result.error.isNotEmpty() || result.deviceCode.isEmpty())
    {
        setStatus ("Could not request code: " + (result.error.isNotEmpty() ? Service::describeExchangeFailure (result.httpStatus, result.error)
                                                                          : juce::String ("no code in the reply")));
        showRetry (true);
        return;
    }

    startResult = result;
    userCode = result.userCode;
    // The service's interval is brought into range: too small a value would poll too often, and
    // too large a one would put the next poll beyond any accepted lifetime.
    pollIntervalSeconds = juce::jlimit (minimumIntervalSeconds, longestLifetimeSeconds, result.intervalSeconds);
    // In milliseconds the lifetime must fit the 32-bit clock's range: a huge one would wrap
    // round to a deadline already past and end the sign-in at once.
    const auto lifetime = result.expiresIn > 0 && result.expiresIn <= longestLifetimeSeconds ? result.expiresIn
                                                                                             : fallbackLifetimeSeconds;
    // The clock is an unsigned 32-bit millisecond count, so this sum may wrap. For that reason the
    // deadline is compared only through a signed difference, never with a plain less-than. A
    // lifetime of 900 seconds adds 900000.
    deadlineMs = scheduler->nowMs() + (juce::uint32) lifetime * 1000u;
    copyButton->setEnabled (true);
    openButton->setEnabled (true);
    setStatus ("Waiting for approval...");
    scheduleNextPoll (pollIntervalSeconds);
}

void DeviceAuthDialog::scheduleNextPoll (int delaySeconds)
{
    const auto now = scheduler->nowMs();
    // The signed difference stays right when the clock wraps between the two readings: with now at
    // 4294967000 and the deadline at 704, it is 296 + 704 = 1000 ms.
    const auto remainingMs = (int) (deadlineMs - now);
    // Past the deadline the tick ends the flow instead of polling.
    const auto delayMs = (int) juce::jlimit ((juce::int64) 0, (juce::int64) juce::jmax (0, remainingMs),
                                             (juce::int64) delaySeconds * 1000);
    // The wait never runs past the deadline: with a 5 second interval and 3 seconds left, the tick
    // comes after 3000 ms and poll() then expires the attempt.
    scheduler->scheduleOnce (delayMs, [weak = juce::WeakReference<DeviceAuthDialog> (this)]
    {
        if (auto* dialog = weak.get())
            dialog->poll();
    });
}

void DeviceAuthDialog::poll()
{
    // At most one request is under way at a time. The handler of its answer schedules the next
    // tick, so returning here does not stop the polling.
    if (finished || expired || pollInFlight)
        return;

    if ((int) (deadlineMs - scheduler->nowMs()) <= 0)
    {
        expire (expiredMessage);
        return;
    }

    pollInFlight = true;
    service->pollDeviceAuth (startResult.deviceCode, [weak = juce::WeakReference<DeviceAuthDialog> (this)] (const auto& result)
    {
        if (auto* dialog = weak.get())
            dialog->handlePollResult (result);
    });
}

void DeviceAuthDialog::handlePollResult (const Service::DeviceAuthPollResult& result)
{
    // Cleared before anything can return, because poll() does nothing while it is set.
    pollInFlight = false;
    if (finished || expired)
        return; // cancelled or ended meanwhile: this answer changes nothing

    switch (result.status)
    {
        case Service::deviceAuthPending:
            // Any pending answer shows that the service is reachable again, so the back-off starts
            // from the beginning at the next failure.
            failedPollsInARow = 0;
            scheduleNextPoll (pollIntervalSeconds);
            return;

        case Service::deviceAuthApproved:
            // An approval is usable only with both tokens; without either one the attempt ends as
            // expired and the user can ask for a new code.
            if (result.refreshToken.isEmpty() || result.accessToken.isEmpty())
            {
                // The service has handed its approval out: this code will not be approved again.
                expire (expiredMessage);
                return;
            }
            // The session is handed to the service before finish() runs the host's callback, so
            // the host hears of the approval only afterwards.
            service->keepApprovedSession (result);
            setStatus ("Approved.");
            finish (true);
            return;

        case Service::deviceAuthExpired:
            expire (expiredMessage);
            return;

        case Service::deviceAuthDenied:
            setStatus ("Authorization denied.");
            finish (false);
            return;

        default:
            break;
    }

    // Some failures end the attempt instead of being tried again. A present but empty message
    // means the ending has no text of its own, and the general expiry text is shown.
    if (const auto ending = Service::DeviceAuth::endingMessage (result); ending.has_value())
    {
        expire (ending->isNotEmpty() ? *ending : expiredMessage);
        return;
    }

    setStatus ("Error: " + (result.error.isNotEmpty() ? Service::describeExchangeFailure (result.httpStatus, result.error)
                                                      : juce::String ("no usable answer")));
    ++failedPollsInARow;
    // The wait doubles with each failure in a row: an interval of 5 seconds gives 10, 20, 40 and
    // so on, up to the longest back-off. The shift stops at 5, a factor of 32, and an interval
    // that is itself longer than the longest back-off is kept.
    const auto backOff = juce::jmin (pollIntervalSeconds << juce::jmin (failedPollsInARow, 5),
                                     juce::jmax (longestBackOffSeconds, pollIntervalSeconds));
    scheduleNextPoll (backOff);
}

void DeviceAuthDialog::finish (bool approved)
{
    if (finished)
        return;
    finished = true;
    scheduler->cancel();
    // The callback is moved into a local before it runs, so it is called once and outlives the
    // dialog if the host deletes the dialog from within it. No member may be touched after the
    // call.
    if (auto callback = std::exchange (onFinished, nullptr))
        callback (approved);
}

void DeviceAuthDialog::expire (const juce::String& message)
{
    // Unlike finish(), this does not tell the host: the dialog stays open and waits for "Start
    // again" or Cancel.
    expired = true;
    scheduler->cancel();
    userCode.clear();
    copyButton->setEnabled (false);
    openButton->setEnabled (false);
    startAgainButton->setVisible (true);
    setStatus (message);
    // setStatus() returns early when the text is unchanged, so the code line is laid out here in
    // any case to make the old code disappear.
    layOutTexts();
    repaint();
}

void DeviceAuthDialog::startAgain()
{
    if (finished || ! expired)
        return;

    expired = false;
    startAgainButton->setVisible (false);
    // Must be emptied before start(): handleStartResult() drops every answer while a device code
    // is still held.
    startResult = {};
    failedPollsInARow = 0;
    pollIntervalSeconds = defaultIntervalSeconds;
    setStatus ("Requesting code...");
    start();
}

void DeviceAuthDialog::cancel()
{
    if (finished)
        return;
    setStatus ("Cancelled.");
    finish (false);
}

juce::String DeviceAuthDialog::browserAddress() const
{
    if (startResult.verificationUrl.isEmpty())
        return {};
    // The code joins a query the address already has, and goes before any fragment.
    const auto& address = startResult.verificationUrl;
    const int hash = address.indexOfChar ('#');
    const auto base = hash < 0 ? address : address.substring (0, hash);
    const auto fragment = hash < 0 ? juce::String() : address.substring (hash);
    // The joint depends on how the address ends: "/device?lang=en#top" with code AB12 becomes
    // "/device?lang=en&code=AB12#top", while "/device" gets "?code=AB12". An address that already
    // ends in '?' or '&' needs no further sign.
    const auto joint = ! base.containsChar ('?') ? "?" : (base.endsWithChar ('?') || base.endsWithChar ('&') ? "" : "&");
    return base + joint + "code=" + juce::URL::addEscapeChars (userCode, true) + fragment;
}

void DeviceAuthDialog::showRetry (bool shouldShow)
{
    // Retry takes the place of "Copy code", which has nothing to copy after a failed request;
    // resized() gives both the same bounds.
    retryButton->setVisible (shouldShow);
    copyButton->setVisible (! shouldShow);
}

void DeviceAuthDialog::openVerificationUrl()
{
    // The address comes from the service: only an https (or local http) address is opened.
    if (isOpenableWebAddress (startResult.verificationUrl) && browserOpener != nullptr)
        browserOpener (browserAddress());
}

void DeviceAuthDialog::setStatus (const juce::String& newStatus)
{
    if (newStatus == status)
        return;
    status = newStatus;
    layOutTexts();
    repaint();
}

void DeviceAuthDialog::resized()
{
    card.layOut (getLocalBounds());

    const auto gap = ui_core::theme::spacing()[6];
    auto content = DialogCard::contentArea (getLocalBounds());
    auto row = content.removeFromBottom (juce::jmin (content.getHeight(), 28));
    // Whole-pixel thirds, with the remainder going to Cancel: a row of 300 with gaps of 8 gives
    // 94, 94 and 96.
    const auto third = (row.getWidth() - 2 * gap) / 3;
    // Clamped to what is left of the row, so a very narrow dialog yields empty buttons instead of
    // negative widths.
    const auto take = [&row] (int width) { return row.removeFromLeft (juce::jlimit (0, row.getWidth(), width)); };
    copyButton->setBounds (take (third));
    take (gap);
    openButton->setBounds (take (third));
    take (gap);
    cancelButton->setBounds (row);
    retryButton->setBounds (copyButton->getBounds());

    auto below = DialogCard::contentArea (getLocalBounds());
    below.setTop (card.getMessageArea().getBottom());
    const auto cut = [&below] (int height) { return below.removeFromTop (juce::jlimit (0, below.getHeight(), height)); };
    cut (ui_core::theme::spacing()[8]);
    // Measured on fixed digits rather than on the code itself, so the status line below does not
    // move when the code arrives or goes.
    codeArea = cut ((int) std::ceil (ui_core::painting::glyphBounds (codeFont, "00000000").getHeight()));
    cut (ui_core::theme::spacing()[7]);
    statusArea = cut ((int) std::ceil (statusFont.getHeight()));
    const auto buttonHeight = juce::jmin (28, content.getHeight());
    // Centred on the code's area, which is blank while this button shows.
    startAgainButton->setBounds (codeArea.withSizeKeepingCentre (juce::jmin (160, codeArea.getWidth()), buttonHeight));
    layOutTexts();
}

void DeviceAuthDialog::layOutTexts()
{
    // An expired attempt shows "Start again" where its code was.
    codeLine.layOut (expired ? juce::String() : userCode.isNotEmpty() ? userCode : juce::String ("--------"), codeFont, codeArea.toFloat(),
                     juce::Justification::centred);
    statusLine.layOut (status, statusFont, statusArea.toFloat(), juce::Justification::centred);
}

void DeviceAuthDialog::paint (juce::Graphics& g)
{
    card.paint (g);
    const auto& palette = ui_core::theme::palette();
    g.setColour (palette[8]);
    codeLine.draw (g);
    g.setColour (palette[11]);
    statusLine.draw (g);
}

DeviceAuthOverlay::DeviceAuthOverlay (std::unique_ptr<DeviceAuthDialog> d) : dialog (std::move (d))
{
    setInterceptsMouseClicks (true, true);
    // Escape goes to the topmost card, not to whatever had the keys beneath it.
    setWantsKeyboardFocus (true);
    addAndMakeVisible (*dialog);
}

DeviceAuthOverlay::~DeviceAuthOverlay() = default;

void DeviceAuthOverlay::resized()
{
    centreDialogIn (*dialog, *this, DeviceAuthDialog::defaultWidth, DeviceAuthDialog::defaultHeight);
}

void DeviceAuthOverlay::mouseDown (const juce::MouseEvent&)
{
    // Only presses beside the card arrive here, as the dialog takes its own. The host's callback
    // may delete this overlay during the call, so nothing follows it.
    dialog->cancel();
}

bool DeviceAuthOverlay::keyPressed (const juce::KeyPress& key)
{
    // Other keys are reported as unused, so they go on to the parent components.
    if (! key.isKeyCode (juce::KeyPress::escapeKey))
        return false;
    dialog->cancel();
    return true;
}

} // namespace Gui
