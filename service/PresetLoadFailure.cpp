#include "service/PresetLoadFailure.h"

#include "service/PresetFileLimits.h"

namespace Service
{

PresetLoadFailure whyPresetFileFailed (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return PresetLoadFailure::missing;

    if (file.getSize() > maxPresetFileBytes)
        return PresetLoadFailure::tooLarge;

    juce::MemoryBlock bytes;
    return readPresetFile (file, bytes) ? PresetLoadFailure::damaged : PresetLoadFailure::unreadable;
}

juce::String describePresetLoadFailure (PresetLoadFailure failure)
{
    switch (failure)
    {
        case PresetLoadFailure::missing:    return "the file is no longer there";
        case PresetLoadFailure::unreadable: return "the file can't be read";
        case PresetLoadFailure::tooLarge:   return "the file is too large to be a preset";
        case PresetLoadFailure::damaged:    break;
    }
    return "the file is damaged";
}

juce::String presetLoadFailureMessage (const juce::File& file, PresetLoadFailure failure)
{
    return "Couldn't load " + file.getFileNameWithoutExtension() + ": " + describePresetLoadFailure (failure);
}

} // namespace Service
