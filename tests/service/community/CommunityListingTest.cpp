#include "CommunityTestSupport.h"

#include "service/community/CommunityErrors.h"
#include "service/community/CommunityFieldLimits.h"
#include "service/community/CommunityListing.h"

using namespace community_test;
using namespace Service;

namespace
{

TEST (CommunityListingUrlTest, QueryKeysInOrderAndEscaped)
{
    const juce::String base = "http://h";

    EXPECT_EQ (CommunityListing::pageUrl (base, {}), "http://h/api/community/presets?sort=newest&limit=50&offset=0");

    CommunityListQuery query;
    query.q = "warm tape";
    query.tags = { "lo-fi", "a&b", "" };
    query.since = "2024-05-01T12:00:00Z";
    query.sort = "popular";
    query.limit = 1000;
    query.offset = 2000;
    EXPECT_EQ (CommunityListing::pageUrl (base, query),
               "http://h/api/community/presets?sort=popular&limit=1000&offset=2000"
               "&q=warm%20tape&tag=lo-fi&tag=a%26b&tag=&since=2024-05-01T12%3A00%3A00Z");

    CommunityListQuery typed;
    typed.type = "curve";
    typed.q = "(x)~";
    EXPECT_EQ (CommunityListing::pageUrl (base, typed),
               "http://h/api/community/presets?sort=newest&limit=50&offset=0&type=curve&q=(x)~");
}

TEST (CommunityListingReadTest, ItemsAreReadFieldByField)
{
    const auto json = juce::JSON::parse (R"({"presets": [
        {"slug": "s1", "title": "T", "description": "D", "tags": ["a", "", 3], "author": "A", "type": "curve",
         "fileSize": 3000000000, "downloadCount": 7, "createdAt": "2024-01-01 10:00:00", "updatedAt": "U", "status": "removed"},
        {"slug": "s2", "tags": "a,b"},
        {"slug": "s3", "status": ""},
        "not an object"
    ]})");

    HttpResponse response;
    response.status = 200;
    response.body = juce::JSON::toString (json);
    const auto result = CommunityListing::readPage (response);

    ASSERT_TRUE (result.error.isEmpty());
    ASSERT_EQ (result.presets.size(), 4u);

    const auto& first = result.presets[0];
    EXPECT_EQ (first.slug, "s1");
    EXPECT_EQ (first.title, "T");
    EXPECT_EQ (first.description, "D");
    EXPECT_EQ (first.tags, juce::StringArray ({ "a", "", "3" }));
    EXPECT_EQ (first.author, "A");
    EXPECT_EQ (first.type, "curve");
    EXPECT_EQ (first.fileSize, 3000000000LL);
    EXPECT_EQ (first.downloadCount, 7);
    EXPECT_EQ (first.createdAt, "2024-01-01 10:00:00");
    EXPECT_EQ (first.updatedAt, "U");
    EXPECT_EQ (first.status, "removed");

    EXPECT_TRUE (result.presets[1].tags.isEmpty());
    EXPECT_EQ (result.presets[1].status, "active");
    EXPECT_EQ (result.presets[2].status, "active");
    EXPECT_TRUE (result.presets[3].slug.isEmpty());
    EXPECT_EQ (result.presets[3].status, "active");
}

