/*
 * Pins down what BoundedJson::parse accepts: strict JSON within a nesting limit and a limit on
 * distinct object keys, with an empty optional for anything else. The inputs are built as strings,
 * either just inside and just outside a limit or as huge runs of brackets. The last test sends
 * such a run through CommunityListing::readPage, where the refusal has to surface as an error on
 * the page with no presets.
 */
#include "service/BoundedJson.h"
#include "service/community/CommunityListing.h"

#include <gtest/gtest.h>

using Service::BoundedJson;

namespace
{

// Repeats `open` depth times around `inner` and closes it in mirror order. With open {"k":[ the
// closing part becomes ]}, so depth 2 gives {"k":[{"k":[1]}]}, which is four levels deep.
juce::String nested (const juce::String& open, int depth, const juce::String& inner = "1")
{
    juce::String closing;

    // Each closer goes in front of the earlier ones, since the bracket opened last must close
    // first.
    for (auto p = open.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p == '[' || *p == '{')
            closing = juce::String::charToString (*p == '[' ? ']' : '}') + closing;

    return juce::String::repeatedString (open, depth) + inner + juce::String::repeatedString (closing, depth);
}

TEST (BoundedJsonTest, HostileNestingIsRefusedWithoutRecursing)
{
    const auto megabyteOfBrackets = juce::String::repeatedString ("[", 1 << 20);

    struct Case
    {
        const char* name;
        juce::String text;
    };

    // The first four texts are never closed, so a syntax error alone could refuse them. The last
    // is well formed, so only the depth limit can.
    const Case cases[] = {
        // A lenient reader skips the single-quoted string, then counts no brackets at all.
        { "single-quoted string hides the nesting", "{\"presets\": ['\"', " + megabyteOfBrackets },
        { "double quote inside single quotes", "['\"]\"', " + megabyteOfBrackets },
        { "plain brackets", megabyteOfBrackets },
        { "objects", juce::String::repeatedString ("{\"a\":", 1 << 18) },
        { "closed but one level too deep", nested ("[", BoundedJson::defaultMaxDepth + 1) },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (BoundedJson::parse (c.text).has_value()) << c.name;

    EXPECT_TRUE (BoundedJson::parse (nested ("[", BoundedJson::defaultMaxDepth)).has_value());
    // Each repeat opens an object and an array, so half the limit in repeats stays within it and
    // one more exceeds it.
    EXPECT_TRUE (BoundedJson::parse (nested ("{\"k\":[", BoundedJson::defaultMaxDepth / 2)).has_value());
    EXPECT_FALSE (BoundedJson::parse (nested ("{\"k\":[", BoundedJson::defaultMaxDepth / 2 + 1)).has_value());
}

TEST (BoundedJsonTest, ReadsStrictJsonIntoVarsAndRefusesEverythingElse)
{
    const auto value = BoundedJson::parse (R"( {"s": "Gr\u00fc\u00df", "i": -7, "big": 3000000000, "u": 18446744073709551615,
                                              "d": 0.5, "t": true, "n": null, "a": [1, "two", {"x": []}], "": 3} )");
    ASSERT_TRUE (value.has_value());
    const auto& v = *value;

    EXPECT_EQ (v["s"].toString(), juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"));
    EXPECT_TRUE (v["i"].isInt());
    EXPECT_EQ ((int) v["i"], -7);
    // Above 2147483647, the largest 32-bit int.
    EXPECT_TRUE (v["big"].isInt64());
    EXPECT_EQ ((juce::int64) v["big"], 3000000000LL);
    // 2^64 - 1 does not fit a signed 64-bit integer, so it arrives as a double.
    EXPECT_TRUE (v["u"].isDouble());
    EXPECT_EQ ((double) v["d"], 0.5);
    EXPECT_TRUE ((bool) v["t"]);
    EXPECT_TRUE (v["n"].isVoid());
    ASSERT_EQ (v["a"].size(), 3);
    EXPECT_EQ (v["a"][1].toString(), "two");
    EXPECT_TRUE (v["a"][2]["x"].isArray());
    EXPECT_EQ (v.getDynamicObject()->getProperties().size(), 8); // the empty key is dropped

    const char* refused[] = {
        "", "   ", "{'a': 1}", "[1,]", "{\"a\" 1}", "[1] [2]", "nul", "[1", "{\"a\": 1} x", "[01]", "[NaN]",
    };

    for (const auto* text : refused)
        EXPECT_FALSE (BoundedJson::parse (text).has_value()) << text;
}

TEST (BoundedJsonTest, DistinctKeysAreBounded)
{
    const auto objectWithKeys = [] (int count)
    {
        juce::String text ("{");

        for (int i = 0; i < count; ++i)
            text << (i > 0 ? "," : "") << "\"k" << i << "\":" << i;

        return text + "}";
    };

    EXPECT_TRUE (BoundedJson::parse (objectWithKeys (1024)).has_value());
    EXPECT_FALSE (BoundedJson::parse (objectWithKeys (1025)).has_value());

    // Repeating the same few keys in many objects is what a listing does.
    juce::String listing ("[");

    for (int i = 0; i < 5000; ++i)
        listing << (i > 0 ? "," : "") << "{\"slug\":\"s" << i << "\",\"title\":\"t\"}";

    // Ten thousand keys in total but only two distinct names. A refusal would show as size 0
    // through the void fallback.
    EXPECT_EQ (BoundedJson::parse (listing + "]").value_or (juce::var()).size(), 5000);
}

TEST (BoundedJsonTest, AHostileListingReplyIsAMalformedPageNotACrash)
{
    Service::HttpResponse response;
    response.status = 200;
    response.body = "{\"presets\": ['\"', " + juce::String::repeatedString ("[", 1 << 20) + "]}";

    const auto page = Service::CommunityListing::readPage (response);
    EXPECT_EQ (page.error, "Malformed response");
    EXPECT_TRUE (page.presets.empty());
}

} // namespace
