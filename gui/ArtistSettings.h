#pragma once

#include "service/SettingsFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/**
    The user's artist name, which every preset the plug-in writes carries: the properties file
    "artist-settings" in the user's "Halvo Instruments" folder, key "artistName", beside the flag
    "doNotAskAgain" that stops the save prompt from asking for the name. Every call opens the file
    and releases it at once, so nothing is cached between calls and pending changes are saved.

    The setters never touch the disk: a value set is kept in memory and handed to the settings
    writer (Service::SettingsWriter), which reads the file and writes it with the value on a
    thread of its own, so a settings folder that does not answer never holds the message thread.
    Until the value is on disk, and for the rest of the session when its save failed (a full or
    read-only disk), reads answer with it, presets saved meanwhile carry it, and every later
    change writes it again together with its own. Each setter is told on the message thread
    whether the file took the value, or why not.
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

    /** Told on the message thread once the write that carried a value (or a newer one) ended:
        empty when the value is on disk, else why not ("Couldn't save the artist name: the disk
        is full"). Not told once nothing of ours that takes late answers is left (MessagePosts):
        whoever it serves checks that it still exists. */
    using Told = std::function<void (const juce::String& problem)>;

    /** Stores the name as given (no trimming) and returns at once; the file is written only when
        it holds another name. A name the disk refused is kept for the session. */
    static void setArtistName (const juce::String& name, Told told = {});

    /** The save prompt's "never ask" flag, false by default. */
    static bool readDoNotAskAgain();

    /** Sets the flag to true (it is never cleared) and returns at once, as setArtistName. */
    static void setDoNotAskAgain (Told told = {});

private:
    static void change (const char* key, const juce::String& value, const char* failurePrefix, Told told);
};
