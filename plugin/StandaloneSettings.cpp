#include "plugin/StandaloneSettings.h"

#include "service/TemporaryFiles.h"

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
    writer.post ([this, revision, document = settings.createDocument(), self = juce::WeakReference<StandaloneSettings> (this)]
    {
        const auto written = write (revision, document);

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
