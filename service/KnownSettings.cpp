#include "service/KnownSettings.h"

#include "service/ProcessWideInstance.h"
#include "service/WritesUnderWay.h"
#include "service/SettingsFile.h"
#include "service/SettingsFolderCache.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace Service::KnownSettings
{

namespace
{
/** Values set this session that a file may not hold yet (handed to the writer, or refused by
    the disk), by file. */
class SessionValues
{
public:
    static SessionValues& instance() { return processWideInstance<SessionValues>(); }

    // A write held up at the exit still tells it: left to the process, never deleted under it.
    bool isIdle() const { return writes.none(); }

    WritesUnderWay writes;

    void layOver (const juce::File& file, juce::StringPairArray& values)
    {
        const std::scoped_lock guard (lock);
        if (const auto set = files.find (file.getFullPathName()); set != files.end())
        {
            for (const auto& key : set->second.removed)
                values.remove (juce::StringRef (key));
            values.addArray (set->second.values);
        }
    }

    void set (const juce::File& file, const juce::StringPairArray& values, const juce::StringArray& removed)
    {
        const std::scoped_lock guard (lock);
        auto& set = files[file.getFullPathName()];
        for (const auto& key : values.getAllKeys())
            set.removed.removeString (key);
        for (const auto& key : removed)
        {
            set.values.remove (juce::StringRef (key));
            set.removed.addIfNotAlreadyThere (key);
        }
        set.values.addArray (values);
        ++set.revision;
    }

    /** On the writer's thread: what the file holds with this session's values over it, or
        nothing when it holds them already. */
    std::optional<juce::String> documentFor (const juce::File& file)
    {
        SettingsFile settings (file);
        const std::scoped_lock guard (lock);
        auto& set = files[file.getFullPathName()];
        set.carried = set.revision;
        const auto document = settings.documentWith (set.values, set.removed);
        // What the file holds once the write lands (or holds already), known from then on.
        set.carriedDocument = document.has_value() ? *document : settings.createDocument();
        return document;
    }

    /** On the writer's thread, once the write documentFor made ended: the values it carried are
        on disk unless one was set since (a newer write then carries them all). */
    void written (const juce::File& file, bool landed)
    {
        const std::scoped_lock guard (lock);
        auto& set = files[file.getFullPathName()];
        if (! landed)
            return;
        SettingsFolderCache::noteWritten (file, set.carriedDocument);
        if (set.carried == set.revision)
        {
            set.values.clear();
            set.removed.clear();
        }
    }

private:
    struct Set
    {
        juce::StringPairArray values { false };
        juce::StringArray removed;    // keys dropped this session
        std::uint64_t revision = 0;   // counts the values set
        std::uint64_t carried = 0;    // the revision the write under way carries
        juce::String carriedDocument; // what it writes
    };

    std::mutex lock;
    std::map<juce::String, Set> files; // by path, under the lock
};
} // namespace

juce::StringPairArray values (const juce::File& file, std::function<void()> whenRead, const void* teller)
{
    juce::StringPairArray found (false);
    if (const auto text = SettingsFolderCache::known (file, std::move (whenRead), teller))
        found = SettingsFile::valuesIn (*text);
    SessionValues::instance().layOver (file, found);
    return found;
}

void set (const juce::File& file, const juce::StringPairArray& values, SettingsWriter::Written written,
          const juce::StringArray& removed)
{
    SessionValues::instance().set (file, values, removed);
    handOverCounted<SessionValues> (file, [file] { return SessionValues::instance().documentFor (file); },
                                    [file] (SessionValues& told, bool landed) { told.written (file, landed); },
                                    std::move (written));
}

} // namespace Service::KnownSettings
