/*
 * Checks the update check from end to end: comparing version numbers, turning a reply into a
 * title, message, change list and download address, judging that address, and fetching the reply
 * over HTTP. The pure functions run through tables of cases, with the input streamed into each
 * check so a failure names its row. The fetch tests use a loopback server: a JSON rule sets how it
 * answers one path, the transport makes a real request, and the returned body or status is
 * checked. One test carries the fetched answer on into the interpretation, joining both halves.
 */
#include "../community/CommunityTestSupport.h"

#include "service/update/UpdateReply.h"

using namespace community_test;
using Service::isNewerVersion;
using Service::interpretUpdateReply;

namespace
{

// Expected when the reply is empty, which counts as no answer; the next text is for a reply that
// did arrive but holds no usable version.
const juce::String cannotCheck = "Unable to check for updates.\nPlease check your internet connection.";
const juce::String cannotParse = "Unable to parse update information from server.";

TEST (UpdateVersionCompare, DotSeparatedIntegersFromTheLeft)
{
    struct Case { const char* candidate; const char* current; bool newer; };
    // Parts compare as integers, so 1.10.0 beats 1.1.0 because 10 > 1. A missing or empty part
    // counts as 0: 1.1 equals 1.1.0, and 1..1 reads as 1, 0, 1 and beats 1.0.0. Equal versions are
    // not newer in either direction.
    const Case cases[] = {
        { "1.10.0", "1.1.0", true },  { "1.1.0", "1.10.0", false }, { "1.1", "1.1.0", false },
        { "1.1.0", "1.1", false },    { "2.0-beta", "2.0", false }, { "2.0", "2.0-beta", false },
        { "2", "1.1.0", true },       { "1.1.0", "1.1.0", false },  { "1..1", "1.0.0", true },
        { " +3.0", "2.9", true },     { "-1.0", "0.0", false },     { "beta", "0.0", false },
        { "", "0.0.1", false },       { "1.1.1", "1.1", true },
        // A part too long for any integer does not wrap round to a small one.
        { "99999999999999999999999999.0", "1.0", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isNewerVersion (c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

TEST (UpdateReply, FailuresAndResultsWithTheirTexts)
{
    struct Case { const char* reply; const char* build; const char* title; juce::String message; juce::StringArray changes; const char* download; };
    // A version may be text or a number (2 shows as v2), but not empty, an object or absent. List
    // entries become text (7 gives "7"), and changes that are not a list give none. An up-to-date
    // result drops the changes yet keeps the download address. The build dev-42 gets the
    // development title with the latest release named.
    const Case cases[] = {
        { "", "1.1.0", "Update Check", cannotCheck, {}, "" },
        { "<html>busy</html>", "1.1.0", "Update Check", cannotParse, {}, "" },
        { R"({"downloadWindows": "https://x/y"})", "1.1.0", "Update Check", cannotParse, {}, "" },
        { R"({"version": ""})", "1.1.0", "Update Check", cannotParse, {}, "" },
        { R"({"version": {"major": 2}})", "1.1.0", "Update Check", cannotParse, {}, "" },
        { R"(["version", "2.0"])", "1.1.0", "Update Check", cannotParse, {}, "" },
        { R"({"version": "1.1.0", "downloadWindows": "https://h/d", "changes": ["a"]})", "1.1.0",
          "You're Up to Date", "You are running the latest version. (v1.1.0)", {}, "https://h/d" },
        { R"({"version": "1.10.0", "changes": ["Faster", 7]})", "1.1.0",
          "Update Available", "A new version is available: v1.10.0\nYou have: v1.1.0", { "Faster", "7" }, "" },
        { R"({"version": 2, "changes": "one text"})", "1.1.0",
          "Update Available", "A new version is available: v2\nYou have: v1.1.0", {}, "" },
        { R"({"version": "0.9", "changes": ["x"]})", "dev-42",
          "Development Build", "You are running a development build.\n\nLatest release: v0.9", { "x" }, "" },
    };
    for (const auto& c : cases)
    {
        const auto outcome = interpretUpdateReply (c.reply, c.build);
        EXPECT_EQ (outcome.title, c.title) << c.reply;
        EXPECT_EQ (outcome.message, c.message) << c.reply;
        EXPECT_EQ (outcome.changes, c.changes) << c.reply;
        EXPECT_EQ (outcome.downloadUrl, c.download) << c.reply;
    }
}

TEST (UpdateReply, DownloadOnlyOverHttpsToTheServiceHost)
{
    struct Case { const char* url; bool trusted; };
    // The scheme matches in either case, but the host must be the service's whole host name: a
    // longer name that merely starts with it is refused, and so is an address with a user part.
    const Case cases[] = {
        { "https://updates.example.org/get/setup.exe", true },
        { "HTTPS://updates.example.org/x", true },
        { "http://updates.example.org/x", false },
        { "https://elsewhere.example.org/x", false },
        { "https://updates.example.org.evil.test/x", false },
        { "https://user@updates.example.org/x", false },
        { "file:///etc/passwd", false },
        { "--help", false },
        { "javascript:alert(1)", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Service::isTrustedDownloadAddress (c.url, "https://updates.example.org"), c.trusted) << c.url;

    // With no service address to compare against, even a well-formed https address is refused.
    EXPECT_FALSE (Service::isTrustedDownloadAddress ("https://updates.example.org/x", ""));
}

class UpdateFetchTest : public LoopbackTest
{
protected:
    // The added slash covers a base address that ends in one; other tests pass the address without
    // it, and both forms must reach the same endpoint path.
    juce::String fetch() { return Service::fetchUpdateReply (transport, server->baseUrl() + "/", 5000); }

    Service::JuceHttpTransport transport;
};

TEST_F (UpdateFetchTest, GetsTheVersionEndpointAndReturnsItsBody)
{
    server->addFaults (R"({"path": "/api/plugins/pellucite-distortion/version", "status": 200, "json": {"version": "1.2.0"}})");
    // Compared as raw text, so the body must arrive with the same spacing as in the rule.
    EXPECT_EQ (fetch(), R"({"version": "1.2.0"})");

    const auto requests = server->requestsTo ("/api/plugins/pellucite-distortion/version");
    // An assertion rather than an expectation, because the next line indexes the first request.
    ASSERT_EQ (requests.size(), 1);
    EXPECT_EQ (requests[0]["method"].toString(), "GET");
}

TEST_F (UpdateFetchTest, AnErrorStatusOrBrokenReplyGivesNoBody)
{
    // The two error replies carry version 9.0, so a fetch that ignored the status would return
    // text and fail here.
    const char* rules[] = {
        R"({"path": "/api/plugins/pellucite-distortion/version", "status": 500, "json": {"version": "9.0"}})",
        R"({"path": "/api/plugins/pellucite-distortion/version", "status": 404, "body": "{\"version\": \"9.0\"}"})",
        R"({"path": "/api/plugins/pellucite-distortion/version", "closeEarly": true})",
    };
    for (const auto* rule : rules)
    {
        server->reset();
        server->addFaults (rule);
        EXPECT_EQ (fetch(), juce::String()) << rule;
    }
}

TEST_F (UpdateFetchTest, AnErrorStatusIsToldApartFromNoAnswer)
{
    struct Case { const char* rule; int status; const char* message; };
    // Status 0 stands for no answer and gives the connection text, while an error status is named
    // in the message. The 404 has an empty body, so the status and not the body must choose the
    // text.
    const Case cases[] = {
        { R"({"path": "/api/plugins/pellucite-distortion/version", "status": 503, "json": {"version": "9.0"}})", 503,
          "Unable to check for updates.\nThe update service answered with an error (HTTP 503)." },
        { R"({"path": "/api/plugins/pellucite-distortion/version", "status": 404, "body": ""})", 404,
          "Unable to check for updates.\nThe update service answered with an error (HTTP 404)." },
        { R"({"path": "/api/plugins/pellucite-distortion/version", "closeEarly": true})", 0,
          "Unable to check for updates.\nPlease check your internet connection." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rule);
        server->reset();
        server->addFaults (c.rule);
        const auto answer = Service::fetchUpdateAnswer (transport, server->baseUrl(), 5000);
        EXPECT_EQ (answer.status, c.status);
        EXPECT_TRUE (answer.body.isEmpty());
        const auto outcome = Service::interpretUpdateAnswer (answer, "1.1.0");
        EXPECT_EQ (outcome.title, "Update Check");
        EXPECT_EQ (outcome.message, c.message);
        EXPECT_TRUE (outcome.downloadUrl.isEmpty());
    }

    // Status 200 lets the body be interpreted; the answer is built by hand, so no server takes
    // part.
    const auto ok = Service::interpretUpdateAnswer ({ 200, R"({"version": "1.1.0"})" }, "1.1.0");
    EXPECT_EQ (ok.title, "You're Up to Date");
}

TEST_F (UpdateFetchTest, ADribblingServerIsCutOffByTheTotalTimeOut)
{
    // Data keeps trickling in at 50 ms intervals, so a limit on silence alone would not end the
    // fetch. The limit of 300 covers the whole exchange, and what arrived before it is discarded.
    server->addFaults (R"({"path": "/api/plugins/pellucite-distortion/version", "dribbleBytes": 100000, "intervalMs": 50})");
    EXPECT_EQ (Service::fetchUpdateReply (transport, server->baseUrl(), 300), juce::String());
}

} // namespace
