#pragma once

#include "service/community/CommunityResults.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace Service
{
class HalvoAuthStore;
class HalvoCommunityClient;
} // namespace Service

namespace Gui
{

/** What the device sign-in dialog needs of the community account: the two requests (answered
    on the message thread) and keeping an approved session. */
class DeviceAuthService
{
public:
    virtual ~DeviceAuthService() = default;

    virtual void startDeviceAuth (const juce::String& clientName,
                                  std::function<void (const Service::DeviceAuthStartResult&)> onResult) = 0;
    virtual void pollDeviceAuth (const juce::String& deviceCode,
                                 std::function<void (const Service::DeviceAuthPollResult&)> onResult) = 0;
    /** Keeps the tokens of an approval: the refresh token in the account store first, then the
        session in the client. */
    virtual void keepApprovedSession (const Service::DeviceAuthPollResult& approval) = 0;
};

/** The sign-in requests of the editor's community client, with the processor's account store. */
class CommunityDeviceAuth final : public DeviceAuthService
{
public:
    CommunityDeviceAuth (Service::HalvoCommunityClient& client, Service::HalvoAuthStore& store);

    void startDeviceAuth (const juce::String& clientName,
                          std::function<void (const Service::DeviceAuthStartResult&)> onResult) override;
    void pollDeviceAuth (const juce::String& deviceCode,
                         std::function<void (const Service::DeviceAuthPollResult&)> onResult) override;
    void keepApprovedSession (const Service::DeviceAuthPollResult& approval) override;

private:
    Service::HalvoCommunityClient& client;
    Service::HalvoAuthStore& store;
};

/** Runs one poll after a delay; a new schedule replaces the one pending. Message thread. */
class PollScheduler
{
public:
    virtual ~PollScheduler() = default;

    virtual void scheduleOnce (int delayMs, std::function<void()> tick) = 0;
    virtual void cancel() = 0;
    virtual juce::uint32 nowMs() const = 0;
};

/** The scheduler of the running plug-in: a one-shot juce::Timer and the millisecond counter. */
class TimerPollScheduler final : public PollScheduler, private juce::Timer
{
public:
    ~TimerPollScheduler() override;

    void scheduleOnce (int delayMs, std::function<void()> tick) override;
    void cancel() override;
    juce::uint32 nowMs() const override;

private:
    void timerCallback() override;

    std::function<void()> pending;
};

} // namespace Gui
