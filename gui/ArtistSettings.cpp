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
