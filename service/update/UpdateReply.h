#pragma once

#include "service/community/HttpTransport.h"

#include <juce_core/juce_core.h>

namespace Service
{

/** The version of this build as the update check compares it. */
inline constexpr const char* updateCheckBuildVersion = "1.1.0";

/** Where the maker's update service answers with the latest release. */
inline constexpr const char* updateVersionPath = "/api/plugins/pellucite-distortion/version";

/** True when `candidate` is a later release than `current`: dot-separated integers compared
    from the left, a missing part counting 0 and a part read up to its first non-digit. */
bool isNewerVersion (const juce::String& candidate, const juce::String& current);

/** What the update dialog shows for one state of a check. */
struct UpdateOutcome
{
    juce::String title;
    juce::String message;
    juce::StringArray changes;
    juce::String downloadUrl;  // empty: no Download button

    bool operator== (const UpdateOutcome&) const = default;
};

/** The dialog's texts while the request runs. */
UpdateOutcome checkingForUpdates();

/** The result for a reply body (empty when the request failed) and this build's version. */
UpdateOutcome interpretUpdateReply (const juce::String& replyBody, const juce::String& buildVersion);

/** What one request of the version endpoint brought back. */
struct UpdateAnswer
{
    int status = 0;     // 0: no usable exchange (offline, refused, cut short, cancelled)
    juce::String body;  // only for a 2xx status
};

/** One GET of the version endpoint under `serviceBaseUrl`, bounded by `timeoutMs` in total. */
UpdateAnswer fetchUpdateAnswer (HttpTransport& transport, const juce::String& serviceBaseUrl, int timeoutMs);

/** The body of a 2xx reply, else empty: an error status never counts as a reply to read. */
juce::String fetchUpdateReply (HttpTransport& transport, const juce::String& serviceBaseUrl, int timeoutMs);

/** The result for a whole answer: no exchange tells the user to check the connection, an error
    status says that the service answered with that error, a 2xx body is read as a reply. */
UpdateOutcome interpretUpdateAnswer (const UpdateAnswer& answer, const juce::String& buildVersion);

/** The download address comes from the server: only an https address on the update service's
    own host may be handed to the system's browser. */
bool isTrustedDownloadAddress (const juce::String& url, const juce::String& serviceBaseUrl);

} // namespace Service
