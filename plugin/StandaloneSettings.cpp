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
    const std::lock_guard lock (writeOrder);
    return onDisk == changes.load();
}

Service::AtomicFileWriter::Outcome StandaloneSettings::write (std::uint64_t revision, const juce::String& document)
{
    const std::lock_guard lock (writeOrder);

    // A later copy already reached the disk: this one would take changes back.
    if (revision <= onDisk)
        return { true, 0 };

    const auto& file = settings.getFile();
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return { false, 0 };

    const auto text = document.toUTF8();
    const auto written = Service::AtomicFileWriter::writeVia (file, Service::AtomicFileWriter::temporaryFileFor (file),
                                                              text.getAddress(), text.sizeInBytes() - 1,
                                                              Service::AtomicFileWriter::Sync::toDisk);
    if (written)
        onDisk = revision;

    return written;
}

juce::String StandaloneSettings::saveNow()
{
    stopTimer();

    // The count is read before the copy is made: a change in between is in the copy and is
    // written again by the next save, never lost.
    const auto revision = changes.load();
    if (isSaved())
        return {};

    if (const auto written = write (revision, settings.createDocument()); ! written)
        return settings.describeFailure (failurePrefix, written);

    failureTold = false;
    return {};
}

std::shared_ptr<const StandaloneSettings::QueuedSave> StandaloneSettings::queueSave()
{
    stopTimer();

    // Ends the save however its job goes: run, or dropped unrun with the writer.
    struct Ending
    {
        std::shared_ptr<QueuedSave> save = std::make_shared<QueuedSave>();
        ~Ending() { save->end (false, juce::String (failurePrefix) + ": the app ended before they were written"); }
    };
    auto ending = std::make_shared<Ending>();
    auto save = ending->save;

    // A save after a change still to end is the write this one meets: its failure is told with it.
    auto met = lastSaveLater != nullptr && ! lastSaveLater->ended ? lastSaveLater : nullptr;

    const auto revision = changes.load();
    writer.post ([this, ending, met, revision, document = settings.createDocument()]
    {
        // The writer runs jobs in order: the write met has ended by now.
        const auto metProblem = met != nullptr && met->ended ? met->problem : juce::String();
        const auto written = write (revision, document);
        const auto ownProblem = written ? juce::String() : settings.describeFailure (failurePrefix, written);

        juce::StringArray problems;
        problems.add (metProblem);
        problems.addIfNotAlreadyThere (ownProblem);
        problems.removeEmptyStrings();
        ending->save->end ((bool) written, problems.joinIntoString ("\n"));
    });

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
    if (isSaved())
        return;

    const auto revision = changes.load();
    auto outcome = std::make_shared<LaterOutcome>();
    lastSaveLater = outcome;
    writer.post ([this, revision, outcome, document = settings.createDocument(), self = juce::WeakReference<StandaloneSettings> (this)]
    {
        const auto written = write (revision, document);

        if (! written)
            outcome->problem = settings.describeFailure (failurePrefix, written);
        outcome->ended = true;

        juce::MessageManager::callAsync ([self, written]
        {
            if (auto* owner = self.get())
                owner->tellOutcome (written);
        });
    });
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
