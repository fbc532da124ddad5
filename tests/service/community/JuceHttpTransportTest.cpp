/*
 * Sends real HTTP exchanges through JuceHttpTransport to a scripted loopback server and judges
 * them from both ends: the response handed back, and the requests the server recorded. A test
 * usually scripts the server with configure or addFaults, sends, then compares status, body and
 * error. The two views matter together, since a refused address shows up both as an error text and
 * as a recorded request count of zero. Timeout and cancel tests send from a second thread, so a
 * hang becomes a failed wait on the future.
 */
#include "CommunityTestSupport.h"

#include "service/community/CommunityErrors.h"

#include <future>

using namespace community_test;
using Service::HttpRequest;
using Service::HttpResponse;
using Service::JuceHttpTransport;

namespace
{

class JuceHttpTransportTest : public LoopbackTest
{
protected:
    // An empty token stands for an anonymous request; the first test relies on that to see no
    // Authorization header.
    HttpRequest get (const juce::String& path, const juce::String& token = {})
    {
        HttpRequest request;
        request.url = server->baseUrl() + path;
        request.bearerToken = token;
        return request;
    }

    // Builds on get() and sets isPost separately from the body, so a POST whose body is empty
    // remains a POST.
    HttpRequest post (const juce::String& path, const juce::String& body, const juce::String& token = {})
    {
        auto request = get (path, token);
        request.isPost = true;
        request.body = body;
        return request;
    }

