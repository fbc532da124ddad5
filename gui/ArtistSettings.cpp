#include "gui/ArtistSettings.h"

#include "service/AppDataPaths.h"

#include <mutex>

namespace
{
/** Values whose save failed, by the file they belong to: tests and users may point the settings
    folder elsewhere, and a value kept for one file never shows in another. */
struct KeptValues
{
    std::mutex lock;
    juce::String path;
    juce::StringPairArray values;

    void layOver (Service::SettingsFile& settings)
    {
        const std::scoped_lock guard (lock);

        if (path != settings.getFile().getFullPathName())
            return;

        // Straight into the set: a value laid over for reading does not mark the file as changed.
        for (int i = 0; i < values.size(); ++i)
            settings.getAllProperties().set (values.getAllKeys()[i], values.getAllValues()[i]);
    }

    bool holdsFor (const Service::SettingsFile& settings)
    {
        const std::scoped_lock guard (lock);
        return values.size() > 0 && path == settings.getFile().getFullPathName();
    }

    void keep (Service::SettingsFile& settings)
    {
        const std::scoped_lock guard (lock);
        path = settings.getFile().getFullPathName();
        values = settings.getAllProperties();
    }

    void forget (const Service::SettingsFile& settings)
    {
        const std::scoped_lock guard (lock);

        if (path == settings.getFile().getFullPathName())
            values.clear();
    }
};

KeptValues& kept()
{
    static KeptValues instance;
    return instance;
}
} // namespace

std::unique_ptr<Service::SettingsFile> ArtistSettings::openSettingsFile()
{
    auto settings = Service::AppDataPaths::openPropertiesFile (applicationName);
    kept().layOver (*settings);
    return settings;
}

juce::String ArtistSettings::save (Service::SettingsFile& settings, const char* failurePrefix)
{
    if (const auto written = settings.save(); ! written)
    {
        kept().keep (settings);
        return settings.describeFailure (failurePrefix, written);
    }

    kept().forget (settings);
    return {};
}

juce::String ArtistSettings::readArtistName()
{
    const auto settings = openSettingsFile();
    return settings->getValue (artistNameKey);
}

juce::String ArtistSettings::setArtistName (const juce::String& name)
{
    const auto settings = openSettingsFile();

    // An unchanged name is written only while what this session set is not on disk yet. The
    // values' lock is let go before the save, which takes the file's write order first.
    {
        const juce::ScopedLock lock (settings->getLock());

        if (settings->containsKey (artistNameKey) && settings->getValue (artistNameKey) == name && ! kept().holdsFor (*settings))
            return {};

        settings->setValue (artistNameKey, name);
    }
    return save (*settings, artistNameFailurePrefix);
}

bool ArtistSettings::readDoNotAskAgain()
{
    const auto settings = openSettingsFile();
    return settings->getBoolValue (doNotAskAgainKey, false);
}

juce::String ArtistSettings::setDoNotAskAgain()
{
    const auto settings = openSettingsFile();
    {
        const juce::ScopedLock lock (settings->getLock());

        if (settings->getBoolValue (doNotAskAgainKey, false) && ! kept().holdsFor (*settings))
            return {};

        settings->setValue (doNotAskAgainKey, true);
    }
    return save (*settings, settingsFailurePrefix);
}
