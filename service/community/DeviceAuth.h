#pragma once

#include "service/community/CommunityResults.h"
#include "service/community/HttpTransport.h"

#include <optional>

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

    /** Whether a failed poll means the code can no longer be approved: the service does not
        know it or calls it gone (400, 404, 410), or its answer could not be read (a reply that
        arrived damaged or made no sense), which may have spent an approval. Then the text to
        show: the service's own message when it gave one, else empty. None for failures worth
        polling again (no connection, a slow or failing service). */
    static std::optional<juce::String> endingMessage (const DeviceAuthPollResult& result);
};

} // namespace Service
