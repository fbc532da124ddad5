/*
 * Forwards the sign-in requests to the community client, hands an approval's tokens to the account
 * store and that client, and times the polls. The timer holds one callback at a time: scheduling
 * replaces it, cancelling drops it, and firing takes it out before running it.
 */
#include "gui/DeviceAuthService.h"

#include "service/auth/HalvoAuthStore.h"
#include "service/community/HalvoCommunityClient.h"

namespace Gui
{

// Both are kept by reference and must outlive this object.
CommunityDeviceAuth::CommunityDeviceAuth (Service::HalvoCommunityClient& c, Service::HalvoAuthStore& s)
    : client (c), store (s)
{
}

void CommunityDeviceAuth::startDeviceAuth (const juce::String& clientName,
                                           std::function<void (const Service::DeviceAuthStartResult&)> onResult)
{
    client.startDeviceAuth (clientName, std::move (onResult));
}

void CommunityDeviceAuth::pollDeviceAuth (const juce::String& deviceCode,
                                          std::function<void (const Service::DeviceAuthPollResult&)> onResult)
{
    client.pollDeviceAuth (deviceCode, std::move (onResult));
}

void CommunityDeviceAuth::keepApprovedSession (const Service::DeviceAuthPollResult& approval)
{
    store.setRefreshToken (approval.refreshToken);
    // A new session: rotated tokens of this one reach the store until the next sign-out.
    client.onRefreshTokenChanged = store.makeRefreshTokenListener();
    // Comes last, so the listener is already in place when the client receives the tokens.
    client.setSession (approval.accessToken, approval.refreshToken, approval.accessExpiresIn);
}

TimerPollScheduler::~TimerPollScheduler()
{
    stopTimer();
}

void TimerPollScheduler::scheduleOnce (int delayMs, std::function<void()> tick)
{
    pending = std::move (tick);
    // A delay of zero or less becomes 1 ms, so the tick never runs inside this call.
    startTimer (juce::jmax (1, delayMs));
}

void TimerPollScheduler::cancel()
{
    stopTimer();
    pending = nullptr;
}

juce::uint32 TimerPollScheduler::nowMs() const
{
    return juce::Time::getMillisecondCounter();
}

void TimerPollScheduler::timerCallback()
{
    // A juce::Timer repeats until stopped. Stopping it after the tick would also end a timer the
    // tick had just started.
    stopTimer();
    // The tick may schedule the next one, so it runs from a copy.
    if (auto tick = std::exchange (pending, nullptr))
        tick();
}

} // namespace Gui
