/*
 * Asks the version endpoint for the latest release and turns what came back into the texts of the
 * update dialog. fetchUpdateAnswer reduces an exchange to a status and a body,
 * interpretUpdateAnswer picks out error statuses, and interpretUpdateReply parses the rest and
 * compares versions through isNewerVersion. Nothing is kept between calls, and failures come back
 * as ordinary outcomes with a message.
 */
#include "service/update/UpdateReply.h"

#include "service/BoundedJson.h"
#include "service/community/ServiceAddress.h"

#include <limits>

namespace Service
{

namespace
{
    juce::StringArray splitAtDots (const juce::String& text)
    {
        // Every dot splits, so two dots in a row give an empty part (which counts 0).
        juce::StringArray parts;
        int start = 0;
        for (int dot = text.indexOfChar ('.'); dot >= 0; dot = text.indexOfChar (start, '.'))
        {
            parts.add (text.substring (start, dot));
            start = dot + 1;
        }
        parts.add (text.substring (start));
        return parts;
    }

    // Leading white space and a sign, then digits up to the first other character; saturates
    // instead of overflowing, so a server cannot wrap a huge part round to a small one.
    long long leadingInteger (const juce::String& part)
    {
        auto p = part.getCharPointer();
        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = (*p++ == '-');

        // Stopping a little below a tenth of the maximum leaves room for one more step of times
        // ten plus a digit. Once value reaches the limit, further digits are passed over without
        // changing it.
        constexpr long long limit = std::numeric_limits<long long>::max() / 10 - 10;
        long long value = 0;
        for (; juce::CharacterFunctions::isDigit (*p); ++p)
            if (value < limit)
                value = value * 10 + (*p - '0');

        return negative ? -value : value;
    }

    juce::String scalarText (const juce::var& value)
    {
        // A version sent as the number 2 is taken as "2"; a boolean, object, array or missing
        // property gives empty text, which reads as absent.
        if (value.isString() || value.isInt() || value.isInt64() || value.isDouble())
            return value.toString();
        return {};
    }

    UpdateOutcome checkTitled (const juce::String& message)
    {
        return { "Update Check", message, {}, {} };
    }
}

bool isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto a = splitAtDots (candidate);
    const auto b = splitAtDots (current);

    // The leftmost difference decides: 1.10.0 is newer than 1.9.3 because 10 > 9 as numbers, while
    // 1.2 and 1.2.0 tie and give false.
    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
    {
        const auto x = i < a.size() ? leadingInteger (a[i]) : 0;
        const auto y = i < b.size() ? leadingInteger (b[i]) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

UpdateOutcome checkingForUpdates()
{
    return checkTitled ("Checking for updates...");
}

UpdateOutcome interpretUpdateReply (const juce::String& replyBody, const juce::String& buildVersion)
{
    if (replyBody.isEmpty())
        return checkTitled ("Unable to check for updates.\nPlease check your internet connection.");

    const auto parsed = BoundedJson::parse (replyBody);
    // reply points into parsed, so parsed has to outlive its uses below. Text that fails to parse
    // or is not a JSON object leaves it null and ends at the empty-version check.
    const auto* reply = parsed.has_value() ? parsed->getDynamicObject() : nullptr;
    const auto latest = reply != nullptr ? scalarText (reply->getProperty ("version")) : juce::String();

    if (latest.isEmpty())
        return checkTitled ("Unable to parse update information from server.");

    UpdateOutcome outcome;
    outcome.downloadUrl = scalarText (reply->getProperty ("downloadWindows"));

    juce::StringArray changes;
    if (const auto* list = reply->getProperty ("changes").getArray())
        for (const auto& line : *list)
            changes.add (line.toString());

    // Tested before comparing: the first part of "dev-1.2" starts with no digit and counts 0,
    // which would make release 1.1.0 look like an update.
    if (buildVersion.startsWith ("dev-"))
    {
        outcome.title = "Development Build";
        outcome.message = "You are running a development build.\n\nLatest release: v" + latest;
        outcome.changes = changes;
    }
    else if (isNewerVersion (latest, buildVersion))
    {
        outcome.title = "Update Available";
        outcome.message = "A new version is available: v" + latest + "\nYou have: v" + buildVersion;
        outcome.changes = changes;
    }
    else
    {
        outcome.title = "You're Up to Date";
        outcome.message = "You are running the latest version. (v" + buildVersion + ")";
    }
    return outcome;
}

UpdateAnswer fetchUpdateAnswer (HttpTransport& transport, const juce::String& serviceBaseUrl, int timeoutMs)
{
    HttpRequest request;
    // The path begins with a slash, so slashes ending the base are cut to avoid doubling it.
    request.url = serviceBaseUrl.trimCharactersAtEnd ("/") + updateVersionPath;
    request.timeoutMs = timeoutMs;

    const auto response = transport.send (request);
    // An error wins over a status: an exchange that reports both 200 and an error still comes back
    // as status 0 with no body.
    if (response.error.isNotEmpty() || response.status <= 0)
        return {};
    if (response.status < 200 || response.status > 299)
        return { response.status, {} };
    return { response.status, response.body };
}

juce::String fetchUpdateReply (HttpTransport& transport, const juce::String& serviceBaseUrl, int timeoutMs)
{
    return fetchUpdateAnswer (transport, serviceBaseUrl, timeoutMs).body;
}

UpdateOutcome interpretUpdateAnswer (const UpdateAnswer& answer, const juce::String& buildVersion)
{
    // A server that answered is reachable: blaming the user's connection would send them the
    // wrong way.
    if (answer.status > 0 && (answer.status < 200 || answer.status > 299))
        return checkTitled ("Unable to check for updates.\nThe update service answered with an error (HTTP "
                            + juce::String (answer.status) + ").");

    // Status 0 also gets here, and its empty body leads to the message about the connection.
    return interpretUpdateReply (answer.body, buildVersion);
}

bool isTrustedDownloadAddress (const juce::String& url, const juce::String& serviceBaseUrl)
{
    const auto serviceHost = ServiceAddress::hostOf (serviceBaseUrl);
    // An empty service host refuses every address, as it could otherwise match one that has no
    // host either. The download has to be https even when the base address uses another scheme.
    return serviceHost.isNotEmpty()
        && url.startsWithIgnoreCase ("https://")
        && ServiceAddress::isWebAddress (url)
        && ServiceAddress::hostOf (url) == serviceHost;
}

} // namespace Service
