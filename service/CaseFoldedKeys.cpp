/*
 * Appends each text's upper-case UTF-8 to the shared buffer, converting ASCII bytes by arithmetic
 * and longer sequences through JUCE's character functions.
 */
#include "service/CaseFoldedKeys.h"

namespace Service
{

void CaseFoldedKeys::add (const juce::String& text)
{
    const auto start = bytes.size();
    const char* p = text.toRawUTF8();

    while (*p != 0)
    {
        const auto byte = static_cast<unsigned char> (*p);

        if (byte < 0x80)
        {
            bytes.push_back (static_cast<char> (byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte));
            ++p;
            continue;
        }

        juce::CharPointer_UTF8 in (p);
        const auto c = in.getAndAdvance();
        p = in.getAddress();

        char encoded[8] = {};
        juce::CharPointer_UTF8 out (encoded);
        out.write (juce::CharacterFunctions::toUpperCase (c));
        bytes.append (encoded, static_cast<size_t> (out.getAddress() - encoded));
    }

    // Offsets stay right when the buffer regrows; an empty text also gets a span, so indices
    // follow the order of adding.
    spans.emplace_back (start, bytes.size() - start);
}

} // namespace Service
