/*
 * Builds the two requests of the device-code sign-in and turns their replies into results; it
 * sends nothing and keeps no state between calls. The client sends what startRequest builds and
 * hands the reply to readStart, whose deviceCode is what pollRequest needs. Both readers judge a
 * reply in the same order: transport error, HTTP status, then body, with the HTTP status recorded
 * in every case. endingMessage works on what readPoll left behind, so the error texts chosen there
 * also decide whether polling goes on.
 */
#include "service/community/DeviceAuth.h"

#include "service/community/CommunityErrors.h"
#include "service/community/CommunityJson.h"

namespace Service
{

// The cut is made after joining, so the end of the second label goes first: labels of 100 and 30
// characters join to 133, and the last 13 are dropped.
juce::String makeDeviceClientName (const juce::String& firstLabel, const juce::String& secondLabel)
{
    auto name = firstLabel;

    // The dot goes through CharPointer_UTF8 because juce::String expects plain ASCII from a bare
    // char literal.
    if (secondLabel.isNotEmpty())
        name << " " << juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) << " " << secondLabel;

    return name.length() > DeviceAuth::maxClientNameLength ? name.substring (0, DeviceAuth::maxClientNameLength)
                                                           : name;
}

HttpRequest DeviceAuth::startRequest (const juce::String& baseUrl, const juce::String& clientName,
                                      const juce::String& installationId, int timeoutMs)
{
    HttpRequest request;
    request.url = baseUrl + "/api/auth/device";
    request.isPost = true;
    request.timeoutMs = timeoutMs;
    // Without an installation id the key is left out altogether, not sent as an empty string.
    request.body = installationId.isNotEmpty()
                       ? CommunityJson::objectBody ({ { "clientName", clientName }, { "installationId", installationId } })
                       : CommunityJson::objectBody ({ { "clientName", clientName } });
    return request;
}

HttpRequest DeviceAuth::pollRequest (const juce::String& baseUrl, const juce::String& deviceCode, int timeoutMs)
{
    HttpRequest request;
    request.url = baseUrl + "/api/auth/device/poll";
    request.isPost = true;
    request.timeoutMs = timeoutMs;
    request.body = CommunityJson::objectBody ({ { "deviceCode", deviceCode } });
    return request;
}

DeviceAuthStartResult DeviceAuth::readStart (const HttpResponse& response)
{
    DeviceAuthStartResult result;
    result.httpStatus = response.status;

    if (response.error.isNotEmpty())
    {
        result.error = response.error;
        return result;
    }

    if (! isSuccessStatus (response.status))
    {
        result.error = errorTextFromReply (response.body, response.status, { "error" });
        return result;
    }

    // A 2xx that is no object leaves the codes empty; the caller treats that as a failure.
    if (const auto json = CommunityJson::parse (response.body); json.isObject())
    {
        result.deviceCode = CommunityJson::text (json, "deviceCode");
        result.userCode = CommunityJson::text (json, "userCode");
        result.verificationUrl = CommunityJson::text (json, "verificationUrl");
        result.expiresIn = CommunityJson::integer (json, "expiresIn");

        const auto interval = CommunityJson::integer (json, "intervalSeconds");
        // Keeps the wait between polls at two seconds or more: 0, 1 or a negative number becomes
        // 2, while 3 and above pass unchanged.
        result.intervalSeconds = interval < 3 ? 2 : interval;
    }

    return result;
}

DeviceAuthPollResult DeviceAuth::readPoll (const HttpResponse& response)
{
    DeviceAuthPollResult result;
    result.httpStatus = response.status;

    if (response.error.isNotEmpty())
    {
        result.error = response.error;
        return result;
    }

    if (! isSuccessStatus (response.status))
    {
        // Only words meant for people replace the status; an "error" code does not.
        const auto json = CommunityJson::parse (response.body);
        const auto message = CommunityJson::text (json, "message").trim();
        // endingMessage compares against this exact fallback text to tell that the service sent no
        // words of its own; change both together.
        result.error = message.isNotEmpty() ? message : httpStatusText (response.status);
        return result;
    }

    const auto json = CommunityJson::parse (response.body);

    // The recorded 2xx status stays in the result, which is how endingMessage recognises an
    // unreadable answer.
    if (json.getDynamicObject() == nullptr)
    {
        result.error = CommunityErrorText::malformed;
        return result;
    }

    const auto word = CommunityJson::text (json, "status");

    if (word == "pending")
    {
        result.status = deviceAuthPending;
    }
    else if (word == "approved")
    {
        const auto access = CommunityJson::text (json, "accessToken");
        const auto refresh = CommunityJson::text (json, "refreshToken");

        // An approval without its tokens would sign the user in to nothing.
        if (access.isEmpty() || refresh.isEmpty())
        {
            result.error = CommunityErrorText::malformed;
            return result;
        }

        // Set only once both tokens are known to be present, so an approved result carries both.
        result.status = deviceAuthApproved;
        result.accessToken = access;
        result.refreshToken = refresh;
        // A negative lifetime counts as 0.
        result.accessExpiresIn = juce::jmax (0, CommunityJson::integer (json, "accessExpiresIn"));
    }
    else if (word == "expired")
    {
        result.status = deviceAuthExpired;
    }
    else if (word == "denied")
    {
        result.status = deviceAuthDenied;
    }

    // An unknown word ends up here with neither status nor error set, so both keep their defaults.
    return result;
}

std::optional<juce::String> DeviceAuth::endingMessage (const DeviceAuthPollResult& result)
{
    if (result.status != deviceAuthError)
        return std::nullopt;

    const auto status = result.httpStatus;

    // A 410 with a message returns that message; a 410 without one holds just the status text and
    // returns an empty string, which still ends the polling.
    if (status == 400 || status == 404 || status == 410)
        return result.error != httpStatusText (status) ? result.error : juce::String();

    if (isSuccessStatus (status) || result.error == CommunityErrorText::damaged)
        return juce::String();

    // A 503, for example, lands here, and the same code may be polled again.
    return std::nullopt;
}

} // namespace Service
