#pragma once

#include <juce_core/juce_core.h>

namespace Service
{

/** Largest preset file read into memory. A plug-in preset of 100 painted lanes stays far below
    it; anything bigger is not a preset and is refused before it is read. */
constexpr juce::int64 maxPresetFileBytes = 64 * 1024 * 1024;

/** Reads a whole preset file; false for a folder, a missing or unreadable file, or one larger
    than maxPresetFileBytes. */
bool readPresetFile (const juce::File& file, juce::MemoryBlock& destination);

} // namespace Service
