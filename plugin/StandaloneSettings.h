#pragma once

#include "service/AtomicFileWriter.h"
#include "service/SerialJobThread.h"
#include "service/SettingsFile.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

/**
    The Standalone app's settings (audio device set-up, the plug-in's state, the last state file)
    in the file and layout JUCE's own Standalone app uses ("Pellucite Vivuzedude.settings" in
    ~/.config, properties-file XML), written through the checked write of every settings file.

    The app's plug-in holder only sets values; this object saves them shortly after a change (a
    run of changes, a window drag, gives one write) and when asked, so a session ended without a
    close (a logout's signal, a crash, a lost display) still finds them. A save after a change is
    written by a thread of its own: the message thread takes a copy of the values and never waits
    for the disk. One that the disk refuses leaves the file as it was and the values in memory,
    tells onSaveFailed once (until a save works again) in words naming the cause, and is tried
    again at the next change and at quitting. A save asked for (saveNow, the quit's last) writes
    on the calling thread, after any write under way, and returns why it failed and tells nobody:
    its caller does. A save queued (the close's) writes on the writer thread, after any write
    under way, so the message thread never waits for a disk that holds a write up; its caller
    waits for it as long as it chooses and learns why it, or the write it met, failed. Writes
    never overtake each other: an older copy never replaces a newer one. Temporary files that
    writes cut short left beside the file are swept as it is opened.
    Message thread only, except getProperties(), which any thread may set.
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
    const juce::File& getFile() const noexcept { return settings.getFile(); }

    /** Saves what changed since the last write that worked; empty when it is on disk, else why
        not. */
    juce::String saveNow();

    /** A save handed to the writer thread, behind the writes already there. */
    class QueuedSave final
    {
    public:
        /** True once it has ended (written, refused, or dropped with the writer); waits at most
            timeoutMs for that, without a limit when it is negative. Any thread. */
        bool waitFor (int timeoutMs) const;

        /** Once ended: true when the values it copied are on disk. */
        bool isOnDisk() const;

        /** Once ended: why its write, or the write under way that it met, failed; empty when
            both worked. The write met may fail while this one lands: nothing is lost then. */
        juce::String problem() const;

    private:
        friend class StandaloneSettings;
        void end (bool onDisk, const juce::String& problem);

        mutable std::mutex lock;
        mutable std::condition_variable ended;
        bool hasEnded = false;
        bool written = false;
        juce::String why;
    };

    /** Saves the values as they are now without waiting for the disk: written after the write
        under way (if any), whose outcome it reports too. */
    std::shared_ptr<const QueuedSave> queueSave();

    /** True when the values in memory are all on disk. */
    bool isSaved() const;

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
    void saveLater();
    Service::AtomicFileWriter::Outcome write (std::uint64_t revision, const juce::String& document);
    void tellOutcome (const Service::AtomicFileWriter::Outcome& outcome);

    // The outcome of a save after a change, for a queued save that comes after it.
    struct LaterOutcome
    {
        std::atomic<bool> ended { false };
        juce::String problem; // set before `ended`
    };

    WatchedFile settings;
    // Counts the changes of the values; the disk holds those up to `onDisk`.
    std::atomic<std::uint64_t> changes { 0 };
    mutable std::mutex writeOrder;
    std::uint64_t onDisk = 0; // guarded by writeOrder
    bool failureTold = false;
    std::shared_ptr<LaterOutcome> lastSaveLater; // message thread
    // Last: it goes first, so no write outlives what it uses.
    Service::SerialJobThread writer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneSettings)
    JUCE_DECLARE_NON_COPYABLE (StandaloneSettings)
};
