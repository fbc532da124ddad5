/*
 * Keeps a sign-in usable by trading the refresh token for new access tokens as they run out. An
 * authorised call enters through performAuthedWithRetry, which goes through refresh and
 * refreshWith down to sendWithRetryOn429 and the transport. Each refresh yields an outcome:
 * success replaces both tokens, a refusal ends the session, and the others leave the tokens in
 * place for a later try. The token store is consulted before and after a refusal because another
 * instance may share it.
 */
#include "service/community/CommunitySession.h"

#include "service/community/CommunityErrors.h"
#include "service/community/CommunityJson.h"

namespace Service
{

// Checks the deadline before the exit flag, so a wait of 0 or less returns false even when the
// thread has been asked to stop.
bool interruptibleWait (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (ms, 0);

    for (;;)
    {
        // The signed difference stays right when the counter wraps: a 50 ms wait begun at
        // 4294967290 ends at 44, and 44 - 4294967290 is still 50.
        const auto remaining = (juce::int32) (end - juce::Time::getMillisecondCounter());

        if (remaining <= 0)
            return false;

        auto* thread = juce::Thread::getCurrentThread();

        if (thread != nullptr && thread->threadShouldExit())
            return true;

        const auto step = juce::jmin (remaining, (juce::int32) 100);

        if (thread != nullptr)
            thread->wait (step);  // woken early by the owner's notify when it shuts down
        else
            juce::Thread::sleep (step);
    }
}

CommunitySession::CommunitySession (HttpTransport& transportToUse, Settings settingsToUse)
    : transport (transportToUse), settings (std::move (settingsToUse))
{
    if (! settings.clock)
        settings.clock = [] { return juce::Time::getMillisecondCounter(); };
}

juce::uint32 CommunitySession::now() const
{
    return settings.clock();
}

void CommunitySession::install (const juce::String& newAccess, const juce::String& newRefresh, int lifetimeSeconds)
{
    accessToken = newAccess;
    refreshToken = newRefresh;
    const auto lifetime = juce::jlimit (0, maxAccessLifetimeSeconds, lifetimeSeconds);
    // The clamp bounds the product at 604800000 ms, below the 2147483648 where the signed
    // comparison in accessTokenIsFresh would flip.
    accessExpiresAtMs = now() + (juce::uint32) lifetime * 1000u;
    holdsTokenFlag = hasAnyToken();
}

void CommunitySession::clear()
{
    accessToken.clear();
    refreshToken.clear();
    accessExpiresAtMs = 0;
    holdsTokenFlag = false;
}

bool CommunitySession::accessTokenIsFresh() const
{
    // Zero is the cleared state and means no known expiry, so it counts as stale.
    if (accessExpiresAtMs == 0)
        return false;

    // Signed difference, so the comparison survives the counter wrapping.
    const auto remaining = (juce::int32) (accessExpiresAtMs - now());
    // A 3600 s token is fresh for its first 3540 s; one of 60 s or less is stale from the start.
    return remaining > (juce::int32) refreshMarginMs;
}

juce::String CommunitySession::unauthorisedErrorText() const
{
    // A kept refresh token means the session is still there (for instance a refresh at start-up
    // that was rate-limited before any access token existed).
    return (hasSession() || refreshToken.isNotEmpty()) ? CommunityErrorText::rateLimited
                                                       : CommunityErrorText::sessionExpired;
}

std::optional<HttpResponse> CommunitySession::sendWithRetryOn429 (const HttpRequest& request)
{
    int waited = 0;
    size_t attempt = 0;

    for (;;)
    {
        auto response = transport.send (request);

        if (response.status != 429 || attempt >= settings.backoffDelaysMs.size())
            return response;

        const auto delay = juce::jmax (settings.backoffDelaysMs[attempt], 0);
        waited += delay;

        // The total is tested before sleeping. With the default delays five waits add up to 31 s;
        // the sixth would make it 61 s, so the sixth 429 is returned at once.
        if (waited > maxBackoffTotalMs)
            return response;

        // An empty optional means cancelled, which callers must keep apart from a 429 reply.
        // Without a sleeper the retries follow each other immediately.
        if (settings.sleeper && settings.sleeper (delay))
            return std::nullopt;

        ++attempt;
    }
}

juce::String CommunitySession::storedRefreshToken() const
{
    return settings.tokenStore != nullptr ? settings.tokenStore->loadRefreshToken() : juce::String();
}

void CommunitySession::adoptStoredRefreshToken()
{
    // Another instance may have rotated the token since this one read it.
    if (refreshToken.isEmpty())
        return;

    if (const auto stored = storedRefreshToken(); stored.isNotEmpty())
        refreshToken = stored;
}

CommunitySession::RefreshAttempt CommunitySession::refreshWith (const juce::String& token, const CommunityOwnerHooks& hooks)
{
    HttpRequest request;
    request.url = settings.baseUrl + "/api/auth/refresh";
    request.isPost = true;
    request.timeoutMs = settings.timeoutMs;
    request.body = CommunityJson::objectBody ({ { "refreshToken", token } });

    RefreshAttempt attempt;
    const auto sent = sendWithRetryOn429 (request);

    if (! sent.has_value())
    {
        attempt.outcome = RefreshAttempt::Outcome::cancelled;
        return attempt;
    }

    attempt.response = *sent;
    const auto& response = attempt.response;

    if (isSuccessStatus (response.status) && response.error.isEmpty())
    {
        const auto json = CommunityJson::parse (response.body);
        const auto newAccess = CommunityJson::text (json, "accessToken");
        const auto newRefresh = CommunityJson::text (json, "refreshToken");

        if (json.isObject() && newAccess.isNotEmpty() && newRefresh.isNotEmpty())
        {
            // The hook runs before install, so the session still holds the old pair while it
            // executes.
            if (hooks.onRefreshTokenChanged)
                hooks.onRefreshTokenChanged (newRefresh);

            const auto lifetime = CommunityJson::integer (json, "accessExpiresIn");
            // A missing or non-positive lifetime becomes 0, which makes the token stale at once
            // and leads the next authorised call to refresh first.
            install (newAccess, newRefresh, lifetime >= 1 ? lifetime : 0);
            signedInFlag = true;
            attempt.outcome = RefreshAttempt::Outcome::refreshed;
            return attempt;
        }

        // A 2xx without both tokens may have consumed the old token: nothing to keep.
        attempt.outcome = RefreshAttempt::Outcome::refused;
        return attempt;
    }

    // Reached once the back-off is used up. It must come before the 4xx test, which would
    // otherwise count 429 as a refusal and end the session.
    if (response.status == 429)
        attempt.outcome = RefreshAttempt::Outcome::rateLimited;
    else if (response.status >= 400 && response.status <= 499)
        attempt.outcome = RefreshAttempt::Outcome::refused;
    else
        attempt.outcome = RefreshAttempt::Outcome::unavailable;  // no connection, 5xx, odd status

    return attempt;
}

CommunitySession::RefreshAttempt CommunitySession::refresh (const CommunityOwnerHooks& hooks)
{
    adoptStoredRefreshToken();

    if (refreshToken.isEmpty())
        return {};  // nothing to refresh with: no request, nothing changes

    // A copy of the token actually sent, so that endSession asks the store to forget that one and
    // not a newer one.
    auto tried = refreshToken;
    auto attempt = refreshWith (tried, hooks);

    if (attempt.outcome == RefreshAttempt::Outcome::refused)
    {
        // Refused, but the store may have received a newer token meanwhile: try that once.
        if (const auto stored = storedRefreshToken(); stored.isNotEmpty() && stored != tried)
        {
            refreshToken = tried = stored;
            attempt = refreshWith (tried, hooks);
        }
    }

    // Only a refusal ends the session; rate limiting, cancellation and an unreachable service keep
    // the tokens.
    if (attempt.outcome == RefreshAttempt::Outcome::refused)
        endSession (tried);

    return attempt;
}

bool CommunitySession::refreshAccessTokenSync (const CommunityOwnerHooks& hooks)
{
    return refresh (hooks).outcome == RefreshAttempt::Outcome::refreshed;
}

// Passes on the real reply only when the service was unavailable. Other outcomes become a bare
// 401, which unauthorisedErrorText can then explain from the session's state.
HttpResponse CommunitySession::failureOf (const RefreshAttempt& attempt) const
{
    if (attempt.outcome == RefreshAttempt::Outcome::unavailable)
        return attempt.response;

    HttpResponse unauthorised;
    unauthorised.status = 401;
    return unauthorised;
}

HttpResponse CommunitySession::performAuthedWithRetry (const RequestMaker& makeRequest, const CommunityOwnerHooks& hooks)
{
    // With an access token but no refresh token the request is sent even if stale, since there is
    // nothing to renew it with.
    if (refreshToken.isNotEmpty() && ! accessTokenIsFresh())
    {
        const auto attempt = refresh (hooks);

        if (attempt.outcome != RefreshAttempt::Outcome::refreshed)
            return failureOf (attempt);
    }

    auto response = makeRequest (accessToken);

    if (response.status != 401)
        return response;

    // The service may reject a token that still looks fresh here, so a 401 forces a refresh
    // whatever the expiry says.
    const auto attempt = refresh (hooks);

    if (attempt.outcome != RefreshAttempt::Outcome::refreshed)
        return failureOf (attempt);

    response = makeRequest (accessToken);

    // The token was new and still rejected, so another refresh is not tried.
    if (response.status == 401)
        endSession (refreshToken);

    return response;
}

// Takes the token by value because callers may pass the refreshToken member, which clear() empties
// before the store is asked to forget it.
void CommunitySession::endSession (juce::String failedRefreshToken)
{
    clear();
    signedInFlag = false;

    if (settings.tokenStore != nullptr && failedRefreshToken.isNotEmpty())
        settings.tokenStore->forgetRefreshTokenIfEquals (failedRefreshToken);

    if (settings.announceSessionEnded)
        settings.announceSessionEnded();
}

} // namespace Service
