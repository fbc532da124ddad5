/*
 * Carries one JSON request to the service over a web stream and turns the outcome into an
 * HttpResponse. Address checks come before a stream exists; the stream is then tied to the
 * canceller and a deadline before it connects, and its body is read under a size cap. Failures
 * leave as error text in the response, while an HTTP error status with a whole body counts as an
 * answer.
 */
#include "service/community/JuceHttpTransport.h"

#include "service/community/CommunityErrors.h"
#include "service/community/RequestDeadline.h"
#include "service/community/ServiceAddress.h"

namespace Service
{

namespace
{
    constexpr int redirectsForAnonymousRequests = 5;

    // Status stays 0 unless the caller knows a real one, as it does for an oversized reply.
    HttpResponse failed (const juce::String& error, int status = 0)
    {
        HttpResponse response;
        response.status = status;
        response.error = error;
        return response;
    }
}

JuceHttpTransport::JuceHttpTransport (size_t maxReplyBytesToAccept)
    : maxReplyBytes (maxReplyBytesToAccept)
{
}

void JuceHttpTransport::cancelAll()
{
    canceller.cancelAll();
}

juce::String JuceHttpTransport::headersFor (const HttpRequest& request)
{
    juce::String headers;

    if (request.isPost)
        headers << "Content-Type: application/json";

    // The line break goes only between two headers: a GET with a token sends the Authorization
    // line alone, a POST with one sends two lines.
    if (request.bearerToken.isNotEmpty())
    {
        if (headers.isNotEmpty())
            headers << "\r\n";

        headers << "Authorization: Bearer " << request.bearerToken;
    }

    return headers;
}

HttpResponse JuceHttpTransport::send (const HttpRequest& request)
{
    if (! ServiceAddress::isWebAddress (request.url))
        return failed (CommunityErrorText::unsupportedAddress);

    if (request.bearerToken.isNotEmpty() && ! ServiceAddress::mayCarryCredentials (request.url))
        return failed (CommunityErrorText::insecureAddress);

    auto url = juce::URL::createWithoutParsing (request.url);

    if (request.isPost && request.body.isNotEmpty())  // an empty body still goes out as a POST
        url = url.withPOSTData (juce::MemoryBlock (request.body.toRawUTF8(), request.body.getNumBytesAsUTF8()));

    // A redirect could lead to another host, so a token in the request overrules followRedirects.
    const bool mayFollowRedirects = request.followRedirects && request.bearerToken.isEmpty();

    juce::WebInputStream stream (url, request.isPost);
    stream.withConnectionTimeout (request.timeoutMs)
          .withNumRedirectsToFollow (mayFollowRedirects ? redirectsForAnonymousRequests : 0);

    if (const auto headers = headersFor (request); headers.isNotEmpty())
        stream.withExtraHeaders (headers);

    // Declared after the stream, so both are destroyed before it: first the deadline joins its
    // watcher, then the attachment ends. Swapping the order could let another thread cancel a dead
    // stream.
    const WebStreamCanceller::ScopedAttachment attachment (canceller, stream);
    const RequestDeadline deadline (stream, request.timeoutMs);

    if (! attachment.active())
        return failed (CommunityErrorText::network);

    if (! stream.connect (nullptr) || stream.getStatusCode() <= 0 || stream.isError())
        return failed (exchangeFailureText (stream, deadline));

    const auto status = stream.getStatusCode();
    const auto body = readCappedBody (stream, maxReplyBytes);

    switch (body.outcome)
    {
        case CappedBody::Outcome::tooLarge:  return failed (CommunityErrorText::tooLarge, status);
        case CappedBody::Outcome::broken:    return failed (exchangeFailureText (stream, deadline));
        case CappedBody::Outcome::complete:  break;
    }

    HttpResponse response;
    response.status = status;
    response.body = juce::String::fromUTF8 (static_cast<const char*> (body.data.getData()), (int) body.data.getSize());
    return response;
}

} // namespace Service