TEST (CommunityListingReadTest, OverlongFieldsAreCutAndAnOverlongSlugRefusedWhileTheRestIsKept)
{
    using namespace CommunityFieldLimits;
    const auto longText = [] (int length) { return juce::String::repeatedString ("w", length); };

    juce::Array<juce::var> tags;

    for (int i = 0; i < maxTags + 5; ++i)
        tags.add (i == 0 ? longText (maxTagLength + 1) : juce::String ("t") + juce::String (i));

    auto* huge = new juce::DynamicObject();
    huge->setProperty ("slug", "huge");
    huge->setProperty ("title", longText (100000));
    huge->setProperty ("description", longText (maxDescriptionLength + 1));
    huge->setProperty ("author", longText (maxAuthorLength + 1));
    huge->setProperty ("tags", tags);
    huge->setProperty ("type", "preset");
    huge->setProperty ("updatedAt", longText (1000));

    auto* longSlug = new juce::DynamicObject();
    longSlug->setProperty ("slug", longText (maxSlugLength + 1));
    longSlug->setProperty ("title", "Long slug");

    auto* fits = new juce::DynamicObject();
    fits->setProperty ("slug", longText (maxSlugLength));
    fits->setProperty ("title", longText (maxTitleLength));

    auto* body = new juce::DynamicObject();
    body->setProperty ("presets", juce::Array<juce::var> { juce::var (huge), juce::var (longSlug), juce::var (fits) });

    HttpResponse response;
    response.status = 200;
    response.body = juce::JSON::toString (juce::var (body), true);
    const auto result = CommunityListing::readPage (response);

    ASSERT_TRUE (result.error.isEmpty());
    ASSERT_EQ (result.presets.size(), 3u);

    const auto& cutPreset = result.presets[0];
    EXPECT_EQ (cutPreset.slug, "huge");
    // Lengths, not texts: a failure should not print a megabyte.
    EXPECT_EQ (cutPreset.title.length(), maxTitleLength);
    EXPECT_EQ (cutPreset.description.length(), maxDescriptionLength);
    EXPECT_EQ (cutPreset.author.length(), maxAuthorLength);
    ASSERT_EQ (cutPreset.tags.size(), maxTags);
    EXPECT_EQ (cutPreset.tags[0].length(), maxTagLength);
    EXPECT_EQ (cutPreset.tags[maxTags - 1], "t" + juce::String (maxTags - 1));
    EXPECT_EQ (cutPreset.updatedAt.length(), maxShortTextLength);

    // A cut slug would name another preset: the item stays on the page but can become no row.
    EXPECT_EQ (result.presets[1].slug.length(), 0);
    EXPECT_EQ (result.presets[1].title, "Long slug");

    EXPECT_EQ (result.presets[2].slug.length(), maxSlugLength);
    EXPECT_EQ (result.presets[2].title.length(), maxTitleLength);
}

TEST (CommunityListingTimestampTest, ZonesAndSeparatorsAreHonoured)
{
    const auto utc = parseIsoTimestamp ("2024-05-01T12:00:00Z").toMilliseconds();

    EXPECT_EQ (parseIsoTimestamp ("2024-05-01 12:00:00").toMilliseconds(), utc);
    EXPECT_EQ (parseIsoTimestamp ("2024-05-01T12:00:00").toMilliseconds(), utc);
    EXPECT_EQ (parseIsoTimestamp ("2024-05-01T14:00:00+02:00").toMilliseconds(), utc);
    EXPECT_EQ (parseIsoTimestamp ("2024-05-01T07:00:00-05:00").toMilliseconds(), utc);
    EXPECT_EQ (parseIsoTimestamp ("").toMilliseconds(), 0);
}

TEST (CommunityListingWalkTest, AWalkIsBoundedByItsTotalBytesAsWellAsItsPages)
{
    // Every page full, every slug new, every reply fat: only the byte bound can end this walk.
    class EndlessFatPages final : public HttpTransport
    {
    public:
        HttpResponse send (const HttpRequest&) override
        {
            juce::StringArray items;

            for (int i = 0; i < 2; ++i)
                items.add ("{\"slug\": \"s" + juce::String (next++) + "\", \"description\": \""
                           + juce::String::repeatedString ("x", 4000) + "\"}");

            ++sends;
            HttpResponse response;
            response.status = 200;
            response.body = "{\"presets\": [" + items.joinIntoString (",") + "]}";
            return response;
        }

        int next = 0;
        int sends = 0;
    };

    CommunityListQuery query;
    query.limit = 2;

    struct Case
    {
        size_t maxTotalBytes;
        int expectedSends;
    };

    // Each reply is a little over 8000 bytes.
    for (const auto& c : { Case { 50000, 7 }, Case { 8000, 1 } })
    {
        EndlessFatPages transport;
        const auto result = CommunityListing::fetchAllPages (transport, "http://127.0.0.1:1", query, 1000, c.maxTotalBytes);

        EXPECT_EQ (result.error, CommunityErrorText::tooLarge);
        EXPECT_EQ (result.errorKind, communityErrorOther);
        EXPECT_TRUE (result.presets.empty());
        EXPECT_EQ (transport.sends, c.expectedSends);
    }
}

