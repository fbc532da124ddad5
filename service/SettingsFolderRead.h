#pragma once

#include "service/PresetFileLimits.h"

#include <juce_core/juce_core.h>

namespace Service
{

/**
    Reads a file of the product's own settings folder as preset files are read (readRegularFile):
    only a regular file of at most maxBytes, looked at without blocking. Anything else standing at
    its path (a pipe, a device, a folder, a file too large, one whose links loop) is refused and
    said once per path in this process, on the log; the caller then starts from its defaults, and
    its next save puts a file of its own in the place of what is there. A missing file is no
    refusal.
*/
FileRead readSettingsFolderFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination);

/** The line readSettingsFolderFile logs for a refused read. */
juce::String describeRefusedSettingsFile (const juce::File& file, FileReadOutcome outcome, juce::int64 maxBytes);

} // namespace Service
