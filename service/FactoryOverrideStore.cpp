#include "service/FactoryOverrideStore.h"

#include "service/AppDataPaths.h"
#include "service/AtomicFileWriter.h"
#include "service/ProcessWideInstance.h"
#include "service/WritesUnderWay.h"
#include "service/PresetFileLimits.h"
#include "service/SettingsFolderCache.h"
#include "service/SettingsFolderRead.h"

#include <map>
#include <mutex>
#include <optional>

namespace Service::FactoryOverrideStore
{

namespace Ids
{
const juce::Identifier root { "FactoryOverrides" };
const juce::Identifier entry { "Entry" };
const juce::Identifier key { "key" };
const juce::Identifier hidden { "hidden" };
const juce::Identifier name { "name" };
const juce::Identifier description { "description" };
const juce::Identifier tags { "tags" };
} // namespace Ids

namespace
{
juce::ValueTree emptyTree() { return juce::ValueTree (Ids::root); }

void setOrRemove (juce::ValueTree& entry, const juce::Identifier& id, const juce::String& text)
{
    if (text.isNotEmpty())
        entry.setProperty (id, text, nullptr);
    else
        entry.removeProperty (id, nullptr);
}
} // namespace

juce::String makeKey (const juce::File& file, const juce::File& factoryRoot, const juce::String& rootName)
{
    if (factoryRoot.getFullPathName().isEmpty() || file.getFullPathName().isEmpty())
        return {};

    return makeKeyFromRelativePath (file.getRelativePathFrom (factoryRoot), rootName);
}

juce::String makeKeyFromRelativePath (const juce::String& relative, const juce::String& rootName)
{
    // An absolute result means JUCE found no common base: the file is not below the folder.
    if (relative.isEmpty() || relative == "." || relative.startsWith ("..") || juce::File::isAbsolutePath (relative))
        return {};

    return rootName + "/" + relative;
}

juce::File getFile()
{
    return AppDataPaths::settingsFile ("factory-overrides.xml");
}

namespace
{
juce::ValueTree treeIn (const juce::String& text)
{
    const auto xml = juce::XmlDocument::parse (text);

    if (xml == nullptr)
        return emptyTree();

    auto tree = juce::ValueTree::fromXml (*xml);
    return tree.hasType (Ids::root) ? tree : emptyTree();
}
void applyTo (juce::ValueTree& tree, const juce::String& key, const Override& values)
{
    auto entry = findEntry (tree, key);

    if (values.isDefault())
    {
        if (entry.isValid())
            tree.removeChild (entry, nullptr);
        return;
    }

    if (! entry.isValid())
    {
        entry = juce::ValueTree (Ids::entry);
        entry.setProperty (Ids::key, key, nullptr);
        tree.appendChild (entry, nullptr);
    }

    if (values.hidden)
        entry.setProperty (Ids::hidden, true, nullptr);
    else
        entry.removeProperty (Ids::hidden, nullptr);

    setOrRemove (entry, Ids::name, values.name);
    setOrRemove (entry, Ids::description, values.description);
    setOrRemove (entry, Ids::tags, values.tags);
}

/** The changes made this session that the file may not hold yet (handed to the writer, or
    refused by the disk), by key. */
class SessionChanges
{
public:
    static SessionChanges& instance() { return processWideInstance<SessionChanges>(); }

    // A write held up at the exit still tells it: left to the process, never deleted under it.
    bool isIdle() const { return writes.none(); }

    WritesUnderWay writes;

    void layOver (juce::ValueTree& tree)
    {
        const std::scoped_lock guard (lock);
        layOverLocked (tree);
    }

    void set (const juce::String& key, const Override& values)
    {
        const std::scoped_lock guard (lock);
        changes[key] = values;
        ++revision;
    }

    /** A restore of the library: the file's entries of it go, and so do this session's changes
        made before it; one made after it is laid over it. */
    void restore (const juce::String& prefix)
    {
        const std::scoped_lock guard (lock);
        eraseLibrary (prefix);
        restored.addIfNotAlreadyThere (prefix);
        ++revision;
    }

