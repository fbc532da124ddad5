/*
 * Exercises the device sign-in calls of the client against the loopback server, checking both what
 * is sent and how each kind of reply becomes a result. One plain test covers the client name
 * builder, which needs no server. The other tests run through two fixture helpers that queue a
 * single operation and pump the message loop until its result arrives, so a test must have made
 * its client before using them. The table tests keep one client for all cases and give the server
 * one scripted reply per case.
 */
#include "CommunityTestSupport.h"

#include "service/community/CommunityErrors.h"
#include "service/community/DeviceAuth.h"

using namespace community_test;
using namespace Service;

namespace
{

TEST (DeviceClientNameTest, JoinsWithMiddleDotAndCutsAt120CodePoints)
{
    // The separator is three characters but four bytes, since the middle dot takes two in UTF-8.
    // CharPointer_UTF8 is needed because juce::String expects plain ASCII from a bare char
    // literal.
    const auto dot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));
    const auto a100 = juce::String::repeatedString ("a", 100);
    const auto b30 = juce::String::repeatedString ("b", 30);

    EXPECT_EQ (makeDeviceClientName ("Pellucite Vivuzedude", "studio-pc"), "Pellucite Vivuzedude" + dot + "studio-pc");
    // 100 letters plus 3 separator characters leave room for 17 of the 30 b's, so the cut falls in
    // the second part and the total is exactly 120.
    EXPECT_EQ (makeDeviceClientName (a100, b30), a100 + dot + juce::String::repeatedString ("b", 17));
    EXPECT_EQ (makeDeviceClientName (a100, b30).length(), 120);
    EXPECT_EQ (makeDeviceClientName ("Pellucite Vivuzedude", {}), "Pellucite Vivuzedude");
    // The two parts are not treated alike: an empty second part drops the separator, an empty
    // first part keeps it.
    EXPECT_EQ (makeDeviceClientName ({}, "host"), dot + "host");

    // Characters, not bytes: 130 two-byte letters keep 120 letters.
    const auto umlauts = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xbc")), 130);
    EXPECT_EQ (makeDeviceClientName (umlauts, {}).length(), 120);
}

class DeviceAuthClientTest : public LoopbackTest
{
protected:
    // The slot is local, but its callback owns the shared state, so a result that comes after the
    // timeout still has somewhere to go. On a timeout await records a failure and returns an empty
    // result; the calling test carries on.
    DeviceAuthStartResult start (const juce::String& name = "Pellucite Vivuzedude")
    {
        ResultSlot<DeviceAuthStartResult> slot;
        client->startDeviceAuth (name, slot.callback());
        return await (slot);
    }

    DeviceAuthPollResult poll (const juce::String& code)
    {
        ResultSlot<DeviceAuthPollResult> slot;
        client->pollDeviceAuth (code, slot.callback());
        return await (slot);
    }
};

TEST_F (DeviceAuthClientTest, StartSendsNameAndInstallationIdAndReadsTheCodes)
{
    server->configure (R"({"intervalSeconds": 7})");
    makeClient().installationId = "inst-1";

    const auto result = start();

    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.httpStatus, 200);
    EXPECT_TRUE (result.deviceCode.startsWith ("device-"));
    EXPECT_TRUE (result.userCode.startsWith ("USER-"));
    EXPECT_EQ (result.verificationUrl, server->baseUrl() + "/device");
    EXPECT_EQ (result.expiresIn, 600);
    EXPECT_EQ (result.intervalSeconds, 7);

    const auto recorded = server->requestsTo ("/api/auth/device");
    // ASSERT rather than EXPECT, because the lines below index into the list.
    ASSERT_EQ (recorded.size(), 1);
    EXPECT_EQ (recorded[0]["method"].toString(), "POST");
    EXPECT_FALSE (hasHeader (recorded[0], "Authorization"));
    EXPECT_EQ (headerOf (recorded[0], "Content-Type"), "application/json");
    const auto body = recorded[0]["json"];
    EXPECT_EQ (body["clientName"].toString(), "Pellucite Vivuzedude");
    EXPECT_EQ (body["installationId"].toString(), "inst-1");
    // The exact count rules out additional fields in the body, which the two checks above would
    // not notice.
    EXPECT_EQ (body.getDynamicObject()->getProperties().size(), 2);
}

TEST_F (DeviceAuthClientTest, EmptyInstallationIdIsLeftOut)
{
    makeClient();
    start();

    const auto body = server->requestsTo ("/api/auth/device")[0]["json"];
    // One property means the empty id is omitted altogether, not sent as an empty string.
    EXPECT_EQ (body.getDynamicObject()->getProperties().size(), 1);
    EXPECT_TRUE (body.hasProperty ("clientName"));
}

