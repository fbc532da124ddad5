#pragma once

#include "service/community/CappedBodyReader.h"
#include "service/community/HttpTransport.h"
#include "service/community/WebStreamCanceller.h"

namespace Service
{

/**
    The shipped transport: one exchange over juce::URL and juce::WebInputStream.

    Beyond a plain exchange it refuses to send a bearer token anywhere but https or loopback
    http, never follows a redirect with a token, refuses reply bodies above a fixed size rather
    than cutting them, reports a body cut short as a failed exchange, and can be cancelled from
    another thread while a request hangs.
*/
class JuceHttpTransport : public HttpTransport
{
public:
    explicit JuceHttpTransport (size_t maxReplyBytes = maxCommunityReplyBytes);

    HttpResponse send (const HttpRequest& request) override;
    void cancelAll() override;

    /** The extra header text a request sends: the JSON content type for POST, then the token. */
    static juce::String headersFor (const HttpRequest& request);

private:
    const size_t maxReplyBytes;
    WebStreamCanceller canceller;
};

} // namespace Service
