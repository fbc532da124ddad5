#pragma once

#include "gui/AccountDialogs.h"
#include "gui/DeviceAuthService.h"

#include <memory>

// A sign-in whose requests never leave the test and whose polls never fire: its card stays up,
// waiting, for as long as a test needs it on screen.
namespace silent_sign_in
{

struct DeviceAuth final : Gui::DeviceAuthService
{
    void startDeviceAuth (const juce::String&, std::function<void (const Service::DeviceAuthStartResult&)>) override {}
    void pollDeviceAuth (const juce::String&, std::function<void (const Service::DeviceAuthPollResult&)>) override {}
    void keepApprovedSession (const Service::DeviceAuthPollResult&) override {}
};

struct Scheduler final : Gui::PollScheduler
{
    void scheduleOnce (int, std::function<void()>) override {}
    void cancel() override {}
    juce::uint32 nowMs() const override { return 0; }
};

inline void install (Gui::AccountDialogs& dialogs)
{
    dialogs.makeDeviceAuthService = [] { return std::make_unique<DeviceAuth>(); };
    dialogs.makePollScheduler = [] { return std::make_unique<Scheduler>(); };
}

} // namespace silent_sign_in
