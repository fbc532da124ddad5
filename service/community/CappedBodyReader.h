#pragma once

#include <juce_core/juce_core.h>

namespace Service
{

/** The largest reply body or download the community client accepts. */
inline constexpr size_t maxCommunityReplyBytes = 32u * 1024u * 1024u;

/** Reads a connected web stream's body into memory, refusing to grow beyond a fixed size. */
struct CappedBody
{
    enum class Outcome
    {
        complete,
        tooLarge,  // declared or delivered more than the cap
        broken     // the transfer ended in an error (connection closed early, cancelled)
    };

    juce::MemoryBlock data;
    Outcome outcome = Outcome::complete;
};

CappedBody readCappedBody (juce::WebInputStream& stream, size_t maxBytes);

} // namespace Service
