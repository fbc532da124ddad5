/*
 * Collects the body in chunks of up to 65536 bytes and applies the cap twice, to the declared
 * length and to the bytes that arrive; data is filled only when the outcome is complete.
 */
#include "service/community/CappedBodyReader.h"

#include <array>

namespace Service
{

CappedBody readCappedBody (juce::WebInputStream& stream, size_t maxBytes)
{
    CappedBody result;

    const auto declared = stream.getTotalLength();

    // An unknown length (-1) passes here, leaving the cap to the loop.
    if (declared > 0 && (juce::uint64) declared > (juce::uint64) maxBytes)
    {
        result.outcome = CappedBody::Outcome::tooLarge;
        return result;
    }

    juce::MemoryOutputStream out;
    std::array<char, 65536> buffer {};

    for (;;)
    {
        const auto got = stream.read (buffer.data(), (int) buffer.size());

        if (got <= 0)
            break;

        // Tested before writing: with a cap of 100000, a second full chunk would make 131072 and
        // is refused.
        if (out.getDataSize() + (size_t) got > maxBytes)
        {
            result.outcome = CappedBody::Outcome::tooLarge;
            return result;
        }

        out.write (buffer.data(), (size_t) got);
    }

    // A transfer cut short (closed connection, cancel) must not pass for a complete body.
    if (stream.isError())
    {
        result.outcome = CappedBody::Outcome::broken;
        return result;
    }

    result.data.replaceAll (out.getData(), out.getDataSize());
    return result;
}

} // namespace Service
