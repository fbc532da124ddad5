#include "service/library/CustomScanPaths.h"

#include "service/AppDataPaths.h"

namespace Service::CustomScanPaths
{

namespace
{
constexpr const char* separator = ";";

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

bool store (SettingsFile& settings, PresetType type, const juce::StringArray& paths)
{
    // Marks the file for writing only when the value changed; then it is saved at once. A save
    // that fails leaves the change unsaved, so the file's destructor tries once more; that is
    // harmless, and the answer here is what the caller reports.
    settings.setValue (keyFor (type), paths.joinIntoString (separator));
    return settings.saveIfNeeded().written;
}
} // namespace

std::unique_ptr<SettingsFile> openSettings()
{
    return AppDataPaths::openPropertiesFile ("custom-scan-paths");
}

juce::String keyFor (PresetType type)
{
    return type == PresetType::Plugin ? "plvPaths" : "tfuncPaths";
}

juce::StringArray get (PresetType type)
{
    const auto settings = openSettings();
    return readFrom (*settings, type);
}

bool add (PresetType type, const juce::String& path)
{
    if (path.trim().isEmpty() || path.contains (separator))
        return false;

    const auto settings = openSettings();
    auto paths = readFrom (*settings, type);

    if (paths.contains (path, false))
        return true;

    paths.add (path);
    return store (*settings, type, paths);
}

void remove (PresetType type, const juce::String& path)
{
    const auto settings = openSettings();
    auto paths = readFrom (*settings, type);

    for (int i = paths.size(); --i >= 0;)
        if (paths[i] == path)
            paths.remove (i);

    store (*settings, type, paths);
}

} // namespace Service::CustomScanPaths
