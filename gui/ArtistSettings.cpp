/*
 * Reads and changes the artist name and the "do not ask again" flag, both kept under their own
 * keys in one settings file. Reads go through KnownSettings::values, and both setters go through
 * change(), which reports how the write ended.
 */
#include "gui/ArtistSettings.h"

#include "service/AppDataPaths.h"
#include "service/KnownSettings.h"
#include "service/MessagePosts.h"
#include "service/SettingsFolderCache.h"
#include "service/WriteProblem.h"

namespace
{
juce::File settingsFile() { return Service::AppDataPaths::propertiesFile (ArtistSettings::applicationName); }
} // namespace

void ArtistSettings::readEarly()
{
    Service::SettingsFolderCache::refresh (settingsFile());
}

// Told receives an empty string after a successful write and a sentence about the problem
// otherwise. The callback keeps failurePrefix as a bare pointer, so the text must outlive the
// write, as a string literal does.
void ArtistSettings::change (const char* key, const juce::String& value, const char* failurePrefix, Told told)
{
    const auto file = settingsFile();
    juce::StringPairArray values (false);
    values.set (key, value);

    // Latest wins: a newer change replaces one still waiting, and its document carries both.
    Service::KnownSettings::set (file, values, [file, failurePrefix, told = std::move (told)] (const Service::AtomicFileWriter::Outcome& outcome)
    {
        if (! told)
            return;
        const auto problem = outcome ? juce::String() : Service::WriteProblem::sentence (failurePrefix, file, outcome.systemError);
        Service::MessagePosts::post ([told, problem] { told (problem); });
    });
}

// An absent key gives an empty string, the same as a stored empty name.
juce::String ArtistSettings::readArtistName (std::function<void()> whenRead, const void* teller)
{
    return Service::KnownSettings::values (settingsFile(), std::move (whenRead), teller)[artistNameKey];
}

void ArtistSettings::setArtistName (const juce::String& name, Told told)
{
    change (artistNameKey, name, artistNameFailurePrefix, std::move (told));
}

bool ArtistSettings::isKnown()
{
    return Service::SettingsFolderCache::known (settingsFile()).has_value();
}

// Text without a leading number counts as 0, so only a non-zero number such as the "1" written
// below gives true.
bool ArtistSettings::readDoNotAskAgain()
{
    const auto values = Service::KnownSettings::values (settingsFile());
    return values.containsKey (doNotAskAgainKey) && values[doNotAskAgainKey].getIntValue() != 0;
}

void ArtistSettings::setDoNotAskAgain (Told told)
{
    change (doNotAskAgainKey, "1", settingsFailurePrefix, std::move (told));
}
