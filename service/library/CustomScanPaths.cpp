#include "service/library/CustomScanPaths.h"

#include "service/AppDataPaths.h"
#include "service/KnownSettings.h"
#include "service/SettingsFolderCache.h"
#include "service/WriteProblem.h"

namespace Service::CustomScanPaths
{

namespace
{
constexpr const char* separator = ";";
constexpr const char* settingsName = "custom-scan-paths";

juce::StringArray parse (const juce::String& value)
{
    if (value.isEmpty())
        return {};

    auto paths = juce::StringArray::fromTokens (value, separator, "");

    for (int i = paths.size(); --i >= 0;)
        if (paths[i].trim().isEmpty())
            paths.remove (i);

    return paths;
}

juce::StringArray readFrom (SettingsFile& settings, PresetType type)
{
    return parse (settings.getValue (keyFor (type)));
}

bool store (SettingsFile& settings, PresetType type, const juce::StringArray& paths, juce::String* why)
{
    // Marks the file for writing only when the value changed; then it is saved at once. A save
    // that fails leaves the change unsaved, so the file's destructor tries once more; that is
    // harmless, and the answer here is what the caller reports.
    settings.setValue (keyFor (type), paths.joinIntoString (separator));
    const auto saved = settings.saveIfNeeded();

    if (! saved && why != nullptr)
        *why = WriteProblem::describe (settings.getFile(), saved.systemError);

    return saved.written;
}
} // namespace

std::unique_ptr<SettingsFile> openSettings()
{
    return AppDataPaths::openPropertiesFile (settingsName);
}

juce::String keyFor (PresetType type)
{
    return type == PresetType::Plugin ? "plvPaths" : "tfuncPaths";
}

juce::StringArray get (PresetType type, std::function<void()> whenRead, const void* teller)
{
    return parse (KnownSettings::values (AppDataPaths::propertiesFile (settingsName), std::move (whenRead), teller)[keyFor (type)]);
}

void readEarly()
{
    SettingsFolderCache::refresh (AppDataPaths::propertiesFile (settingsName));
}

bool add (PresetType type, const juce::String& path, juce::String* why)
{
    if (path.trim().isEmpty() || path.contains (separator))
    {
        if (why != nullptr)
            *why = path.trim().isEmpty() ? "the folder has no path" : "its path holds a \";\", which the stored list uses to separate folders";

        return false;
    }

    const auto settings = openSettings();
    auto paths = readFrom (*settings, type);

    if (paths.contains (path, false))
        return true;

    paths.add (path);
    return store (*settings, type, paths, why);
}

bool remove (PresetType type, const juce::String& path, juce::String* why)
{
    const auto settings = openSettings();
    auto paths = readFrom (*settings, type);

    for (int i = paths.size(); --i >= 0;)
        if (paths[i] == path)
            paths.remove (i);

    return store (*settings, type, paths, why);
}

} // namespace Service::CustomScanPaths
