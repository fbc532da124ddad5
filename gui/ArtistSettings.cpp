#include "gui/ArtistSettings.h"

#include "service/AppDataPaths.h"

std::unique_ptr<juce::PropertiesFile> ArtistSettings::openSettingsFile()
{
    return Service::AppDataPaths::openPropertiesFile (applicationName, saveDelayMs);
}

juce::String ArtistSettings::readArtistName()
{
    const auto settings = openSettingsFile();
    return settings != nullptr ? settings->getValue (artistNameKey) : juce::String();
}

void ArtistSettings::setArtistName (const juce::String& name)
{
    const auto settings = openSettingsFile();
    if (settings == nullptr)
        return;
    const juce::ScopedLock lock (settings->getLock());
    if (! settings->containsKey (artistNameKey) || settings->getValue (artistNameKey) != name)
    {
        settings->setValue (artistNameKey, name);
        settings->saveIfNeeded();
    }
}

bool ArtistSettings::readDoNotAskAgain()
{
    const auto settings = openSettingsFile();
    return settings != nullptr && settings->getBoolValue (doNotAskAgainKey, false);
}

void ArtistSettings::setDoNotAskAgain()
{
    if (const auto settings = openSettingsFile())
    {
        settings->setValue (doNotAskAgainKey, true);
        settings->saveIfNeeded();
    }
}
