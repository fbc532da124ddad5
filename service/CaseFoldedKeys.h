#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Service
{

/** Texts converted to upper case, stored as UTF-8 in one buffer. Byte-wise comparison of UTF-8
    follows code-point order, so comparing two keys is comparing the texts ignoring case (the first
    differing upper-case code point decides; a prefix comes first), the rule of
    juce::String::compareIgnoreCase, without converting characters on every comparison. */
class CaseFoldedKeys
{
public:
    /** Room for `count` keys of about `typicalLength` bytes, so filling rarely regrows. */
    explicit CaseFoldedKeys (size_t count, size_t typicalLength = 16)
    {
        spans.reserve (count);
        bytes.reserve (count * typicalLength);
    }

    void add (const juce::String& text);

    std::string_view operator[] (size_t i) const
    {
        return { bytes.data() + spans[i].first, spans[i].second };
    }

private:
    std::string bytes;
    std::vector<std::pair<size_t, size_t>> spans;
};

} // namespace Service
