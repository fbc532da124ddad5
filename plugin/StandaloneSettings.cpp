#include "plugin/StandaloneSettings.h"

#include "service/TemporaryFiles.h"

#include <chrono>
#include <utility>

juce::File StandaloneSettings::defaultFile (const juce::String& applicationName)
{
    // The options JUCE's Standalone app gives its settings file, so existing settings are found.
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";
   #endif
    return options.getDefaultFile();
}

StandaloneSettings::StandaloneSettings (const juce::File& file) : settings (file, *this)
{
    // What a write cut short (a crash, a kill, a power loss) left beside the file, before any
    // write of this process; the folder is shared with other programs: only this file's.
    writer.post ([file] { Service::TemporaryFiles::removeLeftBehindOf (file); });
}

StandaloneSettings::~StandaloneSettings()
{
    stopTimer();
    // A write under way ends before the values it copied from go.
    writer.stop();

    // Saves whose copy was never written end now, as not written.
    const std::lock_guard held (handOverLock);
    if (waiting.has_value())
        for (const auto& waiter : waiting->waiters)
            waiter.save->end (false, juce::String (failurePrefix) + ": the app ended before they were written");
}

void StandaloneSettings::WatchedFile::propertyChanged()
{
    SettingsFile::propertyChanged();
    owner.changes.fetch_add (1);

    // The holder may change a value off the message thread (never in practice); the timer is
    // started where timers may be.
    if (auto* messages = juce::MessageManager::getInstanceWithoutCreating(); messages != nullptr && messages->isThisTheMessageThread())
        owner.startTimer (saveDelayMs);
}

bool StandaloneSettings::isSaved() const
{
    return onDisk.load() == changes.load();
}

Service::AtomicFileWriter::Outcome StandaloneSettings::write (std::uint64_t revision, const juce::String& document)
{
    // A later copy already reached the disk: this one would take changes back.
    if (revision <= onDisk.load())
        return { true, 0 };

    const auto written = settings.writeDocument (document);
    if (written)
        onDisk = revision;

    return written;
}

void StandaloneSettings::handOver (std::optional<Waiter> waiter)
{
    // The count is read before the copy is made: a change in between is in the copy and is
    // written again by the next save, never lost.
    Copy copy;
    copy.revision = changes.load();
    copy.document = settings.createDocument();

    bool callWriter = false;
    {
        const std::lock_guard held (handOverLock);

        if (waiter.has_value())
        {
            // The write under way, if any, is the one this save meets: its failure is told with it.
            waiter->met = underWay;
            copy.waiters.push_back (std::move (*waiter));
        }

        // A copy still waiting is older: this one replaces it, with the saves that waited for it.
        if (waiting.has_value())
        {
            for (auto& earlier : waiting->waiters)
                copy.waiters.push_back (std::move (earlier));
            if (waiting->revision > copy.revision)
            {
                copy.revision = waiting->revision;
                copy.document = std::move (waiting->document);
            }
        }

        waiting = std::move (copy);
        callWriter = ! std::exchange (writerCalled, true);
    }

    if (callWriter)
        writer.post ([this] { writeWaitingCopies(); });
}

void StandaloneSettings::writeWaitingCopies()
{
    for (;;)
    {
        Copy copy;
        auto end = std::make_shared<WriteEnd>();
        {
            const std::lock_guard held (handOverLock);

            if (! waiting.has_value() || Service::SerialJobThread::currentJobShouldStop())
            {
                writerCalled = false;
                return;
            }

            copy = std::move (*waiting);
            waiting.reset();
            underWay = end;
        }

        const auto written = write (copy.revision, copy.document);
        end->problem = written ? juce::String() : settings.describeFailure (failurePrefix, written);
        {
            const std::lock_guard held (handOverLock);
            underWay = nullptr;
        }

        // The writer writes one copy at a time: a write a save met has ended by now.
        for (const auto& waiter : copy.waiters)
        {
            juce::StringArray problems;
            problems.add (waiter.met != nullptr ? waiter.met->problem : juce::String());
            problems.addIfNotAlreadyThere (end->problem);
            problems.removeEmptyStrings();
            waiter.save->end ((bool) written, problems.joinIntoString ("\n"));
        }

        // A failure of a queued save is told by its caller; a success ends a run of failures.
        if (written || copy.waiters.empty())
        {
            juce::MessageManager::callAsync ([self = juce::WeakReference<StandaloneSettings> (this), written]
            {
                if (auto* owner = self.get())
                    owner->tellOutcome (written);
            });
        }
    }
}

juce::String StandaloneSettings::saveNow()
{
    stopTimer();

    if (isSaved())
        return {};

    auto save = std::make_shared<QueuedSave>();
    handOver (Waiter { save, nullptr });
    save->waitFor (-1);
    return save->isOnDisk() ? juce::String() : save->problem();
}

std::shared_ptr<const StandaloneSettings::QueuedSave> StandaloneSettings::queueSave()
{
    stopTimer();

    auto save = std::make_shared<QueuedSave>();
    handOver (Waiter { save, nullptr });
    return save;
}

bool StandaloneSettings::QueuedSave::waitFor (int timeoutMs) const
{
    std::unique_lock held (lock);
    const auto isEnded = [this] { return hasEnded; };

    if (timeoutMs < 0)
    {
        ended.wait (held, isEnded);
        return true;
    }

    return ended.wait_for (held, std::chrono::milliseconds (timeoutMs), isEnded);
}

bool StandaloneSettings::QueuedSave::isOnDisk() const
{
    const std::lock_guard held (lock);
    return written;
}

juce::String StandaloneSettings::QueuedSave::problem() const
{
    const std::lock_guard held (lock);
    return why;
}

void StandaloneSettings::QueuedSave::end (bool onDisk, const juce::String& problem)
{
    {
        const std::lock_guard held (lock);
        if (hasEnded)
            return;

        hasEnded = true;
        written = onDisk;
        why = problem;
    }

    ended.notify_all();
}

void StandaloneSettings::timerCallback()
{
    stopTimer();
    saveLater();
}

void StandaloneSettings::saveLater()
{
    if (! isSaved())
        handOver (std::nullopt);
}

void StandaloneSettings::tellOutcome (const Service::AtomicFileWriter::Outcome& outcome)
{
    if (outcome)
    {
        failureTold = false;
        return;
    }

    if (std::exchange (failureTold, true) || ! onSaveFailed)
        return;

    onSaveFailed (settings.describeFailure (failurePrefix, outcome));
}
