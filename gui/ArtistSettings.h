#pragma once

#include "service/SettingsFile.h"

#include <juce_core/juce_core.h>

#include <memory>

/**
    The user's artist name, which every preset the plug-in writes carries: the properties file
    "artist-settings" in the user's "Halvo Instruments" folder, key "artistName", beside the flag
    "doNotAskAgain" that stops the save prompt from asking for the name. Every call opens the file
    and releases it at once, so nothing is cached between calls and pending changes are saved.

    A value whose save failed (a full or read-only disk) is kept in memory for the rest of the
    session: reads answer with it, presets saved meanwhile carry it, and every later change
    writes it again together with its own. The setters answer why the file could not be written.
*/
class ArtistSettings
{
public:
    static constexpr const char* applicationName = "artist-settings";
    static constexpr const char* artistNameKey = "artistName";
    static constexpr const char* doNotAskAgainKey = "doNotAskAgain";
    static constexpr int saveDelayMs = 3000;

    static constexpr const char* artistNameFailurePrefix = "Couldn't save the artist name";
    static constexpr const char* settingsFailurePrefix = "Couldn't save the artist settings";

    /** Opens the file, with the values of this session that could not be saved laid over it; a
        missing or unreadable one gives an empty property set. */
    static std::unique_ptr<Service::SettingsFile> openSettingsFile();

    /** The artist name, empty by default. Opens and releases the file; writes nothing. */
    static juce::String readArtistName();

    /** Stores the name as given (no trimming); the file is written only when the value changed.
        Empty when the name is on disk, else why not ("Couldn't save the artist name: the disk
        is full"); the name is kept for the session then. */
    static juce::String setArtistName (const juce::String& name);

    /** The save prompt's "never ask" flag, false by default. */
    static bool readDoNotAskAgain();

    /** Sets the flag to true and saves at once; it is never cleared. Empty when saved, else why
        not (the flag is kept for the session then). */
    static juce::String setDoNotAskAgain();

private:
    static juce::String save (Service::SettingsFile& settings, const char* failurePrefix);
};
