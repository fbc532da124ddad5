#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/**
    The user's artist name, which every preset the plug-in writes carries: the properties file
    "artist-settings" in the user's "Halvo Instruments" folder, key "artistName".
*/
class ArtistSettings
{
public:
    static constexpr const char* applicationName = "artist-settings";
    static constexpr const char* artistNameKey = "artistName";
    static constexpr int saveDelayMs = 3000;

    /** Opens the file; a missing or unreadable one gives an empty property set. */
    static std::unique_ptr<juce::PropertiesFile> openSettingsFile();

    /** The stored artist name, empty by default. Opens and releases the file; writes nothing. */
    static juce::String readArtistName();
};
