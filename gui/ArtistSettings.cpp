#include "gui/ArtistSettings.h"

#include "service/AppDataPaths.h"
#include "service/MessagePosts.h"
#include "service/SettingsWriter.h"
#include "service/WriteProblem.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace
{
/** Values set this session that the file may not hold yet (handed to the writer, or refused by
    the disk), by the file they belong to: tests and users may point the settings folder
    elsewhere, and a value kept for one file never shows in another. */
struct SessionValues
{
    std::mutex lock;
    juce::String path;
    juce::StringPairArray values;
    std::uint64_t revision = 0;   // counts the values set
    std::uint64_t carried = 0;    // the revision the write under way carries

    void layOver (Service::SettingsFile& settings)
    {
        const std::scoped_lock guard (lock);

        if (path != settings.getFile().getFullPathName())
            return;

        // Straight into the set: a value laid over for reading does not mark the file as changed.
        for (int i = 0; i < values.size(); ++i)
            settings.getAllProperties().set (values.getAllKeys()[i], values.getAllValues()[i]);
    }

    /** A value set this session for the file and not known to be on disk yet: what a read of the
        file would answer, with these laid over it. */
    std::optional<juce::String> find (const juce::File& file, const char* key)
    {
        const std::scoped_lock guard (lock);
        if (path != file.getFullPathName() || ! values.containsKey (key))
            return std::nullopt;
        return values[key];
    }

    void set (const juce::File& file, const char* key, const juce::String& value)
    {
        const std::scoped_lock guard (lock);

        if (path != file.getFullPathName())
        {
            path = file.getFullPathName();
            values.clear();
        }
        values.set (key, value);
        ++revision;
    }

    /** On the writer's thread: what the file holds with this session's values over it, or
        nothing when it holds them already. */
    std::optional<juce::String> documentFor (const juce::File& file)
    {
        Service::SettingsFile settings (file);
        const std::scoped_lock guard (lock);

        if (path != file.getFullPathName())
            return std::nullopt;

        carried = revision;
        bool holdsThem = true;
        for (int i = 0; i < values.size(); ++i)
        {
            const auto& key = values.getAllKeys()[i];
            holdsThem = holdsThem && settings.containsKey (key) && settings.getValue (key) == values.getAllValues()[i];
            settings.getAllProperties().set (key, values.getAllValues()[i]);
        }
        if (holdsThem)
            return std::nullopt;
        return settings.createDocument();
    }

    /** On the writer's thread, once the write documentFor made ended: the values it carried are
        on disk unless one was set since (a newer write then carries them all). */
    void written (const juce::File& file, bool landed)
    {
        const std::scoped_lock guard (lock);

        if (landed && path == file.getFullPathName() && carried == revision)
            values.clear();
    }
};

SessionValues& sessionValues()
{
    static SessionValues instance;
    return instance;
}
} // namespace

std::unique_ptr<Service::SettingsFile> ArtistSettings::openSettingsFile()
{
    auto settings = Service::AppDataPaths::openPropertiesFile (applicationName);
    sessionValues().layOver (*settings);
    return settings;
}

void ArtistSettings::change (const char* key, const juce::String& value, const char* failurePrefix, Told told)
{
    const auto file = Service::AppDataPaths::propertiesFile (applicationName);
    sessionValues().set (file, key, value);

    // Latest wins: a newer change replaces one still waiting, and its document carries both.
    Service::SettingsWriter::handOverMade (file, [file] { return sessionValues().documentFor (file); },
                                           [file, failurePrefix, told = std::move (told)] (const Service::AtomicFileWriter::Outcome& outcome)
    {
        sessionValues().written (file, (bool) outcome);
        if (! told)
            return;
        const auto problem = outcome ? juce::String() : Service::WriteProblem::sentence (failurePrefix, file, outcome.systemError);
        Service::MessagePosts::post ([told, problem] { told (problem); });
    });
}

juce::String ArtistSettings::readArtistName()
{
    // A value of this session needs no look at the disk, which may be what holds it up.
    if (const auto set = sessionValues().find (Service::AppDataPaths::propertiesFile (applicationName), artistNameKey))
        return *set;
    const auto settings = openSettingsFile();
    return settings->getValue (artistNameKey);
}

void ArtistSettings::setArtistName (const juce::String& name, Told told)
{
    change (artistNameKey, name, artistNameFailurePrefix, std::move (told));
}

bool ArtistSettings::readDoNotAskAgain()
{
    if (const auto set = sessionValues().find (Service::AppDataPaths::propertiesFile (applicationName), doNotAskAgainKey))
        return set->getIntValue() != 0;
    const auto settings = openSettingsFile();
    return settings->getBoolValue (doNotAskAgainKey, false);
}

void ArtistSettings::setDoNotAskAgain (Told told)
{
    change (doNotAskAgainKey, "1", settingsFailurePrefix, std::move (told));
}
