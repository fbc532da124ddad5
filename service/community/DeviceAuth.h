#pragma once

#include "service/community/CommunityResults.h"
#include "service/community/HttpTransport.h"

namespace Service
{

/** The device label the service shows the user: first label, " · ", second label, cut to 120
    characters; without a second label just the first. */
juce::String makeDeviceClientName (const juce::String& firstLabel, const juce::String& secondLabel);

/** Requests and reading of the device-code sign-in. */
struct DeviceAuth
{
    static constexpr int maxClientNameLength = 120;

    static HttpRequest startRequest (const juce::String& baseUrl, const juce::String& clientName,
                                     const juce::String& installationId, int timeoutMs);
    static HttpRequest pollRequest (const juce::String& baseUrl, const juce::String& deviceCode, int timeoutMs);

    static DeviceAuthStartResult readStart (const HttpResponse& response);
    static DeviceAuthPollResult readPoll (const HttpResponse& response);
};

} // namespace Service
