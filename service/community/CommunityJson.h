#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace Service
{

/** JSON reading and writing shared by the community client's operations. */
struct CommunityJson
{
    /** Parses a reply body (see BoundedJson); anything but strict JSON within the bounds gives
        a void var. */
    static juce::var parse (const juce::String& text);

    /** The value's text (a missing key gives an empty text, a number its decimal text). */
    static juce::String text (const juce::var& object, const char* key);

    /** The value as an integer, 0 when missing or not a number; clamped to the type's range. */
    static int integer (const juce::var& object, const char* key);
    static juce::int64 integer64 (const juce::var& object, const char* key);

    /** A JSON object of string properties in the default multi-line layout. */
    static juce::String objectBody (std::initializer_list<std::pair<const char*, juce::String>> properties);
};

} // namespace Service