TEST (CommunityListingWalkTest, AWalkStartsAgainWhenRowsSlipPastItAndGivesUpOnAListingThatNeverHoldsStill)
{
    // A listing by position in which, after every answer, a row the walk has passed goes away:
    // the rows after it move up past the walk's position.
    class ShrinkingListing final : public HttpTransport
    {
    public:
        ShrinkingListing (int rows, int removalsAllowed) : removalsLeft (removalsAllowed)
        {
            for (int i = 0; i < rows; ++i)
                slugs.add ("s" + juce::String (i));
        }

        HttpResponse send (const HttpRequest& request) override
        {
            const juce::URL url (request.url);
            const auto parameter = [&url] (const char* name)
            {
                return url.getParameterValues()[url.getParameterNames().indexOf (name)].getIntValue();
            };
            const auto offset = parameter ("offset");
            const auto limit = parameter ("limit");

            juce::StringArray items;

            for (int i = offset; i < juce::jmin (offset + limit, slugs.size()); ++i)
                items.add ("{\"slug\": \"" + slugs[i] + "\"}");

            if (removalsLeft-- > 0)
                slugs.remove (0);

            ++sends;
            HttpResponse response;
            response.status = 200;
            response.body = "{\"presets\": [" + items.joinIntoString (",") + "]}";
            return response;
        }

        juce::StringArray slugs;
        int removalsLeft;
        int sends = 0;
    };

    CommunityListQuery query;
    query.limit = 3;

    {
        // One removal: the first walk is thrown away, the second lists exactly what is left.
        ShrinkingListing transport (10, 1);
        const auto result = CommunityListing::fetchAllPages (transport, "http://127.0.0.1:1", query, 1000);
        ASSERT_TRUE (result.error.isEmpty()) << result.error;

        juce::StringArray listed;

        for (const auto& preset : result.presets)
            listed.add (preset.slug);

        EXPECT_EQ (listed, transport.slugs);
    }

    {
        ShrinkingListing transport (100, 1000);
        const auto result = CommunityListing::fetchAllPages (transport, "http://127.0.0.1:1", query, 1000);
        EXPECT_EQ (result.error, CommunityErrorText::listingKeptChanging);
        EXPECT_EQ (result.errorKind, communityErrorOther);
        EXPECT_TRUE (result.presets.empty());
        EXPECT_EQ (transport.sends, 2 * (CommunityListing::maxRestarts + 1));
    }
}

//==============================================================================
juce::StringArray slugsOfListing (const CommunityListResult& result)
{
    juce::StringArray slugs;

    for (const auto& preset : result.presets)
        slugs.add (preset.slug);

    return slugs;
}

class CommunityListingClientTest : public LoopbackTest
{
protected:
    CommunityListResult list (HalvoCommunityClient::ListQuery query = {})
    {
        ResultSlot<CommunityListResult> slot;
        client->listPresets (std::move (query), slot.callback());
        return await (slot);
    }

    CommunityListResult walk (HalvoCommunityClient::ListQuery query)
    {
        ResultSlot<CommunityListResult> slot;
        client->paginatedListPresets (std::move (query), slot.callback());
        return await (slot);
    }

    static juce::String presetsJson (int count, const juce::String& prefix = "p")
    {
        juce::StringArray items;

        for (int i = 0; i < count; ++i)
            items.add ("{\"slug\": \"" + prefix + juce::String (i) + "\", \"type\": \"preset\"}");

        return "[" + items.joinIntoString (",") + "]";
    }
};

TEST_F (CommunityListingClientTest, PageIsRequestedWithoutTokenAndRead)
{
    server->configure (R"({"presets": [{"slug": "warm", "title": "Warm tape", "tags": ["lo-fi"]}, {"slug": "cold", "title": "Cold"}]})");
    makeClient().setSession ("a", "r", 3600);

    HalvoCommunityClient::ListQuery query;
    query.q = "warm tape";
    query.tags = { "lo-fi" };
    const auto result = list (query);

    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.errorKind, 0);
    EXPECT_EQ (result.httpStatus, 200);
    ASSERT_EQ (result.presets.size(), 1u);
    EXPECT_EQ (result.presets[0].slug, "warm");

    const auto recorded = server->requests();
    ASSERT_EQ (recorded.size(), 1);
    EXPECT_EQ (recorded[0]["target"].toString(), "/api/community/presets?sort=newest&limit=50&offset=0&q=warm%20tape&tag=lo-fi");
    EXPECT_FALSE (hasHeader (recorded[0], "Authorization"));
}

