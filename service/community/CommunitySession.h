#pragma once

#include "service/community/HttpTransport.h"
#include "service/community/RefreshTokenStore.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Service
{

/** What the owner sets on the client, copied into each job when it is queued so that a job never
    reads the client's own fields from the worker thread. */
struct CommunityOwnerHooks
{
    std::function<void (juce::String)> onRefreshTokenChanged;   // runs on the worker, inside a refresh
    juce::String installationId;
};

/**
    The signed-in session as the client's worker sees it: the tokens, the access expiry, the
    token refresh with its back-off on 429, and the one retry of an authorised request after 401.

    Tokens and expiry are touched only on the worker thread; hasSession() is also written by the
    owner's thread (setSession, clearSession) and so is atomic.
*/
class CommunitySession
{
public:
    struct Settings
    {
        juce::String baseUrl;
        std::vector<int> backoffDelaysMs { 1000, 2000, 4000, 8000, 16000, 30000 };
        // Interruptible wait; true when the wait was cut short because the worker must stop.
        std::function<bool (int)> sleeper;
        // The millisecond counter the expiry is measured on (wraps after about 49.7 days).
        std::function<juce::uint32()> clock;
        std::shared_ptr<RefreshTokenStore> tokenStore;
        int timeoutMs = 10000;
        // Tells the owner, on its own thread, that the session has ended.
        std::function<void()> announceSessionEnded;
    };

    /** Tokens older than this margin before expiry are refreshed before use. */
    static constexpr juce::uint32 refreshMarginMs = 60000;
    /** Longest access lifetime taken from the service; longer ones are refreshed sooner, which
        keeps every expiry comparison within the counter's signed range. */
    static constexpr int maxAccessLifetimeSeconds = 7 * 24 * 60 * 60;
    /** Total back-off a refresh may wait on 429 before it gives up. */
    static constexpr int maxBackoffTotalMs = 60000;

    CommunitySession (HttpTransport& transport, Settings settings);

    // Owner's thread ---------------------------------------------------------------------------
    void setHasSession (bool signedIn) noexcept     { signedInFlag = signedIn; }
    bool hasSession() const noexcept                { return signedInFlag; }
    /** Whether the session holds a token it can act with: an access token, or a refresh token
        that buys one (a sign-in restored at start). False once the session has ended. */
    void setHoldsToken (bool holds) noexcept        { holdsTokenFlag = holds; }
    bool holdsToken() const noexcept                { return holdsTokenFlag; }

    // Worker thread ----------------------------------------------------------------------------
    void install (const juce::String& accessToken, const juce::String& refreshToken, int lifetimeSeconds);
    void clear();

    bool hasAnyToken() const                        { return accessToken.isNotEmpty() || refreshToken.isNotEmpty(); }
    const juce::String& getAccessToken() const      { return accessToken; }
    const juce::String& getRefreshToken() const     { return refreshToken; }
    juce::uint32 getAccessExpiresAtMs() const       { return accessExpiresAtMs; }

    /** True when the access token has a known expiry more than the margin away. */
    bool accessTokenIsFresh() const;

    using RequestMaker = std::function<HttpResponse (const juce::String& accessToken)>;

    /** Runs an authorised request: refreshes a stale token first, and after a 401 refreshes and
        tries once more; a second 401 ends the session. A refresh refused by the service (or
        rate-limited, or cancelled) gives status 401 without the request being made; a refresh
        the service could not answer (no connection, 5xx) gives that failure and keeps the session. */
    HttpResponse performAuthedWithRetry (const RequestMaker& makeRequest, const CommunityOwnerHooks& hooks);

    /** Buys a new access token with the refresh token. */
    bool refreshAccessTokenSync (const CommunityOwnerHooks& hooks);

    /** Sends one request, backing off on 429 by the delay list; empty when the wait was cancelled. */
    std::optional<HttpResponse> sendWithRetryOn429 (const HttpRequest& request);

    /** Error word of an authorised call that ended in 401: the session is kept (rate-limited
        refresh, or one that could not run) or has ended. */
    juce::String unauthorisedErrorText() const;

private:
    struct RefreshAttempt
    {
        enum class Outcome { refreshed, noToken, rateLimited, cancelled, unavailable, refused };
        Outcome outcome = Outcome::noToken;
        HttpResponse response;
    };

    RefreshAttempt refresh (const CommunityOwnerHooks& hooks);
    RefreshAttempt refreshWith (const juce::String& token, const CommunityOwnerHooks& hooks);
    HttpResponse failureOf (const RefreshAttempt& attempt) const;
    void adoptStoredRefreshToken();
    juce::String storedRefreshToken() const;
    void endSession (juce::String failedRefreshToken);
    juce::uint32 now() const;

    HttpTransport& transport;
    Settings settings;

    juce::String accessToken, refreshToken;
    juce::uint32 accessExpiresAtMs = 0;
    std::atomic<bool> signedInFlag { false };
    std::atomic<bool> holdsTokenFlag { false };
};

/** Waits up to ms milliseconds in steps of at most 100 ms; true when the calling juce::Thread was
    asked to exit meanwhile. */
bool interruptibleWait (int ms);

} // namespace Service