    /** Drops the key's change unless another was made since. */
    void withdraw (const juce::String& key, const Override& values)
    {
        const std::scoped_lock guard (lock);
        if (const auto it = changes.find (key); it != changes.end() && sameValues (it->second, values))
            changes.erase (it);
    }

    void forgetLibrary (const juce::String& prefix)
    {
        const std::scoped_lock guard (lock);
        eraseLibrary (prefix);
    }

    /** On the writer's thread: the file as it is with this session's changes over it. */
    std::optional<juce::String> document()
    {
        auto tree = load();
        const std::scoped_lock guard (lock);
        carried = revision;
        layOverLocked (tree);
        const auto xml = tree.createXml();
        if (xml == nullptr)
            return std::nullopt;
        // The default text format: UTF-8 declaration, 60-column wrapping, CR LF line ends.
        carriedDocument = xml->toString();
        getFile().getParentDirectory().createDirectory();
        return carriedDocument;
    }

    /** On the writer's thread once the write ended: what it carried is on disk unless a change
        came since (a newer write then carries them all). */
    void written (bool landed)
    {
        const std::scoped_lock guard (lock);
        if (! landed)
            return;
        SettingsFolderCache::noteWritten (getFile(), carriedDocument);
        if (carried == revision)
        {
            changes.clear();
            restored.clear();
        }
    }

private:
    std::mutex lock;
    std::map<juce::String, Override> changes; // under the lock
    juce::StringArray restored;               // under the lock: libraries' prefixes, laid over first
    std::uint64_t revision = 0, carried = 0;  // under the lock
    juce::String carriedDocument;             // under the lock

    static bool sameValues (const Override& a, const Override& b)
    {
        return a.hidden == b.hidden && a.name == b.name && a.description == b.description && a.tags == b.tags;
    }

    void eraseLibrary (const juce::String& prefix)
    {
        for (auto it = changes.begin(); it != changes.end();)
            it = it->first.startsWith (prefix) ? changes.erase (it) : std::next (it);
    }

