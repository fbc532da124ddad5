/*
 * Sorts out why a preset file could not be used and words the reason for the user. The kind of
 * entry is asked first, through stat, and only if that finds no problem is the file read to learn
 * more. The outcome of a read is mapped onto the same set of reasons, which the message functions
 * at the end put into sentences. Nothing is cached, so each question to the disk describes the
 * file as it is at that moment.
 */
#include "service/PresetLoadFailure.h"

#include "service/PresetFileLimits.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <sys/stat.h>
#endif

namespace Service
{

namespace
{
#if ! JUCE_WINDOWS
// The mode comes from stat, which follows links, so a link is judged by its target.
std::optional<PresetLoadFailure> kindOf (mode_t mode)
{
    if (S_ISREG (mode))
        return std::nullopt;
    if (S_ISFIFO (mode))
        return PresetLoadFailure::namedPipe;
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return PresetLoadFailure::device;
    if (S_ISDIR (mode))
        return PresetLoadFailure::folder;
    if (S_ISSOCK (mode))
        return PresetLoadFailure::socket;
    return PresetLoadFailure::notRegularFile;
}
#endif
} // namespace

// An empty result does not prove that a file exists: a missing entry gives it too, and so does a
// stat that fails for another reason than a link loop. Callers learn those reasons from the read
// that follows.
std::optional<PresetLoadFailure> presetEntryKindProblem (const juce::File& file)
{
    const auto& path = file.getFullPathName();

    if (path.isEmpty())
        return std::nullopt;

   #if JUCE_WINDOWS
    if (file.isDirectory())
        return PresetLoadFailure::folder;
    return std::nullopt;
   #else
    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) == 0)
        return kindOf (info.st_mode);

    // A loop makes stat itself fail, so it shows in errno and not in a mode.
    if (errno == ELOOP)
        return PresetLoadFailure::symbolicLinkLoop;

    return std::nullopt;
   #endif
}

// Not the plain opposite of presetEntryKindProblem: for a missing file that one reports no
// problem, while this returns false.
bool isRegularPresetEntry (const juce::File& file)
{
    const auto& path = file.getFullPathName();

    if (path.isEmpty())
        return false;

   #if JUCE_WINDOWS
    return file.existsAsFile();
   #else
    struct stat info {};
    return ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #endif
}

PresetLoadFailure whyPresetFileFailed (const juce::File& file)
{
    // The kind first, by a stat: a pipe or a device is named without being touched.
    if (const auto kind = presetEntryKindProblem (file))
        return *kind;

    // The bytes are dropped; only the outcome counts. A complete read leaves no refusal, so the
    // content must be at fault and the answer is damaged.
    juce::MemoryBlock bytes;
    return refusalOfRead (file, readPresetFile (file, bytes).outcome).value_or (PresetLoadFailure::damaged);
}

std::optional<PresetLoadFailure> refusalOfRead (const juce::File& file, FileReadOutcome outcome)
{
    switch (outcome)
    {
        case FileReadOutcome::read:             break;
        case FileReadOutcome::missing:          return PresetLoadFailure::missing;
        case FileReadOutcome::symbolicLinkLoop: return PresetLoadFailure::symbolicLinkLoop;
        // The read only knows that the entry is no regular file, so the path is looked at again
        // for the exact kind. If it has changed since and shows no problem, the general reason
        // stands.
        case FileReadOutcome::notRegularFile:   return presetEntryKindProblem (file).value_or (PresetLoadFailure::notRegularFile);
        case FileReadOutcome::tooLarge:         return PresetLoadFailure::tooLarge;
        case FileReadOutcome::unreadable:       return PresetLoadFailure::unreadable;
    }
    return std::nullopt;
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
    // A link whose target is missing counts as gone, because stat follows it. A loop fails too,
    // but its links still stand there.
    return ::stat (path.toRawUTF8(), &info) != 0 && errno != ELOOP;
   #endif
}

juce::String describePresetLoadFailure (PresetLoadFailure failure)
{
    switch (failure)
    {
        case PresetLoadFailure::missing:          return "the file is gone";
        case PresetLoadFailure::symbolicLinkLoop: return "it is a symbolic link loop";
        case PresetLoadFailure::namedPipe:        return "it is a named pipe";
        case PresetLoadFailure::device:           return "it is a device";
        case PresetLoadFailure::folder:           return "it is a folder";
        case PresetLoadFailure::socket:           return "it is a socket";
        case PresetLoadFailure::notRegularFile:   return "it is not a regular file";
        case PresetLoadFailure::unreadable:       return "the file can't be read";
        case PresetLoadFailure::tooLarge:         return "the file is too large to be a preset";
        case PresetLoadFailure::notAnswering:     return "the file does not answer";
        case PresetLoadFailure::damaged:          break;
    }
    return "the file is damaged";
}

// With "load", a file "Warm.abc" and tooLarge this gives "Couldn't load Warm: the file is too
// large to be a preset".
juce::String presetFailureMessage (const juce::String& verb, const juce::File& file, PresetLoadFailure failure)
{
    return "Couldn't " + verb + " " + file.getFileNameWithoutExtension() + ": " + describePresetLoadFailure (failure);
}

// The disk is not asked here: the caller must already know that the file is gone.
juce::String presetInForceMissingMessage (const juce::File& file)
{
    return "Couldn't find " + file.getFileNameWithoutExtension() + ": the file is gone";
}

juce::String presetLoadFailureMessage (const juce::File& file, PresetLoadFailure failure)
{
    return presetFailureMessage ("load", file, failure);
}

// May read the whole file again to find the reason; use the other overload when the reason is
// already known.
juce::String presetLoadFailureMessage (const juce::File& file)
{
    return presetLoadFailureMessage (file, whyPresetFileFailed (file));
}

} // namespace Service
