#include "service/PresetLoadFailure.h"

#include "service/PresetFileLimits.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <sys/stat.h>
#endif

namespace Service
{

PresetLoadFailure whyPresetFileFailed (const juce::File& file)
{
    juce::MemoryBlock bytes;

    switch (readPresetFile (file, bytes).outcome)
    {
        case FileReadOutcome::read:             break;
        case FileReadOutcome::missing:          return PresetLoadFailure::missing;
        case FileReadOutcome::symbolicLinkLoop: return PresetLoadFailure::symbolicLinkLoop;
        case FileReadOutcome::notRegularFile:   return PresetLoadFailure::notRegularFile;
        case FileReadOutcome::tooLarge:         return PresetLoadFailure::tooLarge;
        case FileReadOutcome::unreadable:       return PresetLoadFailure::unreadable;
    }

    return PresetLoadFailure::damaged;
}

bool presetFileIsGone (const juce::File& file)
{
    const auto& path = file.getFullPathName();

    if (path.isEmpty())
        return true;

   #if JUCE_WINDOWS
    return ! file.exists();
   #else
    struct stat info {};
    return ::stat (path.toRawUTF8(), &info) != 0 && errno != ELOOP;
   #endif
}

juce::String describePresetLoadFailure (PresetLoadFailure failure)
{
    switch (failure)
    {
        case PresetLoadFailure::missing:          return "the file is no longer there";
        case PresetLoadFailure::symbolicLinkLoop: return "it is a symbolic link loop";
        case PresetLoadFailure::notRegularFile:   return "it is not a regular file";
        case PresetLoadFailure::unreadable:       return "the file can't be read";
        case PresetLoadFailure::tooLarge:         return "the file is too large to be a preset";
        case PresetLoadFailure::damaged:          break;
    }
    return "the file is damaged";
}

juce::String presetLoadFailureMessage (const juce::File& file, PresetLoadFailure failure)
{
    return "Couldn't load " + file.getFileNameWithoutExtension() + ": " + describePresetLoadFailure (failure);
}

} // namespace Service
