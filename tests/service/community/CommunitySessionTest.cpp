#include "CommunityTestSupport.h"

using namespace community_test;
using namespace Service;

namespace
{

class CommunitySessionTest : public LoopbackTest
{
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        server->configure (R"({"validAccessTokens": ["a0"], "validRefreshTokens": ["r0"]})");
    }

    HalvoCommunityClient& signedInClient (const juce::String& access, const juce::String& refresh, int lifetime,
                                          std::shared_ptr<RefreshTokenStore> store = {})
    {
        auto o = options();
        o.tokenStore = std::move (store);
        auto& c = makeClient (o);

        c.onRefreshTokenChanged = [r = rotations] (juce::String token)
        {
            const std::lock_guard<std::mutex> guard (r->lock);
            r->tokens.add (token);
            r->onWorker = r->onWorker && ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        };

        c.onSessionExpired = [e = events] { e->add ("expired"); };
        c.setSession (access, refresh, lifetime);
        return c;
    }

    ProfileResult profile()
    {
        ResultSlot<ProfileResult> slot;
        client->fetchProfile ([slot, e = events] (const ProfileResult& r) mutable
        {
            e->add ("result");
            slot.callback() (r);
        });
        return await (slot);
    }

    juce::StringArray pathsRequested()
    {
        juce::StringArray paths;

        for (const auto& r : server->requests())
            paths.add (r["path"].toString());

        return paths;
    }

    juce::StringArray refreshTokensSent()
    {
        juce::StringArray tokens;

        for (const auto& r : server->requestsTo ("/api/auth/refresh"))
            tokens.add (r["json"]["refreshToken"].toString());

        return tokens;
    }

    struct Rotations
    {
        std::mutex lock;
        juce::StringArray tokens;
        bool onWorker = true;
    };

    std::shared_ptr<Rotations> rotations = std::make_shared<Rotations>();
    std::shared_ptr<juce::StringArray> events = std::make_shared<juce::StringArray>();
};

TEST_F (CommunitySessionTest, StoredRefreshTokenIsRefreshedBeforeTheFirstAuthorisedRequest)
{
    auto& c = signedInClient ({}, "r0", 0);
    EXPECT_FALSE (c.hasSession());  // at once, before any job ran

    const auto result = profile();

    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.handle, "tester");
    EXPECT_EQ (pathsRequested(), juce::StringArray ({ "/api/auth/refresh", "/api/me" }));

    const auto refresh = server->requestsTo ("/api/auth/refresh")[0];
    EXPECT_EQ (refresh["method"].toString(), "POST");
    EXPECT_EQ (refresh["json"]["refreshToken"].toString(), "r0");
    EXPECT_FALSE (hasHeader (refresh, "Authorization"));
    EXPECT_EQ (headerOf (server->requestsTo ("/api/me")[0], "Authorization"), "Bearer access-1");

    EXPECT_EQ (rotations->tokens, juce::StringArray ({ "refresh-1" }));
    EXPECT_TRUE (rotations->onWorker);
    EXPECT_TRUE (c.hasSession());
}