    // Uses the default reply cap. GoogleTest builds a new fixture for each test, so the lasting
    // effect of cancelAll() in the last test cannot reach the others.
    JuceHttpTransport transport;
};

TEST_F (JuceHttpTransportTest, GetWithoutTokenSendsNeitherContentTypeNorAuthorization)
{
    server->configure (R"({"validAccessTokens": ["a1"]})");

    const auto response = transport.send (get ("/api/community/presets?sort=newest&limit=50&offset=0"));

    EXPECT_EQ (response.status, 200);
    EXPECT_TRUE (response.error.isEmpty());
    EXPECT_EQ (response.body, R"({"presets": []})");

    const auto recorded = server->requests();
    // Asserted rather than expected, because the lines below index element 0.
    ASSERT_EQ (recorded.size(), 1);
    EXPECT_EQ (recorded[0]["method"].toString(), "GET");
    EXPECT_FALSE (hasHeader (recorded[0], "Content-Type"));
    EXPECT_FALSE (hasHeader (recorded[0], "Authorization"));
}

TEST_F (JuceHttpTransportTest, PostCarriesJsonContentTypeTokenAndExactBody)
{
    const auto body = juce::String (juce::CharPointer_UTF8 ("{\n  \"x\": \"\xc3\xa9\"\n}"));
    const auto response = transport.send (post ("/api/echo", body, "tok-1"));

    EXPECT_EQ (response.status, 404);  // unknown path, but the exchange itself worked

    const auto recorded = server->requests();
    ASSERT_EQ (recorded.size(), 1);
    EXPECT_EQ (recorded[0]["method"].toString(), "POST");
    EXPECT_EQ (headerOf (recorded[0], "Content-Type"), "application/json");
    EXPECT_EQ (headerOf (recorded[0], "Authorization"), "Bearer tok-1");
    // Braces, line feeds, spaces, quotes, colon and x make 13 bytes and the é adds two, giving 15
    // for 14 characters. A length counted in characters would cut off the closing brace.
    EXPECT_EQ ((int) recorded[0]["bodyLength"], 15);   // the UTF-8 bytes, no terminating zero
    EXPECT_EQ (recorded[0]["body"].toString(), body);
}

TEST_F (JuceHttpTransportTest, PostWithEmptyBodyStillSendsContentType)
{
    transport.send (post ("/api/echo", {}));

    const auto recorded = server->requests();
    ASSERT_EQ (recorded.size(), 1);
    // The content type goes with the method, not with the presence of a body.
    EXPECT_EQ (headerOf (recorded[0], "Content-Type"), "application/json");
    EXPECT_FALSE (hasHeader (recorded[0], "Authorization"));
    EXPECT_EQ ((int) recorded[0]["bodyLength"], 0);
}

TEST_F (JuceHttpTransportTest, ErrorStatusComesBackWithBodyAndNoError)
{
    // An HTTP error status is still a completed exchange: the error text stays empty and the body
    // is kept, so callers have to look at the status as well as at error.
    server->addFaults (R"({"path": "/api/me", "status": 404, "json": {"error": "gone"}})");

    const auto response = transport.send (get ("/api/me"));

    EXPECT_EQ (response.status, 404);
    EXPECT_EQ (response.body, R"({"error": "gone"})");
    EXPECT_TRUE (response.error.isEmpty());
}

TEST_F (JuceHttpTransportTest, FailedExchangesReportTheirCause)
{
    struct Case
    {
        const char* name;
        const char* rule;
        int status;
        const char* error;
    };

    // A status of 200 does not mean success: the oversized reply keeps its status while the body
    // is dropped and error is set. 33554433 is 32 * 1024 * 1024 + 1, one byte more than 32 MiB.
    const Case cases[] = {
        { "connection closed early", R"({"path": "/api/me", "closeEarly": true})", 0, "Damaged reply" },
        { "declared body above the cap", R"({"path": "/api/me", "oversizeBytes": 33554433})", 200, "Response too large" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears what the previous case left on the server, so that one rule answers one case.
        server->reset();
        server->addFaults (c.rule);

        const auto response = transport.send (get ("/api/me"));

        EXPECT_EQ (response.status, c.status);
        EXPECT_EQ (response.error, c.error);
        EXPECT_TRUE (response.body.isEmpty());
    }
}

TEST_F (JuceHttpTransportTest, BodyExactlyAtTheCapIsAccepted)
{
    JuceHttpTransport smallCap (1000);
    // The limit is inclusive: 1000 bytes pass and 1001 fail. The second reply declares no length,
    // so the excess has to be noticed while the body is being read, not from a header.
    server->addFaults (R"([{"path": "/a", "oversizeBytes": 1000}, {"path": "/b", "oversizeBytes": 1001, "declareLength": false}])");

    const auto atCap = smallCap.send (get ("/a"));
    EXPECT_EQ (atCap.status, 200);
    EXPECT_EQ (atCap.body.length(), 1000);

    EXPECT_EQ (smallCap.send (get ("/b")).error, "Response too large");
}

TEST_F (JuceHttpTransportTest, UnreachablePortIsANetworkError)
{
    HttpRequest request;
    // Relies on nothing listening on port 1 of this machine; the connection fails before there is
    // a status to report.
    request.url = "http://127.0.0.1:1/api/me";

    const auto response = transport.send (request);

    EXPECT_EQ (response.status, 0);
    EXPECT_TRUE (response.body.isEmpty());
    EXPECT_EQ (response.error, "Network error");
}

TEST_F (JuceHttpTransportTest, TokenIsNeverSentToAnAddressThatIsNeitherHttpsNorLoopback)
{
    HttpRequest request;
    request.url = unacceptedLoopbackBaseUrl() + "/api/me";
    request.bearerToken = "secret";

    const auto response = transport.send (request);

    EXPECT_EQ (response.status, 0);
    EXPECT_EQ (response.error, Service::CommunityErrorText::insecureAddress);
    // Together with status 0 this shows that the refusal comes before anything is sent, not after
    // the server has seen the token.
    EXPECT_EQ (server->requests().size(), 0);
}

TEST_F (JuceHttpTransportTest, UserInfoTricksDoNotCarryATokenPastTheLoopbackRule)
{
    // Text a hand-written split reads as a loopback host, while curl reads it as user info in
    // front of the real host (here the test server, so a wrong decision stays on this machine).
    const auto port = juce::String (server->getPort());
    // Each doubled backslash is a single one in the address. The third entry names a true loopback
    // host and is refused as well, so user info in front of the host is enough for a refusal.
    const juce::String addresses[] = {
        "http://localhost\\@[::ffff:127.0.0.1]:" + port,
        "http://127.0.0.1\\@[::ffff:127.0.0.1]:" + port,
        "http://user@127.0.0.1:" + port,
    };

    for (const auto& address : addresses)
    {
        HttpRequest request;
        request.url = address + "/api/me";
        request.bearerToken = "secret";

        const auto response = transport.send (request);
        EXPECT_EQ (response.status, 0) << address;
        EXPECT_EQ (response.error, Service::CommunityErrorText::unsupportedAddress) << address;
    }

    EXPECT_EQ (server->requests().size(), 0);
}

TEST_F (JuceHttpTransportTest, NonWebAddressIsRefused)
{
    HttpRequest request;
    // No token is set, so this refusal rests on the scheme alone and not on the rule about tokens.
    request.url = "file:///etc/hostname";

    EXPECT_EQ (transport.send (request).error, Service::CommunityErrorText::unsupportedAddress);
}

TEST_F (JuceHttpTransportTest, RedirectIsNotFollowedWithATokenButIsWithoutOne)
{
    server->configure (R"({"validAccessTokens": ["a1"]})");
    // With times set to -1 the rule outlives its first use, which the second request to /old
    // needs.
    server->addFaults (R"({"path": "/old", "times": -1, "status": 302, "headers": {"Location": "/api/me"}})");

    const auto withToken = transport.send (get ("/old", "a1"));
    EXPECT_EQ (withToken.status, 302);
    EXPECT_EQ (server->requestsTo ("/api/me").size(), 0);

    // This request opts in to redirects; the one above leaves followRedirects at its default and
    // gets the 302 itself.
    auto anonymous = get ("/old");
    anonymous.followRedirects = true;
    EXPECT_EQ (transport.send (anonymous).status, 401);  // reached /api/me, without a token
    EXPECT_EQ (server->requestsTo ("/api/me").size(), 1);
}

TEST_F (JuceHttpTransportTest, TheTimeOutBoundsTheWholeExchangeNotOnlyItsStalls)
{
    // 600 bytes at 100 ms apart take 60 s, yet no gap comes near the 700 ms limit. A timer
    // restarted by each arriving byte would not fire, so only a deadline for the whole exchange
    // passes.
    server->addFaults (R"({"path": "/api/me", "dribbleBytes": 600, "intervalMs": 100})");

    auto request = get ("/api/me");
    request.timeoutMs = 700;
    // The request is copied into the thread, while transport is reached through this. The future's
    // destructor waits for the thread, so the fixture outlives the send even when an assertion
    // returns early.
    auto pending = std::async (std::launch::async, [this, request] { return transport.send (request); });

    // The reply would take a minute to arrive; the exchange must give up on its own long before.
    ASSERT_EQ (pending.wait_for (std::chrono::seconds (20)), std::future_status::ready);
    EXPECT_EQ (pending.get().error, "Timed out");
    server->releaseHangs();
}

TEST_F (JuceHttpTransportTest, CancelAllEndsAHangingRequestAndRefusesLaterOnes)
{
    server->addFaults (R"({"path": "/api/me", "hang": true})");

    auto pending = std::async (std::launch::async, [this] { return transport.send (get ("/api/me")); });
    // Cancelling before the request has reached the server would test just the refusal of later
    // sends, not the ending of a running one.
    ASSERT_TRUE (server->waitForRequests (1));

    // Ended by the cancel, not by the exchange's own limit (which would say "Timed out"); the
    // wait is only a generous liveness limit.
    transport.cancelAll();
    ASSERT_EQ (pending.wait_for (std::chrono::seconds (20)), std::future_status::ready);
    EXPECT_EQ (pending.get().error, "Network error");

    // The cancel is lasting: a later send fails with the same text, and the count staying at 1
    // shows it did not reach the server.
    EXPECT_EQ (transport.send (get ("/api/me")).error, "Network error");
    EXPECT_EQ (server->requests().size(), 1);
}

} // namespace
