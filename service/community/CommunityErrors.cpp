#include "service/community/CommunityErrors.h"

#include "service/community/CommunityJson.h"

namespace Service
{

int errorKindForStatus (int status) noexcept
{
    if (status >= 500) return communityErrorServer;
    if (status >= 400) return communityErrorClient;
    return communityErrorOther;
}

int errorKindForExchangeError (const juce::String& error) noexcept
{
    if (error == CommunityErrorText::timedOut)
        return communityErrorTimedOut;

    if (error == CommunityErrorText::damaged)
        return communityErrorDamaged;

    return communityErrorNetwork;
}

int errorKindFor (const HttpResponse& response) noexcept
{
    if (response.error.isNotEmpty())
    {
        if (const auto kind = errorKindForExchangeError (response.error); kind != communityErrorNetwork)
            return kind;

        return response.status == 0 ? communityErrorNetwork : communityErrorOther;
    }

    return errorKindForStatus (response.status);
}

juce::String describeFailure (int errorKind, int httpStatus, const juce::String& error)
{
    // The words an authorised request ends with after 401, for the caller to act on.
    if ((httpStatus == 401 || httpStatus == 0)
        && (error == CommunityErrorText::rateLimited || error == CommunityErrorText::sessionExpired))
        return error;

    switch (errorKind)
    {
        case communityErrorNetwork:   return "No internet connection";
        case communityErrorTimedOut:  return "The service took too long to answer";
        case communityErrorDamaged:   return "The reply was damaged or cut off";
        default:                      break;
    }

    if (error == CommunityErrorText::malformed)
        return "The reply was damaged or cut off";

    const auto status = " (" + httpStatusText (httpStatus) + ")";

    if (httpStatus == 429 || httpStatus == 503)
        return "The service is busy, please try again later" + status;

    if (httpStatus >= 500)
        return "The service had a problem on its side" + status;

    if (httpStatus >= 400)
    {
        // The service's own sentence, when it sent one beyond its status; a code word such as
        // "invalid_title" is the service's, not something to show a user.
        if (isSentence (error))
            return "The service refused the request: " + error + status;

        return "The service refused the request" + status;
    }

    // Any other failing status (a redirect, say): whatever word came with it is the service's
    // own. After a success status the text is the product's, about what the reply held.
    if (httpStatus > 0 && ! isSuccessStatus (httpStatus))
        return "The service answered with an error" + status;

    return error;
}

bool isSentence (const juce::String& text)
{
    return text.trim().containsChar (' ') && text != httpStatusText (text.getTrailingIntValue());
}

juce::String describeExchangeFailure (int httpStatus, const juce::String& error)
{
    // Without a status only the transport's failures are known by their words; anything else
    // is a local text of the product's own.
    if (httpStatus == 0)
    {
        const bool transportFailure = error == CommunityErrorText::network || error == CommunityErrorText::timedOut
                                      || error == CommunityErrorText::damaged;
        return transportFailure ? describeFailure (errorKindForExchangeError (error), 0, error) : error;
    }

    // A success status with an error: the reply was unusable, and the text says how.
    if (isSuccessStatus (httpStatus))
        return error;

    return describeFailure (errorKindForStatus (httpStatus), httpStatus, error);
}

juce::String httpStatusText (int status)
{
    return "HTTP " + juce::String (status);
}

juce::String errorTextFromReply (const juce::String& body, int status, std::initializer_list<const char*> keys)
{
    const auto json = CommunityJson::parse (body);

    if (json.isObject())
        for (const auto* key : keys)
            if (auto text = CommunityJson::text (json, key); text.isNotEmpty())
                return text;

    return httpStatusText (status);
}

} // namespace Service
