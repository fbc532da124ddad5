#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>

namespace Service
{

/** Lets juce::String key the standard unordered containers. */
struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept { return static_cast<size_t> (s.hash()); }
};

/** Hashes and compares juce::String keys by their UTF-8 bytes (equal texts have equal bytes):
    much quicker for long keys such as full paths, which juce's own hash and comparison decode
    character by character. */
struct StringBytesHash
{
    size_t operator() (const juce::String& s) const noexcept { return std::hash<std::string_view>() (s.toRawUTF8()); }
};

struct StringBytesEqual
{
    bool operator() (const juce::String& a, const juce::String& b) const noexcept
    {
        return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) == 0;
    }
};

} // namespace Service