TEST_F (CommunityListingClientTest, FailuresCarryStatusTextAndKind)
{
    struct Case
    {
        const char* name;
        const char* rule;
        int status;
        const char* error;
        int kind;
    };

    const Case cases[] = {
        { "client error with text", R"({"status": 400, "json": {"error": "bad tag"}})", 400, "bad tag", 2 },
        { "client error without text", R"({"status": 404, "json": {"error": ""}})", 404, "HTTP 404", 2 },
        { "server error", R"({"status": 500, "json": {"error": "boom"}})", 500, "boom", 3 },
        { "server error, html", R"({"status": 503, "body": "<html>", "contentType": "text/html"})", 503, "HTTP 503", 3 },
        { "redirect without target", R"({"status": 304, "body": ""})", 304, "HTTP 304", 4 },
        { "garbage", R"({"status": 200, "body": "{presets: ["})", 200, "Malformed response", 4 },
        { "missing key", R"({"status": 200, "json": {"items": []}})", 200, "Malformed response", 4 },
        { "presets not a list", R"({"status": 200, "json": {"presets": "none"}})", 200, "Malformed response", 4 },
        { "truncated", R"({"closeEarly": true})", 0, "Damaged reply", 6 },
        { "too large", R"({"oversizeBytes": 33554433})", 200, "Response too large", 4 },
    };

    makeClient();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        server->reset();
        server->addFaults (c.rule);

        const auto result = list();

        EXPECT_EQ (result.httpStatus, c.status);
        EXPECT_EQ (result.error, c.error);
        EXPECT_EQ (result.errorKind, c.kind);
        EXPECT_TRUE (result.presets.empty());
    }
}

TEST_F (CommunityListingClientTest, EmptyPageIsASuccess)
{
    makeClient();
    const auto result = list();

    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.httpStatus, 200);
    EXPECT_TRUE (result.presets.empty());
}

TEST_F (CommunityListingClientTest, UnreachableServiceIsANetworkFailure)
{
    auto o = options();
    o.baseUrl = "http://127.0.0.1:1";
    makeClient (o);

    const auto result = list();

    EXPECT_EQ (result.httpStatus, 0);
    EXPECT_EQ (result.error, "Network error");
    EXPECT_EQ (result.errorKind, 1);
}

TEST_F (CommunityListingClientTest, WalkCollectsEveryPage)
{
    server->configure (R"({"presets": )" + presetsJson (2012) + "}");
    makeClient();

    HalvoCommunityClient::ListQuery query;
    query.limit = 1000;
    query.offset = 500;  // a walk always starts at 0
    const auto result = walk (query);

    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.httpStatus, 200);
    ASSERT_EQ (result.presets.size(), 2012u);
    EXPECT_EQ (result.presets.back().slug, "p2011");

    const auto recorded = server->requests();
    ASSERT_EQ (recorded.size(), 3);

    // Each page starts at the previous page's last row.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (recorded[i]["query"].toString(), "sort=newest&limit=1000&offset=" + juce::String (i * 999));
}

TEST_F (CommunityListingClientTest, WalkOverAnExactMultipleEndsOnAPageOfTheLastRowAlone)
{
    server->configure (R"({"presets": )" + presetsJson (4) + "}");
    makeClient();

    HalvoCommunityClient::ListQuery query;
    query.limit = 2;
    const auto result = walk (query);

    // Offsets 0, 1, 2 and 3: the last page holds only the row the one before ended with.
    EXPECT_EQ (slugsOfListing (result), juce::StringArray ({ "p0", "p1", "p2", "p3" }));
    EXPECT_EQ (server->requests().size(), 4);
}

TEST_F (CommunityListingClientTest, FailingPageFailsTheWholeWalk)
{
    server->configure (R"({"presets": )" + presetsJson (5) + "}");
    server->addFaults (R"([{"path": "/api/community/presets", "times": 1},
                           {"path": "/api/community/presets", "status": 503, "json": {"message": "down"}}])");
    makeClient();

    HalvoCommunityClient::ListQuery query;
    query.limit = 2;
    const auto result = walk (query);

    EXPECT_TRUE (result.presets.empty());
    EXPECT_EQ (result.httpStatus, 503);
    EXPECT_EQ (result.error, "HTTP 503");
    EXPECT_EQ (result.errorKind, 3);
}

TEST_F (CommunityListingClientTest, WalkStopsWhenTheServerIgnoresTheOffset)
{
    server->configure (R"({"ignoreOffset": true, "presets": )" + presetsJson (10) + "}");
    makeClient();

    HalvoCommunityClient::ListQuery query;
    query.limit = 3;
    const auto result = walk (query);

    EXPECT_EQ (result.error, "Listing did not advance");
    EXPECT_EQ (result.errorKind, 4);
    EXPECT_TRUE (result.presets.empty());
    EXPECT_EQ (server->requests().size(), 2);
}

TEST_F (CommunityListingClientTest, WalkWithoutPositivePageSizeStillEnds)
{
    server->configure (R"({"presets": )" + presetsJson (3) + "}");
    makeClient();

    HalvoCommunityClient::ListQuery query;
    query.limit = 0;
    const auto result = walk (query);

    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.presets.size(), 3u);
    EXPECT_EQ (server->requests().size(), 4);
}

} // namespace
