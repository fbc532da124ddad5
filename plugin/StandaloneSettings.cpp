#include "plugin/StandaloneSettings.h"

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
}

StandaloneSettings::~StandaloneSettings()
{
    stopTimer();
}

void StandaloneSettings::WatchedFile::propertyChanged()
{
    SettingsFile::propertyChanged();

    // The holder may change a value off the message thread (never in practice); the timer is
    // started where timers may be.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && juce::MessageManager::getInstance()->isThisTheMessageThread())
        owner.startTimer (saveDelayMs);
}

juce::String StandaloneSettings::saveNow()
{
    stopTimer();

    if (const auto written = settings.saveIfNeeded(); ! written)
        return settings.describeFailure (failurePrefix, written);

    failureTold = false;
    return {};
}

void StandaloneSettings::timerCallback()
{
    const auto problem = saveNow();

    if (problem.isEmpty() || std::exchange (failureTold, true))
        return;

    if (onSaveFailed)
        onSaveFailed (problem);
}
