#pragma once

#include <juce_core/juce_core.h>

namespace Service::WriteProblem
{

/** Why the target could not be written, in the words a user reads: a folder stands where the
    file goes, the folder cannot be made, or what the system answered the write with (a full
    disk, a read-only folder or disk, ...; systemError is its errno, 0 when there was none).
    Every file the product writes reports its failures in these words. */
juce::String describe (const juce::File& target, int systemError);

/** `what` ("Couldn't save the artist name"), a colon and the reason. */
juce::String sentence (const juce::String& what, const juce::File& target, int systemError);

} // namespace Service::WriteProblem
