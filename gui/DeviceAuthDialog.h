#pragma once

#include "gui/DeviceAuthService.h"
#include "gui/DialogCard.h"
#include "ui_core/CachedTextLine.h"
#include "ui_core/TextButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Gui
{

/**
    The device-code sign-in: asks the service for a code, shows it, and polls until the user has
    approved it in a browser, the code has expired, or the user cancels.

    At most one poll is on its way at a time: the next one is scheduled when the previous answer
    has arrived (every pollIntervalSeconds, longer after failed polls), and none is sent after the
    code's lifetime. Once finished, the dialog ignores every answer that still arrives, so a
    cancelled sign-in never stores a token. onFinished runs at most once.

    A code that can no longer be approved (its lifetime is over, the service calls it expired or
    does not know it, or an approval reply could not be read, which spends the approval) ends
    the attempt: polling stops, the code goes, Copy and Open are disabled and "Start again"
    asks for a new code. A poll that failed on the way (no connection, a slow or failing
    service) is tried again later.
*/
class DeviceAuthDialog : public juce::Component
{
public:
    static constexpr int defaultWidth = 420;
    static constexpr int defaultHeight = 280;
    static constexpr int defaultIntervalSeconds = 5;
    static constexpr int minimumIntervalSeconds = 2;
    static constexpr int longestBackOffSeconds = 60;
    /** Used when the service names no lifetime for its code, or one beyond longestLifetimeSeconds. */
    static constexpr int fallbackLifetimeSeconds = 900;
    /** No code lives longer than a day: a larger lifetime (or interval) is a broken reply. */
    static constexpr int longestLifetimeSeconds = 24 * 60 * 60;

    inline static const juce::String title { "Connect this plugin to your account" };
    inline static const juce::String instruction { "Open the verification URL in your browser, sign in, and enter the code below." };
    inline static const juce::String expiredMessage { "Sign-in expired. Please start again." };

    DeviceAuthDialog (std::unique_ptr<DeviceAuthService> service, juce::String deviceName,
                      std::unique_ptr<PollScheduler> scheduler = std::make_unique<TimerPollScheduler>());
    ~DeviceAuthDialog() override;

    std::function<void (bool approved)> onFinished;
    /** Opens an address in the browser; only openable addresses reach it. */
    std::function<bool (const juce::String&)> browserOpener = openInBrowserDefault;

    void start();
    void cancel();
    void openVerificationUrl();
    void handleStartResult (const Service::DeviceAuthStartResult& result);
    void handlePollResult (const Service::DeviceAuthPollResult& result);

    const juce::String& getStatus() const noexcept { return status; }
    const juce::String& getUserCode() const noexcept { return userCode; }
    const juce::String& getDeviceName() const noexcept { return deviceName; }
    int getPollIntervalSeconds() const noexcept { return pollIntervalSeconds; }
    bool isFinished() const noexcept { return finished; }
    bool isPollInFlight() const noexcept { return pollInFlight; }
    /** True while the attempt has ended without approval and waits for "Start again" or Cancel. */
    bool isExpired() const noexcept { return expired; }
    /** The address "Open browser" opens: the verification URL, "?code=" and the escaped code. */
    juce::String browserAddress() const;

    juce::Rectangle<int> getCodeArea() const noexcept { return codeArea; }
    juce::Rectangle<int> getStatusArea() const noexcept { return statusArea; }
    const juce::Font& getCodeFont() const noexcept { return codeFont; }

    std::unique_ptr<ui_core::TextButton> copyButton;
    std::unique_ptr<ui_core::TextButton> openButton;
    std::unique_ptr<ui_core::TextButton> cancelButton;
    /** In Copy code's place while the code could not be requested: asks again. */
    std::unique_ptr<ui_core::TextButton> retryButton;
    /** Shown in the code's place once the attempt has expired: asks for a new code. */
    std::unique_ptr<ui_core::TextButton> startAgainButton;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    static bool openInBrowserDefault (const juce::String& address);

    void poll();
    void scheduleNextPoll (int delaySeconds);
    void finish (bool approved);
    /** Ends the attempt with the message, keeping the dialog open for "Start again". */
    void expire (const juce::String& message);
    void startAgain();
    void setStatus (const juce::String& newStatus);
    void layOutTexts();
    void showRetry (bool shouldShow);

    std::unique_ptr<DeviceAuthService> service;
    std::unique_ptr<PollScheduler> scheduler;
    juce::String deviceName;
    Service::DeviceAuthStartResult startResult;
    juce::String userCode;
    int pollIntervalSeconds = defaultIntervalSeconds;
    juce::String status { "Requesting code..." };
    bool finished = false;
    bool pollInFlight = false;
    bool expired = false;
    int failedPollsInARow = 0;
    juce::uint32 deadlineMs = 0;

    DialogCard card;
    juce::Font codeFont, statusFont;
    juce::Rectangle<int> codeArea, statusArea;
    ui_core::CachedTextLine codeLine, statusLine;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DeviceAuthDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceAuthDialog)
};

/** Covers the editor while the sign-in runs; a press beside the dialog, or Escape (it takes the
    keyboard focus while shown), cancels it. */
class DeviceAuthOverlay final : public juce::Component
{
public:
    explicit DeviceAuthOverlay (std::unique_ptr<DeviceAuthDialog> dialog);
    ~DeviceAuthOverlay() override;

    DeviceAuthDialog& getDialog() noexcept { return *dialog; }

    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    std::unique_ptr<DeviceAuthDialog> dialog;
};

/** "Pellucite Vivuzedude · <this computer's name>", at most 120 characters. */
juce::String deviceClientName();

} // namespace Gui