TEST_F (CommunitySessionTest, TokenIsRefreshedOnlyWithinTheMarginOfItsExpiry)
{
    struct Case
    {
        const char* name;
        juce::uint32 startAt;
        juce::uint32 advance;
        bool refreshes;
    };

    const Case cases[] = {
        { "fresh token", 1000000, 0, false },
        { "just outside the margin", 1000000, 3600000 - 60001, false },
        { "at the margin", 1000000, 3600000 - 60000, true },
        { "expired", 1000000, 3600000 + 5, true },
        { "counter wraps while fresh", 0xffffffffu - 1000u, 0, false },
        { "counter wraps, then within margin", 0xffffffffu - 1000u, 3600000 - 30000, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset (R"({"validAccessTokens": ["a0"], "validRefreshTokens": ["r0"]})");
        *clock.now = c.startAt;
        signedInClient ("a0", "r0", 3600);

        ResultSlot<ProfileResult> settled;
        client->fetchProfile (settled.callback());  // lets setSession's job run at the start time
        await (settled);
        server->reset (R"({"validAccessTokens": ["a0"], "validRefreshTokens": ["r0"]})");

        clock.advance (c.advance);
        EXPECT_TRUE (profile().error.isEmpty());
        EXPECT_EQ (server->requestsTo ("/api/auth/refresh").size(), c.refreshes ? 1 : 0);
    }
}

TEST_F (CommunitySessionTest, A401IsAnsweredByOneRefreshAndOneResend)
{
    server->addFaults (R"({"path": "/api/me", "status": 401, "json": {"error": "expired"}})");
    signedInClient ("a0", "r0", 3600);

    const auto result = profile();

    EXPECT_EQ (result.handle, "tester");
    EXPECT_EQ (pathsRequested(), juce::StringArray ({ "/api/me", "/api/auth/refresh", "/api/me" }));
    EXPECT_EQ (headerOf (server->requests()[0], "Authorization"), "Bearer a0");
    EXPECT_EQ (headerOf (server->requests()[2], "Authorization"), "Bearer access-1");
}

TEST_F (CommunitySessionTest, ASecond401EndsTheSessionBeforeTheResultArrives)
{
    auto store = std::make_shared<InMemoryTokenStore> ("r0");
    server->addFaults (R"({"path": "/api/me", "status": 401, "times": 2})");
    auto& c = signedInClient ("a0", "r0", 3600, store);
    c.onRefreshTokenChanged = [store] (juce::String token) { store->set (token); };

    const auto result = profile();

    EXPECT_EQ (result.httpStatus, 401);
    EXPECT_EQ (result.error, "session_expired");
    EXPECT_EQ (*events, juce::StringArray ({ "expired", "result" }));
    EXPECT_FALSE (c.hasSession());
    EXPECT_EQ (store->forgets(), std::vector<juce::String> { "refresh-1" });
    EXPECT_TRUE (store->current().isEmpty());

    const auto afterwards = profile();
    EXPECT_EQ (afterwards.error, "Not signed in");
    EXPECT_EQ (afterwards.httpStatus, 0);
    EXPECT_EQ (server->requests().size(), 3);
}

TEST_F (CommunitySessionTest, RateLimitedRefreshBacksOffOnTheScheduleUpToItsCap)
{
    struct Case
    {
        const char* name;
        int rateLimitedReplies;  // -1: every time
        std::vector<int> waits;
        int refreshSends;
        const char* error;
    };

    const Case cases[] = {
        { "two 429 then success", 2, { 1000, 2000 }, 3, "" },
        { "five 429 then success", 5, { 1000, 2000, 4000, 8000, 16000 }, 6, "" },
        { "always 429", -1, { 1000, 2000, 4000, 8000, 16000 }, 6, "rate_limited" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset (R"({"validAccessTokens": ["a0"], "validRefreshTokens": ["r0"]})");
        server->addFaults (R"({"path": "/api/auth/refresh", "status": 429, "json": {"error": "slow down"}, "times": )"
                           + juce::String (c.rateLimitedReplies) + "}");
        sleeper = {};
        rotations = std::make_shared<Rotations>();
        auto& client = signedInClient ("a0", "r0", 0);

        const auto result = profile();

        EXPECT_EQ (sleeper.waits(), c.waits);
        EXPECT_EQ (server->requestsTo ("/api/auth/refresh").size(), c.refreshSends);
        EXPECT_EQ (result.error, c.error);

        if (c.rateLimitedReplies < 0)
        {
            EXPECT_EQ (result.httpStatus, 401);
            EXPECT_TRUE (rotations->tokens.isEmpty());
            EXPECT_EQ (server->requestsTo ("/api/me").size(), 0);
            EXPECT_TRUE (client.hasSession());  // kept: the next call refreshes again with r0
            server->reset (R"({"validAccessTokens": ["a0"], "validRefreshTokens": ["r0"]})");
            EXPECT_EQ (profile().handle, "tester");
            EXPECT_EQ (refreshTokensSent(), juce::StringArray ({ "r0" }));
        }
        else
        {
            EXPECT_EQ (rotations->tokens.size(), 1);
        }
    }
}

TEST_F (CommunitySessionTest, RateLimitedStartUpRefreshReportsRateLimiting)
{
    server->addFaults (R"({"path": "/api/auth/refresh", "status": 429, "times": -1})");
    auto& c = signedInClient ({}, "r0", 0);

    const auto result = profile();

    EXPECT_EQ (result.error, "rate_limited");
    EXPECT_EQ (result.httpStatus, 401);
    EXPECT_FALSE (c.hasSession());
    EXPECT_TRUE (events->indexOf ("expired") < 0);
}

TEST_F (CommunitySessionTest, RefusedRefreshEndsTheSession)
{
    struct Case
    {
        const char* name;
        const char* rule;
    };

    const Case cases[] = {
        { "token unknown", R"({"path": "/api/auth/refresh", "status": 401, "json": {"error": "invalid"}})" },
        { "bad request", R"({"path": "/api/auth/refresh", "status": 400})" },
        { "2xx without refresh token", R"({"path": "/api/auth/refresh", "status": 200, "json": {"accessToken": "x", "accessExpiresIn": 60}})" },
        { "2xx garbage", R"({"path": "/api/auth/refresh", "status": 200, "body": "ok"})" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset (R"({"validAccessTokens": ["a0"], "validRefreshTokens": ["r0"]})");
        server->addFaults (c.rule);
        events->clear();
        auto& client = signedInClient ("a0", "r0", 0);

        const auto result = profile();

        EXPECT_EQ (result.error, "session_expired");
        EXPECT_EQ (result.httpStatus, 401);
        EXPECT_FALSE (client.hasSession());
        EXPECT_EQ (*events, juce::StringArray ({ "expired", "result" }));
        EXPECT_EQ (server->requestsTo ("/api/me").size(), 0);
    }
}

TEST_F (CommunitySessionTest, RefreshTheServiceCouldNotAnswerKeepsTheSession)
{
    struct Case
    {
        const char* name;
        const char* rule;
        int status;
        const char* error;
    };

    const Case cases[] = {
        { "connection closed", R"({"path": "/api/auth/refresh", "closeEarly": true})", 0, "Damaged reply" },
        { "server error", R"({"path": "/api/auth/refresh", "status": 503, "json": {"error": "maintenance"}})", 503, "maintenance" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset (R"({"validAccessTokens": ["a0"], "validRefreshTokens": ["r0"]})");
        server->addFaults (c.rule);
        events->clear();
        auto& client = signedInClient ("a0", "r0", 0);

        const auto result = profile();

        EXPECT_EQ (result.httpStatus, c.status);
        EXPECT_EQ (result.error, c.error);
        EXPECT_TRUE (client.hasSession());
        EXPECT_EQ (events->indexOf ("expired"), -1);
        EXPECT_EQ (profile().handle, "tester");  // the same refresh token still works
    }
}

TEST_F (CommunitySessionTest, WithoutRefreshTokenTheAccessTokenIsUsedAsItIs)
{
    signedInClient ("a0", {}, 0);

    EXPECT_EQ (profile().handle, "tester");
    EXPECT_EQ (pathsRequested(), juce::StringArray ({ "/api/me" }));
}

TEST_F (CommunitySessionTest, ClearedSessionMakesNoRequest)
{
    auto& c = signedInClient ("a0", "r0", 3600);
    c.clearSession();
    EXPECT_FALSE (c.hasSession());

    EXPECT_EQ (profile().error, "Not signed in");
    EXPECT_EQ (server->requests().size(), 0);
}

TEST_F (CommunitySessionTest, TokenRotatedByAnotherInstanceIsPickedUpFromTheStore)
{
    // Another instance refreshed with r-old and stored the rotated r0; this one still holds r-old.
    auto store = std::make_shared<InMemoryTokenStore> ("r0");
    signedInClient ({}, "r-old", 0, store);

    EXPECT_EQ (profile().handle, "tester");
    EXPECT_EQ (refreshTokensSent(), juce::StringArray ({ "r0" }));
    EXPECT_TRUE (store->forgets().empty());
}

TEST_F (CommunitySessionTest, TokenRotatedDuringTheRefreshIsTriedOnce)
{
    // The store still held r-old when read, then the other instance wrote r0 before the refusal.
    auto store = std::make_shared<InMemoryTokenStore>();
    store->scriptLoads ({ "r-old", "r0" });
    signedInClient ({}, "r-old", 0, store);

    EXPECT_EQ (profile().handle, "tester");
    EXPECT_EQ (refreshTokensSent(), juce::StringArray ({ "r-old", "r0" }));
    EXPECT_TRUE (store->forgets().empty());
}

TEST_F (CommunitySessionTest, FailedTokenIsForgottenOnlyWhileItIsStillTheStoredOne)
{
    {
        auto store = std::make_shared<InMemoryTokenStore> ("r-bad");
        signedInClient ({}, "r-bad", 0, store);

        EXPECT_EQ (profile().error, "session_expired");
        EXPECT_EQ (store->forgets(), std::vector<juce::String> { "r-bad" });
        EXPECT_TRUE (store->current().isEmpty());
    }

    {
        server->reset (R"({"validRefreshTokens": ["r0"]})");
        auto store = std::make_shared<InMemoryTokenStore> ("r-bad");
        store->writeBeforeForget ("r-newer");  // another instance signs in meanwhile
        signedInClient ({}, "r-bad", 0, store);

        EXPECT_EQ (profile().error, "session_expired");
        EXPECT_EQ (store->forgets(), std::vector<juce::String> { "r-bad" });
        EXPECT_EQ (store->current(), "r-newer");
    }
}

} // namespace
