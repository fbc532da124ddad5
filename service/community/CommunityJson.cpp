/*
 * Turns JSON replies into plain values and writes small JSON request bodies. The readers take an
 * already parsed var and one key, and fall back to an empty text or 0 when the var holds no
 * object, so a failed parse can be passed straight to them. Both integer readers go through one
 * template that picks its conversion by the kind of value stored.
 */
#include "service/community/CommunityJson.h"

#include "service/BoundedJson.h"

#include <cmath>
#include <limits>

namespace Service
{

namespace
{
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

            // The range is checked before the cast because converting an out-of-range double to an
            // integer is undefined. For int, 3e9 gives 2147483647.
            if (d <= (double) std::numeric_limits<Int>::min())
                return std::numeric_limits<Int>::min();

            if (d >= (double) std::numeric_limits<Int>::max())
                return std::numeric_limits<Int>::max();

            // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
            return (Int) d;
        }

        if (value.isString())
        {
            const auto s = value.toString().trim();
            // Other characters are ruled out first, so "12.5" and "12 MB" give 0 instead of a
            // leading 12.
            return s.containsOnly ("-0123456789") && s.isNotEmpty()
                       ? (Int) juce::jlimit ((juce::int64) std::numeric_limits<Int>::min(),
                                             (juce::int64) std::numeric_limits<Int>::max(),
                                             s.getLargeIntValue())
                       : Int {};
        }

        return 0;
    }
}

juce::var CommunityJson::parse (const juce::String& text)
{
    return BoundedJson::parse (text).value_or (juce::var());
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
