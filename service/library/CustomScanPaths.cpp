#include "service/library/CustomScanPaths.h"

#include "service/AppDataPaths.h"
#include "service/KnownSettings.h"
#include "service/ProcessWideInstance.h"
#include "service/WritesUnderWay.h"
#include "service/SettingsFolderCache.h"
#include "service/WriteProblem.h"

#include <mutex>
#include <optional>
#include <vector>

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
void addTo (juce::StringArray& paths, const juce::String& path)
{
    if (! paths.contains (path, false))
        paths.add (path);
}

void removeFrom (juce::StringArray& paths, const juce::String& path)
{
    for (int i = paths.size(); --i >= 0;)
        if (paths[i] == path)
            paths.remove (i);
}

juce::File settingsFile();

/** The adds and removes made this session that the file may not hold yet (handed to the writer,
    or refused by the disk), in the order made. */
class SessionChanges
{
public:
    static SessionChanges& instance() { return processWideInstance<SessionChanges>(); }

    // A write held up at the exit still tells it: left to the process, never deleted under it.
    bool isIdle() const { return writes.none(); }

    WritesUnderWay writes;

    void make (PresetType type, const juce::String& path, bool adding)
    {
        const std::scoped_lock guard (lock);
        changes.push_back ({ keyFor (type), path, adding });
    }

    void layOver (const juce::String& key, juce::StringArray& paths)
    {
        const std::scoped_lock guard (lock);
        applyTo (key, paths);
    }

    /** On the writer's thread: the file as it is with this session's changes made over it, or
        nothing when it holds them already. */
    std::optional<juce::String> document()
    {
        SettingsFile settings (settingsFile());
        const std::scoped_lock guard (lock);
        carried = changes.size();
        juce::StringPairArray values (false);
        for (const auto type : { PresetType::Plugin, PresetType::TransferFunction })
        {
            auto paths = parse (settings.getValue (keyFor (type)));
            applyTo (keyFor (type), paths);
            values.set (keyFor (type), paths.joinIntoString (separator));
        }
        const auto document = settings.documentWith (values);
        carriedDocument = document.has_value() ? *document : settings.createDocument();
        return document;
    }

    /** On the writer's thread once the write ended: the changes it carried are on disk. */
    void written (bool landed)
    {
        const std::scoped_lock guard (lock);
        if (! landed)
            return;
        SettingsFolderCache::noteWritten (settingsFile(), carriedDocument);
        changes.erase (changes.begin(), changes.begin() + (std::ptrdiff_t) std::min (carried, changes.size()));
        carried = 0;
    }

private:
    struct Change
    {
        juce::String key, path;
        bool adding = true;
    };

    void applyTo (const juce::String& key, juce::StringArray& paths) const
    {
        for (const auto& change : changes)
            if (change.key == key)
                change.adding ? addTo (paths, change.path) : removeFrom (paths, change.path);
    }

    std::mutex lock;
    std::vector<Change> changes;  // under the lock
    std::size_t carried = 0;      // how many of them the write under way carries, under the lock
    juce::String carriedDocument; // under the lock
};

void hand (PresetType type, const juce::String& path, bool adding, SettingsWriter::Written written)
{
    SessionChanges::instance().make (type, path, adding);
    handOverCounted<SessionChanges> (settingsFile(), [] { return SessionChanges::instance().document(); },
                                     [] (SessionChanges& told, bool landed) { told.written (landed); },
                                     std::move (written));
}

juce::File settingsFile()
{
    return AppDataPaths::propertiesFile (settingsName);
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
    auto paths = parse (KnownSettings::values (settingsFile(), std::move (whenRead), teller)[keyFor (type)]);
    SessionChanges::instance().layOver (keyFor (type), paths);
    return paths;
}

void readEarly()
{
    SettingsFolderCache::refresh (AppDataPaths::propertiesFile (settingsName));
}

juce::File storedFile()
{
    return settingsFile();
}

bool refuses (const juce::String& path, juce::String* why)
{
    if (path.trim().isEmpty() || path.contains (separator))
    {
        if (why != nullptr)
            *why = path.trim().isEmpty() ? "the folder has no path" : "its path holds a \";\", which the stored list uses to separate folders";

        return true;
    }
    return false;
}

void addInBackground (PresetType type, const juce::String& path, SettingsWriter::Written written)
{
    if (! refuses (path))
        hand (type, path, true, std::move (written));
}

void removeInBackground (PresetType type, const juce::String& path, SettingsWriter::Written written)
{
    hand (type, path, false, std::move (written));
}

bool add (PresetType type, const juce::String& path, juce::String* why)
{
    if (refuses (path, why))
        return false;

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
