#include "service/community/ServiceAddress.h"

namespace Service
{

namespace
{
    juce::String schemeOf (const juce::String& url)
    {
        const auto colon = url.indexOf ("://");
        return colon > 0 ? url.substring (0, colon).toLowerCase() : juce::String();
    }

    bool isIPv4Loopback (const juce::String& host)
    {
        juce::StringArray parts;
        parts.addTokens (host, ".", {});

        if (parts.size() != 4 || parts[0] != "127")
            return false;

        for (const auto& part : parts)
            if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
                return false;

        return true;
    }
}

juce::String ServiceAddress::hostOf (const juce::String& url)
{
    const auto start = url.indexOf ("://");

    if (start <= 0)
        return {};

    // Authority ends at the first of / ? # (a backslash counts too: some stacks treat it as /).
    auto authority = url.substring (start + 3);
    const auto end = authority.indexOfAnyOf ("/?#\\");

    if (end >= 0)
        authority = authority.substring (0, end);

    authority = authority.fromLastOccurrenceOf ("@", false, false);

    if (authority.startsWithChar ('['))
        return authority.substring (1).upToFirstOccurrenceOf ("]", false, false).toLowerCase();

    return authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
}

bool ServiceAddress::isWebAddress (const juce::String& url)
{
    const auto scheme = schemeOf (url);
    return (scheme == "http" || scheme == "https") && hostOf (url).isNotEmpty();
}

bool ServiceAddress::isLoopbackHost (const juce::String& host)
{
    const auto h = host.toLowerCase();
    return h == "localhost" || h == "::1" || isIPv4Loopback (h);
}

bool ServiceAddress::mayCarryCredentials (const juce::String& url)
{
    if (! isWebAddress (url))
        return false;

    const auto scheme = schemeOf (url);
    return scheme == "https" || (scheme == "http" && isLoopbackHost (hostOf (url)));
}

} // namespace Service
