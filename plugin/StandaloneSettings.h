#pragma once

#include "service/SettingsFile.h"

#include <juce_events/juce_events.h>

#include <functional>

/**
    The Standalone app's settings (audio device set-up, the plug-in's state, the last state file)
    in the file and layout JUCE's own Standalone app uses ("Pellucite Vivuzedude.settings" in
    ~/.config, properties-file XML), written through the checked write of every settings file.

    The app's plug-in holder only sets values; this object saves them shortly after a change (a
    run of changes, a window drag, gives one write) and when asked, so a session ended without a
    close (a logout's signal, a crash) still finds them. A save after a change that the disk
    refuses leaves the file as it was and the values in memory, tells onSaveFailed once (until a
    save works again) in words naming the cause, and is tried again at the next change and at
    quitting. A save asked for returns why it failed and tells nobody: its caller does.
    Message thread only.
*/
class StandaloneSettings final : private juce::Timer
{
public:
    static constexpr int saveDelayMs = 250;
    static constexpr const char* failurePrefix = "Couldn't save the Standalone settings";

    /** The file JUCE's Standalone app keeps its settings in for the application name. */
    static juce::File defaultFile (const juce::String& applicationName);

    explicit StandaloneSettings (const juce::File& file);
    ~StandaloneSettings() override;

    /** What the plug-in holder writes into. */
    juce::PropertySet& getProperties() noexcept { return settings; }

    /** Saves what changed; empty when it is on disk, else why not. */
    juce::String saveNow();

    /** Told on the message thread when a save after a change failed, with why; once per run of
        failures. */
    std::function<void (const juce::String&)> onSaveFailed;

private:
    class WatchedFile final : public Service::SettingsFile
    {
    public:
        WatchedFile (const juce::File& f, StandaloneSettings& o) : SettingsFile (f), owner (o) {}
        void propertyChanged() override;

    private:
        StandaloneSettings& owner;
    };

    void timerCallback() override;

    WatchedFile settings;
    bool failureTold = false;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSettings)
};
