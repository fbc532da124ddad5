/*
 * Reads a settings file through readRegularFile and logs a refusal the first time a path gives
 * one. The caller gets the read's result unchanged, logged or not.
 */
#include "service/SettingsFolderRead.h"

#include <mutex>
#include <set>

namespace Service
{

juce::String describeRefusedSettingsFile (const juce::File& file, FileReadOutcome outcome, juce::int64 maxBytes)
{
    const auto why = [&]() -> juce::String
    {
        switch (outcome)
        {
            case FileReadOutcome::notRegularFile:   return "it is not a regular file";
            case FileReadOutcome::tooLarge:         return "it is larger than " + juce::String (maxBytes) + " bytes";
            case FileReadOutcome::symbolicLinkLoop: return "its symbolic links point round in a circle";
            case FileReadOutcome::unreadable:       return "it could not be read";
            // Neither is a refusal, so the reason stays empty; readSettingsFolderFile returns
            // before asking for a line about them.
            case FileReadOutcome::read:
            case FileReadOutcome::missing:          break;
        }
        return {};
    }();

    return "Ignored the settings file \"" + file.getFullPathName() + "\": " + why + "; defaults are used in its place";
}

FileRead readSettingsFolderFile (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination)
{
    const auto read = readRegularFile (file, maxBytes, destination);

    if (read.outcome == FileReadOutcome::read || read.outcome == FileReadOutcome::missing)
        return read;

    // Once per path: a file read at every save would otherwise fill the log.
    static std::mutex lock;
    static std::set<juce::String> told;
    bool first = false;
    {
        const std::lock_guard guard (lock);
        // The insert succeeds for a new path alone: a second refusal of the same file gives false,
        // even if its reason has changed.
        first = told.insert (file.getFullPathName()).second;
    }

    // Logged after the lock is released, so a slow log holds up no other thread's refusal.
    if (first)
        juce::Logger::writeToLog (describeRefusedSettingsFile (file, read.outcome, maxBytes));

    return read;
}

} // namespace Service
