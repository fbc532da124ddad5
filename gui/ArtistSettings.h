#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    The user's artist name, which every preset the plug-in writes carries: the properties file
    "artist-settings" in the user's "Halvo Instruments" folder, key "artistName", beside the flag
    "doNotAskAgain" that stops the save prompt from asking for the name.

    Nothing here waits for the disk (the folder may lie on a share that does not answer): reads
    answer with what is known (Service::KnownSettings): the file as last read on a thread of its
    own, begun early (readEarly) and kept for the whole process, with the values set this session
    over it; before that read has ended, the defaults or what was set this session. The setters
    keep a value in memory and hand it to the settings writer (Service::SettingsWriter), which
    reads the file and writes it with the value on a thread of its own. Until the value is on
    disk, and for the rest of the session when its save failed (a full or read-only disk), reads
    answer with it, presets saved meanwhile carry it, and every later change writes it again
    together with its own. Each setter is told on the message thread whether the file took the
    value, or why not.
*/
class ArtistSettings
{
public:
    static constexpr const char* applicationName = "artist-settings";
    static constexpr const char* artistNameKey = "artistName";
    static constexpr const char* doNotAskAgainKey = "doNotAskAgain";

    static constexpr const char* artistNameFailurePrefix = "Couldn't save the artist name";
    static constexpr const char* settingsFailurePrefix = "Couldn't save the artist settings";

    /** Begins a read of the file on a thread of its own unless one is under way (an instance's
        start, an editor's open): what it finds is known once it ends. */
    static void readEarly();

    /** The artist name known now, empty by default. `whenRead` runs on the message thread once
        the file's read under way ends (not when none is), once for each `teller`: whoever shows
        the name shows it anew. */
    static juce::String readArtistName (std::function<void()> whenRead = {}, const void* teller = nullptr);

    /** Told on the message thread once the write that carried a value (or a newer one) ended:
        empty when the value is on disk, else why not ("Couldn't save the artist name: the disk
        is full"). Not told once nothing of ours that takes late answers is left (MessagePosts):
        whoever it serves checks that it still exists. */
    using Told = std::function<void (const juce::String& problem)>;

    /** Stores the name as given (no trimming) and returns at once; the file is written only when
        it holds another name. A name the disk refused is kept for the session. */
    static void setArtistName (const juce::String& name, Told told = {});

    /** True once the file's values are known (its first read has ended, or a write of ours
        landed). */
    static bool isKnown();

    /** The save prompt's "never ask" flag as known now, false by default. */
    static bool readDoNotAskAgain();

    /** Sets the flag to true (it is never cleared) and returns at once, as setArtistName. */
    static void setDoNotAskAgain (Told told = {});

private:
    static void change (const char* key, const juce::String& value, const char* failurePrefix, Told told);
};
