/*
 * Takes web addresses apart with libcurl's URL parser and decides whether each may be used, and
 * whether credentials may go with it. The public functions that get a full address send it through
 * parse(), which refuses blanks, user info and schemes other than http and https, and hands back a
 * lower-case scheme and host. Nothing is shared between calls, and the parts mean something only
 * while valid is true. The loopback test works on a bare host, so it also serves callers that have
 * no full address.
 */
#include "service/community/ServiceAddress.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <cstring>
#include <memory>

namespace Service
{

namespace
{
    struct ParsedAddress
    {
        bool valid = false;
        juce::String scheme;   // lower case
        juce::String host;     // lower case, without brackets
    };

    struct UrlHandleDeleter { void operator() (CURLU* h) const noexcept { curl_url_cleanup (h); } };
    // Text from curl_url_get belongs to curl's allocator, so it has to go back through curl_free,
    // not delete or free.
    struct CurlTextDeleter  { void operator() (char* s) const noexcept { curl_free (s); } };

    /** One part of a parsed address; none when curl has no such part. */
    bool readPart (CURLU* handle, CURLUPart part, juce::String& text)
    {
        char* raw = nullptr;

        if (curl_url_get (handle, part, &raw, 0) != CURLUE_OK || raw == nullptr)
            return false;

        // Owned from here on, so the text is released on every way out once it has been copied
        // into the JUCE string.
        const std::unique_ptr<char, CurlTextDeleter> owned (raw);
        text = juce::String::fromUTF8 (raw);
        return true;
    }

    ParsedAddress parse (const juce::String& url)
    {
        ParsedAddress result;

        // Control characters and blanks never belong in an address; curl would refuse most of
        // them anyway, and a NUL would cut the text short before curl sees the rest.
        for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p <= 0x20 || *p == 0x7f)
                return result;

        const std::unique_ptr<CURLU, UrlHandleDeleter> handle (curl_url());

        // With flags 0 curl guesses no scheme, so an address that starts straight with a host name
        // fails here.
        if (handle == nullptr || curl_url_set (handle.get(), CURLUPART_URL, url.toRawUTF8(), 0) != CURLUE_OK)
            return result;

        // Only the presence of a user, password or options part counts; its text is thrown away.
        juce::String ignored;

        if (readPart (handle.get(), CURLUPART_USER, ignored)
            || readPart (handle.get(), CURLUPART_PASSWORD, ignored)
            || readPart (handle.get(), CURLUPART_OPTIONS, ignored))
            return result;

        if (! readPart (handle.get(), CURLUPART_SCHEME, result.scheme) || ! readPart (handle.get(), CURLUPART_HOST, result.host))
            return result;

        result.scheme = result.scheme.toLowerCase();
        result.host = result.host.toLowerCase();

        // curl reports an IPv6 host with its brackets: "[::1]" has length 5, so substring (1, 4)
        // leaves "::1".
        if (result.host.startsWithChar ('[') && result.host.endsWithChar (']'))
            result.host = result.host.substring (1, result.host.length() - 1);

        result.valid = result.host.isNotEmpty() && (result.scheme == "http" || result.scheme == "https");
        return result;
    }

    bool isIPv4Loopback (const juce::String& host)
    {
        // Empty tokens are kept, so "127..0.1" gives four parts and is refused for the empty one,
        // while "127.1" gives two and fails the count.
        juce::StringArray parts;
        parts.addTokens (host, ".", {});

        if (parts.size() != 4 || parts[0] != "127")
            return false;

        for (const auto& part : parts)
            if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
                return false;

        return true;
    }

    bool isIPv6Loopback (const juce::String& host)
    {
        in6_addr address {};
        return inet_pton (AF_INET6, host.toRawUTF8(), &address) == 1
            && std::memcmp (&address, &in6addr_loopback, sizeof (address)) == 0;
    }
}

juce::String ServiceAddress::hostOf (const juce::String& url)
{
    const auto parsed = parse (url);
    return parsed.valid ? parsed.host : juce::String();
}

bool ServiceAddress::isWebAddress (const juce::String& url)
{
    return parse (url).valid;
}

bool ServiceAddress::isLoopbackHost (const juce::String& host)
{
    auto h = host.toLowerCase();

    if (h.startsWithChar ('[') && h.endsWithChar (']'))
        h = h.substring (1, h.length() - 1);

    return h == "localhost" || isIPv4Loopback (h) || isIPv6Loopback (h);
}

bool ServiceAddress::mayCarryCredentials (const juce::String& url)
{
    const auto parsed = parse (url);

    if (! parsed.valid)
        return false;

    // Any https host passes; with http, the only other scheme parse() lets through, the host
    // decides, so port 8080 on localhost passes and a remote name doesn't.
    return parsed.scheme == "https" || isLoopbackHost (parsed.host);
}

} // namespace Service
