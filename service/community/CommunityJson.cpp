#include "service/community/CommunityJson.h"

#include <cmath>
#include <limits>

namespace Service
{

namespace
{
    // juce::JSON parses recursively; a hostile body of nested brackets must not exhaust the
    // worker's stack.
    constexpr int maxReplyNesting = 200;

    template <typename Int>
    Int clampedInteger (const juce::var& value)
    {
        if (value.isInt() || value.isInt64() || value.isBool())
        {
            const auto v = (juce::int64) value;
            return (Int) juce::jlimit ((juce::int64) std::numeric_limits<Int>::min(),
                                       (juce::int64) std::numeric_limits<Int>::max(), v);
        }

        if (value.isDouble())
        {
            const auto d = (double) value;

            if (std::isnan (d))
                return 0;

            if (d <= (double) std::numeric_limits<Int>::min())
                return std::numeric_limits<Int>::min();

            if (d >= (double) std::numeric_limits<Int>::max())
                return std::numeric_limits<Int>::max();

            return (Int) d;
        }

        if (value.isString())
        {
            const auto s = value.toString().trim();
            return s.containsOnly ("-0123456789") && s.isNotEmpty()
                       ? (Int) juce::jlimit ((juce::int64) std::numeric_limits<Int>::min(),
                                             (juce::int64) std::numeric_limits<Int>::max(),
                                             s.getLargeIntValue())
                       : Int {};
        }

        return 0;
    }
}

bool CommunityJson::hasSafeNesting (const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)            escaped = false;
            else if (c == '\\')     escaped = true;
            else if (c == '"')      inString = false;
            continue;
        }

        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }

    return true;
}

juce::var CommunityJson::parse (const juce::String& text)
{
    if (! hasSafeNesting (text, maxReplyNesting))
        return {};

    return juce::JSON::parse (text);
}

juce::String CommunityJson::text (const juce::var& object, const char* key)
{
    if (auto* o = object.getDynamicObject())
        return o->getProperty (key).toString();

    return {};
}

int CommunityJson::integer (const juce::var& object, const char* key)
{
    if (auto* o = object.getDynamicObject())
        return clampedInteger<int> (o->getProperty (key));

    return 0;
}

juce::int64 CommunityJson::integer64 (const juce::var& object, const char* key)
{
    if (auto* o = object.getDynamicObject())
        return clampedInteger<juce::int64> (o->getProperty (key));

    return 0;
}

juce::String CommunityJson::objectBody (std::initializer_list<std::pair<const char*, juce::String>> properties)
{
    juce::DynamicObject::Ptr object (new juce::DynamicObject());

    for (const auto& [key, value] : properties)
        object->setProperty (key, value);

    return juce::JSON::toString (juce::var (object.get()));
}

} // namespace Service
