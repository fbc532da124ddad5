#include "service/community/CommunityErrors.h"
#include "service/community/CommunityJson.h"
#include "service/community/ServiceAddress.h"

#include <gtest/gtest.h>

using namespace Service;

namespace
{

TEST (ServiceAddressTest, CredentialsGoOnlyToHttpsOrLoopbackHttp)
{
    struct Case
    {
        const char* url;
        bool web;
        bool credentials;
    };

    const Case cases[] = {
        { "https://community.example.com", true, true },
        { "HTTPS://community.example.com/api", true, true },
        { "http://community.example.com", true, false },
        { "http://127.0.0.1:8080", true, true },
        { "http://127.8.9.10", true, true },
        { "http://localhost:9000/base", true, true },
        { "http://[::1]:9000", true, true },
        { "http://0.0.0.0:9000", true, false },
        { "http://[::ffff:127.0.0.1]:9000", true, false },
        { "http://10.0.0.5", true, false },
        { "http://127.0.0.1.example.com", true, false },
        { "http://127.0.0.1@example.com", false, false },
        { "http://user@127.0.0.1:80", false, false },  // user info is refused outright
        { "http://1270.0.0.1", true, false },
        { "ftp://127.0.0.1", false, false },
        { "file:///etc/passwd", false, false },
        { "127.0.0.1:8080", false, false },
        { "http://", false, false },
        { "", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (ServiceAddress::isWebAddress (c.url), c.web);
        EXPECT_EQ (ServiceAddress::mayCarryCredentials (c.url), c.credentials);
    }
}

TEST (ServiceAddressTest, TrickyAddressesAreJudgedByTheHostCurlWouldReach)
{
    struct Case
    {
        const char* url;
        bool web;
        bool credentials;
    };

    const Case cases[] = {
        // curl reads everything before '@' as user info: the host is the address after it.
        { "http://127.0.0.1\\@192.0.2.2:8080", false, false },
        { "http://localhost\\@192.0.2.2", false, false },
        { "http://127.0.0.1\\evil.example", false, false },
        { "http://127.0.0.1:80\\@192.0.2.2/", false, false },
        { "http://user:secret@127.0.0.1", false, false },
        { "http://:@127.0.0.1", false, false },
        { "https://user@community.example.com", false, false },
        { "http://127.0.0.1%40192.0.2.2", false, false },
        { "http://127.0.0.1%2f@192.0.2.2", false, false },
        // curl decodes escapes in the host: this request really goes to 127.0.0.1.
        { "http://%31%32%37.0.0.1", true, true },
        { "http://%6c%6f%63%61%6c%68%6f%73%74%2e%65%76%69%6c", true, false },
        // '@' after the authority is not user info.
        { "http://127.0.0.1/@192.0.2.2", true, true },
        { "http://127.0.0.1?x=@192.0.2.2", true, true },
        { "http://127.0.0.1#@192.0.2.2", true, true },
        { "http://192.0.2.2#@127.0.0.1", true, false },
        { "http://192.0.2.2/127.0.0.1", true, false },
        // Letter case and spellings of loopback.
        { "HTTP://127.0.0.1:8080", true, true },
        { "hTtP://LocalHost:9000/api", true, true },
        { "http://[::1]", true, true },
        { "http://[0:0:0:0:0:0:0:1]:9000", true, true },
        { "http://[::2]", true, false },
        { "http://[::1]]", false, false },
        // A trailing dot makes a name the resolver looks up: not our loopback rule.
        { "http://localhost.:9000", true, false },
        { "http://localhost.example", true, false },
        { "http://127.0.0.1 .example", false, false },
        { "http://127.0.0.1\t", false, false },
        { "https:/community.example.com", true, true },  // curl's reading: https to that host
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.url);
        EXPECT_EQ (ServiceAddress::isWebAddress (c.url), c.web);
        EXPECT_EQ (ServiceAddress::mayCarryCredentials (c.url), c.credentials);
    }

    EXPECT_EQ (ServiceAddress::hostOf ("http://127.0.0.1\\@192.0.2.2"), "");
    EXPECT_EQ (ServiceAddress::hostOf ("HTTP://[::1]:80/x"), "::1");
    EXPECT_EQ (ServiceAddress::hostOf ("http://Example.COM:80/x"), "example.com");
}

TEST (CommunityErrorsTest, KindFollowsTransportErrorThenStatus)
{
    struct Case
    {
        int status;
        const char* error;
        int kind;
    };

    const Case cases[] = {
        { 0, "Network error", communityErrorNetwork },
        { 200, "Response too large", communityErrorOther },
        { 401, "", communityErrorClient },
        { 404, "", communityErrorClient },
        { 499, "", communityErrorClient },
        { 500, "", communityErrorServer },
        { 503, "", communityErrorServer },
        { 302, "", communityErrorOther },
        { 101, "", communityErrorOther },
    };

    for (const auto& c : cases)
    {
        HttpResponse response;
        response.status = c.status;
        response.error = c.error;
        EXPECT_EQ (errorKindFor (response), c.kind) << c.status << " " << c.error;
    }
}

TEST (CommunityErrorsTest, ErrorTextReadsKeysInOrderElseStatus)
{
    EXPECT_EQ (errorTextFromReply (R"({"error": "bad tag"})", 400, { "error" }), "bad tag");
    EXPECT_EQ (errorTextFromReply (R"({"error": ""})", 503, { "error" }), "HTTP 503");
    EXPECT_EQ (errorTextFromReply ("<html>busy</html>", 502, { "error" }), "HTTP 502");
    EXPECT_EQ (errorTextFromReply (R"(["error"])", 400, { "error" }), "HTTP 400");
    EXPECT_EQ (errorTextFromReply (R"({"errorCode": "quota", "error": "Too many"})", 403, { "errorCode", "error" }), "quota");
    EXPECT_EQ (errorTextFromReply (R"({"errorCode": "", "error": "Too many"})", 403, { "errorCode", "error" }), "Too many");
}

TEST (CommunityJsonTest, DeepNestingIsRefusedInsteadOfOverflowingTheStack)
{
    const auto deep = juce::String::repeatedString ("[", 1000000);
    EXPECT_TRUE (CommunityJson::parse (deep).isVoid());

    // Brackets inside strings do not count.
    const auto quoted = "{\"text\": \"" + juce::String::repeatedString ("[", 5000) + "\"}";
    EXPECT_TRUE (CommunityJson::parse (quoted).isObject());
}

TEST (CommunityJsonTest, NumbersAreReadSafely)
{
    const auto json = CommunityJson::parse (R"({"small": 12, "big": 3000000000, "huge": 1e300, "neg": -1e300,
                                                "text": "42", "word": "x", "nan": null})");