TEST_F (DeviceAuthClientTest, StartRepliesAreReadByTheirRules)
{
    struct Case
    {
        const char* name;
        const char* rule;
        int interval;
        const char* error;
        const char* deviceCode;
    };

    // A readable success reply has its interval raised to at least 2: 0, 1 and a missing value all
    // give 2, while 3 stays 3. Failed and unparseable replies give 5 instead. The garbage case has
    // neither an error text nor a device code, so an empty error alone does not prove that codes
    // arrived.
    const Case cases[] = {
        { "interval 0", R"({"status": 200, "json": {"deviceCode": "d", "intervalSeconds": 0}})", 2, "", "d" },
        { "interval 1", R"({"status": 200, "json": {"deviceCode": "d", "intervalSeconds": 1}})", 2, "", "d" },
        { "interval 2", R"({"status": 200, "json": {"deviceCode": "d", "intervalSeconds": 2}})", 2, "", "d" },
        { "interval missing", R"({"status": 200, "json": {"deviceCode": "d"}})", 2, "", "d" },
        { "interval 3", R"({"status": 200, "json": {"deviceCode": "d", "intervalSeconds": 3}})", 3, "", "d" },
        { "server error", R"({"status": 500, "json": {"error": "maintenance"}})", 5, "maintenance", "" },
        { "server error without text", R"({"status": 502, "body": "oops"})", 5, "HTTP 502", "" },
        { "2xx garbage", R"({"status": 200, "body": "not json"})", 5, "", "" },
        { "connection closed", R"({"closeEarly": true})", 5, "Damaged reply", "" },
    };

    makeClient();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Resetting before adding the rule keeps each case independent of the one before it,
        // although the client is shared.
        server->reset();
        server->addFaults (c.rule);

        const auto result = start();

        EXPECT_EQ (result.intervalSeconds, c.interval);
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.deviceCode, c.deviceCode);
    }
}

TEST_F (DeviceAuthClientTest, PollGoesFromPendingToApprovedWithTokens)
{
    // Each poll takes the next word of the sequence, so the third one is approved.
    server->configure (R"({"pollSequence": ["pending", "pending", "approved"], "accessExpiresIn": 900})");
    makeClient();
    const auto code = start().deviceCode;

    EXPECT_EQ (poll (code).status, deviceAuthPending);
    EXPECT_EQ (poll (code).status, deviceAuthPending);

    const auto approved = poll (code);
    EXPECT_EQ (approved.status, deviceAuthApproved);
    EXPECT_TRUE (approved.accessToken.startsWith ("access-"));
    EXPECT_TRUE (approved.refreshToken.startsWith ("refresh-"));
    EXPECT_EQ (approved.accessExpiresIn, 900);
    EXPECT_EQ (approved.httpStatus, 200);
    EXPECT_TRUE (approved.error.isEmpty());

    const auto polls = server->requestsTo ("/api/auth/device/poll");
    ASSERT_EQ (polls.size(), 3);
    EXPECT_EQ (polls[0]["json"]["deviceCode"].toString(), code);
    EXPECT_FALSE (hasHeader (polls[0], "Authorization"));
}

TEST_F (DeviceAuthClientTest, PollRepliesAreReadByTheirRules)
{
    struct Case
    {
        const char* name;
        const char* rule;
        int status;
        int httpStatus;
        const char* error;
    };

    // Status words are matched with their case: "Approved" is an error, and one without text.
    // Expired and denied are outcomes of their own with an empty error. An approval lacking its
    // tokens is malformed despite the 200. For a 400, "message" is passed on as the error text,
    // whereas "error" is ignored in favour of "HTTP 400"; a start reply does show its "error"
    // text. Without a complete reply the HTTP status is 0.
    const Case cases[] = {
        { "expired", R"({"status": 200, "json": {"status": "expired"}})", deviceAuthExpired, 200, "" },
        { "denied", R"({"status": 200, "json": {"status": "denied"}})", deviceAuthDenied, 200, "" },
        { "capitalised word", R"({"status": 200, "json": {"status": "Approved"}})", deviceAuthError, 200, "" },
        { "no object", R"({"status": 200, "body": "[1]"})", deviceAuthError, 200, "Malformed response" },
        { "400 with error text", R"({"status": 400, "json": {"error": "slow_down"}})", deviceAuthError, 400, "HTTP 400" },
        { "approved without tokens", R"({"status": 200, "json": {"status": "approved"}})", deviceAuthError, 200, "Malformed response" },
        { "connection closed", R"({"closeEarly": true})", deviceAuthError, 0, "Damaged reply" },
        { "400 with words for people", R"({"status": 400, "json": {"message": "Codes last ten minutes."}})", deviceAuthError, 400,
          "Codes last ten minutes." },
    };

    makeClient();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset();
        server->addFaults (c.rule);

        const auto result = poll ("d");

        EXPECT_EQ (result.status, c.status);
        EXPECT_EQ (result.httpStatus, c.httpStatus);
        EXPECT_EQ (result.error, c.error);
        EXPECT_TRUE (result.accessToken.isEmpty());
    }
}

TEST_F (DeviceAuthClientTest, ApprovalWithoutLifetimeGivesZero)
{
    // Both tokens are present, which is enough for an approval; the missing lifetime is reported
    // as 0 and not as a malformed reply.
    server->addFaults (R"({"status": 200, "json": {"status": "approved", "accessToken": "a", "refreshToken": "r"}})");
    makeClient();

    const auto result = poll ("d");

    EXPECT_EQ (result.status, deviceAuthApproved);
    EXPECT_EQ (result.accessExpiresIn, 0);
}

TEST_F (DeviceAuthClientTest, SignInIsRefusedOverAnInsecureAddress)
{
    auto o = options();
    o.baseUrl = unacceptedLoopbackBaseUrl();
    makeClient (o);

    EXPECT_EQ (start().error, CommunityErrorText::insecureAddress);

    const auto polled = poll ("d");
    EXPECT_EQ (polled.status, deviceAuthError);
    EXPECT_EQ (polled.error, CommunityErrorText::insecureAddress);

    // The address leads to this same server, so a count of zero shows that both calls were refused
    // before sending, not that their requests got lost elsewhere.
    EXPECT_EQ (server->requests().size(), 0);
}

} // namespace
