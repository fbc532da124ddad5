#include "service/PresetFileLimits.h"

namespace Service
{

bool readPresetFile (const juce::File& file, juce::MemoryBlock& destination)
{
    destination.reset();

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    // Bounded again while reading: the file may have grown since its size was asked.
    const auto numRead = in.readIntoMemoryBlock (destination, static_cast<ssize_t> (maxPresetFileBytes) + 1);

    if (numRead > static_cast<size_t> (maxPresetFileBytes) || in.getStatus().failed())
    {
        destination.reset();
        return false;
    }

    return true;
}

} // namespace Service