    void layOverLocked (juce::ValueTree& tree) const
    {
        // A restore went before every change still kept of its library (older ones were erased).
        for (int i = tree.getNumChildren(); --i >= 0;)
            for (const auto& prefix : restored)
                if (tree.getChild (i).getProperty (Ids::key).toString().startsWith (prefix))
                {
                    tree.removeChild (i, nullptr);
                    break;
                }
        for (const auto& [key, values] : changes)
            applyTo (tree, key, values);
    }
};
} // namespace

juce::ValueTree load()
{
    // No overrides file comes near the preset limit.
    juce::MemoryBlock text;

    if (! readSettingsFolderFile (getFile(), maxPresetFileBytes, text))
        return emptyTree();

    return treeIn (text.toString());
}

juce::ValueTree known (std::function<void()> whenRead, const void* teller)
{
    const auto text = SettingsFolderCache::known (getFile(), std::move (whenRead), teller);
    auto tree = text.has_value() ? treeIn (*text) : emptyTree();
    SessionChanges::instance().layOver (tree);
    return tree;
}

void readEarly (std::function<void()> whenRead, const void* teller)
{
    SettingsFolderCache::refresh (getFile(), std::move (whenRead), teller);
}

AtomicFileWriter::Outcome save (const juce::ValueTree& tree)
{
    const auto file = getFile();

    // A folder that cannot be made has no error of its own: WriteProblem tells it from the folder.
    if (file.getParentDirectory().createDirectory().failed() || ! tree.isValid())
        return {};

    const auto xml = tree.createXml();

    if (xml == nullptr)
        return {};

    // The default text format: UTF-8 declaration, 60-column wrapping, CR LF line ends.
    const auto text = xml->toString();
    const auto written = AtomicFileWriter::writeVia (file, AtomicFileWriter::temporaryFileFor (file), text.toRawUTF8(),
                                                     text.getNumBytesAsUTF8());
    // What the presets' lists know from now on, without a look at the folder.
    if (written)
        SettingsFolderCache::noteWritten (file, text);
    return written;
}

juce::ValueTree findEntry (const juce::ValueTree& tree, const juce::String& key)
{
    for (const auto& child : tree)
        if (child.getProperty (Ids::key).toString() == key)
            return child;

    return {};
}

/** What an entry of the store says. */
static Override overrideOf (const juce::ValueTree& entry)
{
    Override values;
    values.hidden = static_cast<bool> (entry.getProperty (Ids::hidden, false));
    values.name = entry.getProperty (Ids::name).toString();
    values.description = entry.getProperty (Ids::description).toString();
    values.tags = entry.getProperty (Ids::tags).toString();
    return values;
}

Override read (const juce::String& key)
{
    if (key.isEmpty())
        return {};

    const auto entry = findEntry (load(), key);

    if (! entry.isValid())
        return {};

    return overrideOf (entry);
}

bool isHidden (const juce::String& key)
{
    if (key.isEmpty())
        return false;

    const auto entry = findEntry (known(), key);
    return entry.isValid() && static_cast<bool> (entry.getProperty (Ids::hidden, false));
}

AtomicFileWriter::Outcome write (const juce::String& key, const Override& values)
{
    if (key.isEmpty())
        return {};

    auto tree = load();
    applyTo (tree, key, values);
    return save (tree);
}

Override knownOverride (const juce::String& key)
{
    const auto entry = key.isEmpty() ? juce::ValueTree() : findEntry (known(), key);

    if (! entry.isValid())
        return {};

    return overrideOf (entry);
}

namespace
{
/** The file's rewrite with every change kept this session, made when the writer's turn comes. */
void handOverChanges (SettingsWriter::Written written)
{
    handOverCounted<SessionChanges> (getFile(), [] { return SessionChanges::instance().document(); },
                                     [] (SessionChanges& told, bool landed) { told.written (landed); },
                                     std::move (written));
}
} // namespace

void change (const juce::String& key, const Override& values, SettingsWriter::Written written)
{
    if (key.isEmpty())
        return;

    SessionChanges::instance().set (key, values);
    handOverChanges (std::move (written));
}

void withdraw (const juce::String& key, const Override& values)
{
    SessionChanges::instance().withdraw (key, values);
}

void restoreLibraryInBackground (const juce::String& rootName, SettingsWriter::Written written)
{
    if (rootName.isEmpty())
        return;

    SessionChanges::instance().restore (rootName + "/");
    handOverChanges (std::move (written));
}

LibraryOverrides listLibrary (const juce::String& rootName)
{
    LibraryOverrides found;
    if (rootName.isEmpty())
        return found;

    const auto tree = known();
    const auto prefix = rootName + "/";

    for (const auto& entry : tree)
    {
        const auto key = entry.getProperty (Ids::key).toString();
        if (! key.startsWith (prefix))
            continue;

        const auto name = key.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
        if (static_cast<bool> (entry.getProperty (Ids::hidden, false)))
            found.hidden.add (name);
        for (const auto& id : { Ids::name, Ids::description, Ids::tags })
            if (entry.getProperty (id).toString().isNotEmpty())
            {
                found.edited.add (name);
                break;
            }
    }
    return found;
}

AtomicFileWriter::Outcome restoreLibrary (const juce::String& rootName)
{
    if (rootName.isEmpty())
        return { true, 0 };

    const auto prefix = rootName + "/";
    auto tree = load();
    bool removed = false;

    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        if (tree.getChild (i).getProperty (Ids::key).toString().startsWith (prefix))
        {
            tree.removeChild (i, nullptr);
            removed = true;
        }
    }

    const auto saved = removed ? save (tree) : AtomicFileWriter::Outcome { true, 0 };
    // This session's changes of the library go with it; a refused restore keeps them.
    if (saved)
        SessionChanges::instance().forgetLibrary (prefix);
    return saved;
}

} // namespace Service::FactoryOverrideStore
