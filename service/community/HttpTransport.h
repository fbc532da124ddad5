#pragma once

#include <juce_core/juce_core.h>

namespace Service
{

/** One JSON exchange with the community service, built on the client's worker thread. */
struct HttpRequest
{
    juce::String url;          // absolute: base address + path + query
    bool isPost = false;       // POST with body, else GET
    juce::String bearerToken;  // empty: no Authorization header
    juce::String body;         // JSON text, sent only with POST
    int timeoutMs = 10000;
    // Only requests that carry no credential may follow a redirect; the transport refuses to
    // follow one for a request with a bearer token whatever this says.
    bool followRedirects = false;
};

struct HttpResponse
{
    int status = 0;            // 0 when no usable exchange took place
    juce::String body;         // UTF-8 reply body
    juce::String error;        // empty unless the exchange itself failed (an HTTP error status is no error here)
};

/** The seam through which the community client sends its JSON requests. */
class HttpTransport
{
public:
    virtual ~HttpTransport() = default;

    /** One blocking exchange. Never throws: failures come back in the response. */
    virtual HttpResponse send (const HttpRequest& request) = 0;

    /** Called from another thread when the owner shuts down: ends an exchange in progress as
        soon as possible and makes every later send fail at once. */
    virtual void cancelAll() {}
};

} // namespace Service
