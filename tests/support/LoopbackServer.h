#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace community_test
{

/**
    The loopback stand-in for the community service (community_test_server.py), run as a child
    process on 127.0.0.1 with an ephemeral port. Everything the tests send goes there.
*/
class LoopbackServer
{
public:
    LoopbackServer();
    ~LoopbackServer();

    bool isRunning() const noexcept   { return port > 0; }
    int getPort() const noexcept      { return port; }
    juce::String baseUrl() const      { return "http://127.0.0.1:" + juce::String (port); }

    /** Back to the initial state; the JSON text configures it (see the script's DEFAULT_CONFIG). */
    void reset (const juce::String& configJson = "{}");
    void configure (const juce::String& configJson);
    /** Appends misbehaviour rules: one JSON object or a JSON list of them. */
    void addFaults (const juce::String& rulesJson);
    /** Lets every hanging reply go. */
    void releaseHangs();

    /** Recorded requests, oldest first (method, target, path, query, headers, body, json, multipart). */
    juce::Array<juce::var> requests();
    /** Recorded requests to one path. */
    juce::Array<juce::var> requestsTo (const juce::String& path);
    /** The tokens the server accepts right now: {"refreshTokens": [...], "accessTokens": [...]}. */
    juce::var tokenState();
    /** The slugs of the active presets the catalogue holds right now (it may change between
        listings), sorted. */
    juce::StringArray activeCatalogSlugs();

    /** Waits (without pumping messages) until at least n requests have been recorded. */
    bool waitForRequests (int n, int timeoutMs = 5000);

private:
    juce::var control (const juce::String& action, const juce::String& bodyJson, bool isPost);

    juce::ChildProcess process;
    int port = 0;
};

/** A header's value from a recorded request, looked up without regard to case; empty when absent. */
juce::String headerOf (const juce::var& request, const juce::String& name);
bool hasHeader (const juce::var& request, const juce::String& name);

} // namespace community_test
