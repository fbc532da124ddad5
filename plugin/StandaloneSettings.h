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
#include <optional>
#include <vector>

/**
    The Standalone app's settings (audio device set-up, the plug-in's state, the last state file)
    in the file and layout JUCE's own Standalone app uses ("Pellucite Vivuzedude.settings" in
    ~/.config, properties-file XML), written through the checked write of every settings file.

    The app's plug-in holder only sets values; this object saves them shortly after a change (a
    run of changes, a window drag, gives one write) and when asked, so a session ended without a
    close (a logout's signal, a crash, a lost display) still finds them. Every write runs on a
    thread of its own: the message thread only hands it a copy of the values, under a lock held
    for the hand-over alone, and never waits for the disk or for a write under way. Copies handed
    over while a write is under way (a disk that holds it up) wait as one: the newest replaces the
    older, and is written once that write has ended. A save that the disk refuses leaves the file
    as it was and the values in memory, tells onSaveFailed once (until a save works again) in
    words naming the cause, and is tried again at the next change and at quitting. A save queued
    (the close's) ends once its values, or newer ones, have been written or refused; its caller
    waits for it as long as it chooses and learns why it, or the write under way it met, failed.
    A save asked for (saveNow, the quit's last) waits for that without a limit and tells only the
    caller. An older copy never replaces a newer one on disk. Temporary files that writes cut
    short left beside the file are swept as it is opened.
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

    /** Saves what changed since the last write that worked, waiting for the writer as long as it
        takes; empty when it is on disk, else why not. */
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
        under way (if any), whose outcome it reports too. Never waits. */
    std::shared_ptr<const QueuedSave> queueSave();

    /** True when the values in memory are all on disk. Never waits. */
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

    // A write's ending, for a queued save that met it under way. Set and read on the writer.
    struct WriteEnd
    {
        juce::String problem;
    };

    struct Waiter
    {
        std::shared_ptr<QueuedSave> save;
        std::shared_ptr<const WriteEnd> met; // the write under way when it was queued, if any
    };

    // The values as they were at one moment, waiting for the writer.
    struct Copy
    {
        std::uint64_t revision = 0;
        juce::String document;
        std::vector<Waiter> waiters; // queued saves that end with this copy's write
    };

    /** Hands the values as they are now to the writer, in place of an older copy still waiting. */
    void handOver (std::optional<Waiter> waiter);
    void writeWaitingCopies();
    Service::AtomicFileWriter::Outcome write (std::uint64_t revision, const juce::String& document);
    void tellOutcome (const Service::AtomicFileWriter::Outcome& outcome);

    WatchedFile settings;
    // Counts the changes of the values; the disk holds those up to `onDisk`.
    std::atomic<std::uint64_t> changes { 0 };
    std::atomic<std::uint64_t> onDisk { 0 }; // set by the writer
    bool failureTold = false;                // message thread

    // Held only to hand a copy over or take it, never across a write.
    std::mutex handOverLock;
    std::optional<Copy> waiting;               // under handOverLock
    std::shared_ptr<WriteEnd> underWay;        // under handOverLock
    bool writerCalled = false;                 // under handOverLock: a job will take `waiting`

    // Last: it goes first, so no write outlives what it uses.
    Service::SerialJobThread writer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StandaloneSettings)
    JUCE_DECLARE_NON_COPYABLE (StandaloneSettings)
};
