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

int errorKindFor (const HttpResponse& response) noexcept
{
    if (response.error.isNotEmpty())
        return response.status == 0 ? communityErrorNetwork : communityErrorOther;

    return errorKindForStatus (response.status);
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
