#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/**
    The user's artist name, which every preset the plug-in writes carries: the properties file
    "artist-settings" in the user's "Halvo Instruments" folder, key "artistName", beside the flag
    "doNotAskAgain" that stops the save prompt from asking for the name. Every call opens the file
    and releases it at once, so nothing is cached between calls and pending changes are saved.
*/
class ArtistSettings
{
public:
    static constexpr const char* applicationName = "artist-settings";
    static constexpr const char* artistNameKey = "artistName";
    static constexpr const char* doNotAskAgainKey = "doNotAskAgain";
    static constexpr int saveDelayMs = 3000;

    /** Opens the file; a missing or unreadable one gives an empty property set. */
    static std::unique_ptr<juce::PropertiesFile> openSettingsFile();

    /** The stored artist name, empty by default. Opens and releases the file; writes nothing. */
    static juce::String readArtistName();

    /** Stores the name as given (no trimming); the file is written only when the value changed. */
    static void setArtistName (const juce::String& name);

    /** The save prompt's "never ask" flag, false by default. */
    static bool readDoNotAskAgain();

    /** Sets the flag to true and saves at once; it is never cleared. */
    static void setDoNotAskAgain();
};
