#pragma once

#include <juce_core/juce_core.h>

#include <string>

/**
    Comparing preset file paths the way the file system does: letter case counts where the file
    system keeps it apart (Linux: "Warm.tfunc" and "warm.tfunc" are two files) and only where it
    does not is it ignored.
*/
namespace Service::FilePaths
{

/** True when both name the same file on this platform's file system. */
inline bool same (const juce::File& a, const juce::File& b)
{
    return a == b; // juce::File compares as the platform's file names do
}

inline bool same (const juce::File& a, const juce::String& fullPath)
{
    return a.getFullPathName().isNotEmpty() && a == juce::File (fullPath);
}

/** A text equal for two paths exactly when same() holds, for sets and maps. */
inline std::string key (const juce::File& file)
{
    const auto& path = file.getFullPathName();
    return (juce::File::areFileNamesCaseSensitive() ? path : path.toLowerCase()).toStdString();
}

/** True when the path lies inside the folder's prefix as the file system compares names. */
inline bool startsWithFolder (const juce::String& path, const juce::String& folderWithSeparator)
{
    return juce::File::areFileNamesCaseSensitive() ? path.startsWith (folderWithSeparator)
                                                   : path.startsWithIgnoreCase (folderWithSeparator);
}

/** Display order: ignoring case, then (for names that differ only in case) the exact text, so
    two such files keep one fixed order. */
inline bool displayOrderLess (const juce::File& a, const juce::File& b)
{
    const auto& pa = a.getFullPathName();
    const auto& pb = b.getFullPathName();

    if (const auto ignoringCase = pa.compareIgnoreCase (pb); ignoringCase != 0)
        return ignoringCase < 0;

    return pa.compare (pb) < 0;
}

} // namespace Service::FilePaths