    EXPECT_EQ (CommunityJson::integer (json, "small"), 12);
    EXPECT_EQ (CommunityJson::integer64 (json, "big"), 3000000000LL);
    EXPECT_EQ (CommunityJson::integer (json, "big"), std::numeric_limits<int>::max());
    EXPECT_EQ (CommunityJson::integer (json, "huge"), std::numeric_limits<int>::max());
    EXPECT_EQ (CommunityJson::integer (json, "neg"), std::numeric_limits<int>::min());
    EXPECT_EQ (CommunityJson::integer (json, "text"), 42);
    EXPECT_EQ (CommunityJson::integer (json, "word"), 0);
    EXPECT_EQ (CommunityJson::integer (json, "nan"), 0);
    EXPECT_EQ (CommunityJson::integer (json, "missing"), 0);
    EXPECT_EQ (CommunityJson::text (json, "small"), "12");
    EXPECT_EQ (CommunityJson::text (json, "missing"), "");
}

TEST (CommunityJsonTest, ObjectBodyIsMultiLineJsonOfStrings)
{
    const auto body = CommunityJson::objectBody ({ { "refreshToken", "r\"1" } });

    EXPECT_TRUE (body.containsChar ('\n'));
    EXPECT_EQ (juce::JSON::parse (body)["refreshToken"].toString(), "r\"1");
}

} // namespace
