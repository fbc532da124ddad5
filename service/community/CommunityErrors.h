#pragma once

#include "service/community/HttpTransport.h"

namespace Service
{

/** The errorKind carried by list, upload, download and fetch results. */
enum CommunityErrorKind : int
{
    communityErrorNone = 0,
    communityErrorNetwork = 1,      // no usable exchange with the service
    communityErrorClient = 2,       // the service answered 400..499
    communityErrorServer = 3,       // the service answered 500 or higher
    communityErrorOther = 4,        // any other status, an unusable reply, or a local failure
    communityErrorTimedOut = 5,     // the service did not answer within the request's time
    communityErrorDamaged = 6       // the service's reply was damaged or cut off
};

/** Fixed error texts of the community client. */
namespace CommunityErrorText
{
    inline const char* const network = "Network error";
    inline const char* const timedOut = "Timed out";
    inline const char* const damaged = "Damaged reply";
    inline const char* const malformed = "Malformed response";
    inline const char* const tooLarge = "Response too large";
    inline const char* const notSignedIn = "Not signed in";
    inline const char* const fileNotFound = "File not found";
    inline const char* const fileTooLarge = "File too large";
    inline const char* const fileUnreadable = "Could not read file";
    inline const char* const writeFailed = "Could not write file to disk";
    inline const char* const createFolderFailed = "Could not create target directory: ";
    inline const char* const emptyDownload = "Empty download";
    inline const char* const notAPresetFile = "Downloaded file is not a preset";
    inline const char* const rateLimited = "rate_limited";
    inline const char* const sessionExpired = "session_expired";
    inline const char* const insecureAddress = "Refusing to send credentials to an address that is neither https nor loopback";
    inline const char* const unsupportedAddress = "Unsupported service address";
    inline const char* const listingStalled = "Listing did not advance";
    inline const char* const listingTooLong = "Listing has too many pages";
    inline const char* const listingKeptChanging = "Listing kept changing while it was read";
}

inline bool isSuccessStatus (int status) noexcept   { return status >= 200 && status <= 299; }

/** Kind of an HTTP status that is not a success. */
int errorKindForStatus (int status) noexcept;

/** Kind of a reply that did not succeed: a time-out or a damaged reply by its error text, any
    other failed exchange without status a network failure, one with a status (a reply too
    large to accept) an unusable reply. */
int errorKindFor (const HttpResponse& response) noexcept;

/** The kind of a failed exchange's error text: time-out, damaged reply, else no connection. */
int errorKindForExchangeError (const juce::String& error) noexcept;

/**
    What a failed community request tells the user, by what happened: the service could not be
    reached ("No internet connection", and only then), took too long, answered with an error (a
    short phrase per kind of status, with the status), sent a damaged or cut-off reply, or a
    local step failed (its own text). The session words of an authorised request ("rate_limited",
    "session_expired") pass unchanged for the caller to act on.
*/
juce::String describeFailure (int errorKind, int httpStatus, const juce::String& error);

/** The same for a result that carries no error kind (the device sign-in's): the kind is taken
    from the status, or, without one, from the transport's failure words. */
juce::String describeExchangeFailure (int httpStatus, const juce::String& error);

/** True when a service's error text is a sentence for people (it has a blank), not a code word. */
bool isSentence (const juce::String& text);

/** "HTTP " followed by the status. */
juce::String httpStatusText (int status);

/** Error text of a non-2xx reply: the first non-empty of the given keys of the JSON object body,
    else "HTTP <status>". */
juce::String errorTextFromReply (const juce::String& body, int status, std::initializer_list<const char*> keys);

} // namespace Service
