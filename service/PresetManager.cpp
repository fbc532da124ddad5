#include "service/PresetManager.h"

#include "service/AtomicFileWriter.h"
#include "service/CaseFoldedKeys.h"
#include "service/FactoryOverrideStore.h"
#include "service/FilePaths.h"
#include "service/FolderListings.h"
#include "service/FolderWalk.h"
#include "service/PresetFileLimits.h"
#include "service/PresetLoadFailure.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/WriteProblem.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace Service
{

PresetManager::PresetManager (GetStateFn getStateFn, LoadStateFn loadStateFn, GetCurrentPathFn getCurrentPathFn,
                              SetCurrentPathFn setCurrentPathFn, juce::String fileExtension,
                              juce::File factoryFolder, juce::File userFolder)
    : factoryDirectory (std::move (factoryFolder)),
      userDirectory (std::move (userFolder)),
      extension (std::move (fileExtension)),
      getState (std::move (getStateFn)),
      loadState (std::move (loadStateFn)),
      getCurrentPath (std::move (getCurrentPathFn)),
      setCurrentPath (std::move (setCurrentPathFn))
{
    if (userDirectory.getFullPathName().isNotEmpty() && ! userDirectory.exists())
        userDirectory.createDirectory();
}

void PresetManager::appendFilesOf (const juce::File& folder, bool isFactory, bool skipListedPaths)
{
    if (skipListedPaths && listedPaths.empty())
        for (const auto& entry : presets)
            listedPaths.insert (FilePaths::key (entry.file));

    const auto overrides = isFactory ? FactoryOverrideStore::load() : juce::ValueTree();
    const bool mayHide = overrides.getNumChildren() > 0;
    const auto rootName = factoryDirectory.getFileName();
    const auto relativeStart = juce::File::addTrailingSeparator (folder.getFullPathName()).length();

    // The extension must match ignoring case, which JUCE's wildcard does not do on Linux. Hidden
    // files count; symlink cycles are not followed.
    const auto hasExtension = [this] (const juce::String& name) { return name.endsWithIgnoreCase (extension); };

    const auto stampFolder = [this] (const juce::File& entered) { folderStamps.emplace_back (entered, FileStamp::ofFolder (entered)); };

    FolderWalk::forEachFile (folder, hasExtension, [&] (const juce::File& file, const FileStamp& stamp)
    {
        if (mayHide)
        {
            // The walk found the file below the factory folder, so its key follows from the path.
            const auto key = FactoryOverrideStore::makeKeyFromRelativePath (file.getFullPathName().substring (relativeStart), rootName);

            if (key.isNotEmpty())
            {
                const auto entry = FactoryOverrideStore::findEntry (overrides, key);

                if (entry.isValid() && static_cast<bool> (entry.getProperty (FactoryOverrideStore::Ids::hidden, false)))
                    return;
            }
        }

        // Paths compare as the file system does; a set keeps a scan of thousands of extra files linear.
        if (skipListedPaths && ! listedPaths.insert (FilePaths::key (file)).second)
            return;

        presets.add ({ file, isFactory, stamp });
    }, stampFolder);
}

void PresetManager::scanPresets()
{
    presets.clearQuick();
    listedPaths.clear();
    folderStamps.clear();
    lastScanStartNs = juce::Time::currentTimeMillis() * 1000000;
    scanned = true;

    // The top folders are watched even while missing: one that appears counts as a change.
    for (const auto& top : { factoryDirectory, userDirectory })
        if (top.getFullPathName().isNotEmpty() && ! top.isDirectory())
            folderStamps.emplace_back (top, FileStamp {});

    if (factoryDirectory.getFullPathName().isNotEmpty() && factoryDirectory.exists())
        appendFilesOf (factoryDirectory, true, false);

    if (userDirectory.getFullPathName().isNotEmpty() && userDirectory.exists())
        appendFilesOf (userDirectory, false, false);

    unansweredFolders.clearQuick();
    extraFolderStamps.clear();

    for (const auto& folder : extraFolders)
        if (folder.getFullPathName().isNotEmpty())
            appendExtraFolder (folder);

    sortInListOrder (presets);
}

void PresetManager::appendExtraFolder (const juce::File& folder)
{
    // One word of its answer is enough, however often it was left out meanwhile.
    const bool awaited = awaitedFolders.contains (folder);
    auto tell = awaited ? std::function<void()>()
                        : [this, folder, alive = std::weak_ptr<char> (lifetime)]
                          {
                              if (alive.expired())
                                  return;
                              awaitedFolders.removeFirstMatchingValue (folder);
                              if (onFolderAnswered)
                                  onFolderAnswered();
                          };
    const auto listing = FolderListings::list (folder, extension, FolderListings::patienceMs, std::move (tell));

    if (! listing.has_value())
    {
        unansweredFolders.add (folder);
        awaitedFolders.addIfNotAlreadyThere (folder);
        return;
    }

    extraFolderStamps.emplace_back (folder, listing->folders);

    if (listedPaths.empty())
        for (const auto& entry : presets)
            listedPaths.insert (FilePaths::key (entry.file));

    // Paths compare as the file system does: a file also found in the user folder is listed once.
    for (const auto& [file, stamp] : listing->files)
        if (listedPaths.insert (FilePaths::key (file)).second)
            presets.add ({ file, false, stamp });
}

juce::Array<juce::File> PresetManager::getFoldersNamedLikePresets() const
{
    juce::Array<juce::File> named;
    const auto take = [&] (const juce::File& folder, const FileStamp& stamp)
    {
        if (stamp.size >= 0 && folder.getFileName().endsWithIgnoreCase (extension) && ! named.contains (folder))
            named.add (folder);
    };
    for (const auto& [folder, stamp] : folderStamps)
        take (folder, stamp);
    // Scan folders as their last listing saw them: nothing here asks the folder again.
    for (const auto& [top, stamps] : extraFolderStamps)
        for (const auto& [folder, stamp] : stamps)
            take (folder, stamp);
    return named;
}

bool PresetManager::foldersChangedSinceScan() const
{
    if (! scanned)
        return true;

    // A folder's time has the file system's coarse granularity: one changed within the margin of
    // the scan may have changed after the listing and still show the same stamp.
    constexpr juce::int64 raceMarginNs = 2000000000;
    const auto tooRecent = [this] (const FileStamp& stamp) { return stamp.size >= 0 && stamp.modifiedNs >= lastScanStartNs - raceMarginNs; };

    for (const auto& [folder, stamp] : folderStamps)
    {
        if (FileStamp::ofFolder (folder) != stamp)
            return true;
        if (tooRecent (stamp))
            return true;
    }

    // The user's folders are asked off this thread; one that does not answer counts as changed.
    if (! unansweredFolders.isEmpty())
        return true;

    for (const auto& [top, stamps] : extraFolderStamps)
    {
        if (std::any_of (stamps.begin(), stamps.end(), [&] (const auto& folderAndStamp) { return tooRecent (folderAndStamp.second); }))
            return true;

        const auto unchanged = FolderListings::unchangedSince (top, stamps, FolderListings::patienceMs);
        if (! unchanged.has_value() || ! *unchanged)
            return true;
    }
    return false;
}

bool PresetManager::rescanIfFoldersChanged()
{
    if (! foldersChangedSinceScan())
        return false;

    scanPresets();
    return true;
}

bool PresetManager::listOrderLess (const juce::File& a, const juce::File& b)
{
    if (const auto byName = a.getFileNameWithoutExtension().compareIgnoreCase (b.getFileNameWithoutExtension()); byName != 0)
        return byName < 0;
    return FilePaths::displayOrderLess (a, b);
}

void PresetManager::sortInListOrder (juce::Array<PresetEntry>& entries)
{
    // The order of listOrderLess, with each name and path folded to upper case once rather than
    // on every comparison: over thousands of long paths the folding is most of the sort's time.
    const auto count = static_cast<size_t> (entries.size());
    CaseFoldedKeys names (count, 24);
    CaseFoldedKeys paths (count, 96);

    for (const auto& entry : entries)
    {
        names.add (entry.file.getFileNameWithoutExtension());
        paths.add (entry.file.getFullPathName());
    }

    std::vector<uint32_t> order (count);
    std::iota (order.begin(), order.end(), 0u);

    std::sort (order.begin(), order.end(), [&] (uint32_t a, uint32_t b)
    {
        if (const auto byName = names[a].compare (names[b]); byName != 0)
            return byName < 0;

        if (const auto ignoringCase = paths[a].compare (paths[b]); ignoringCase != 0)
            return ignoringCase < 0;

        return entries.getReference (static_cast<int> (a)).file.getFullPathName()
                   .compare (entries.getReference (static_cast<int> (b)).file.getFullPathName()) < 0;
    });

    juce::Array<PresetEntry> sorted;
    sorted.ensureStorageAllocated (entries.size());

    for (const auto position : order)
        sorted.add (std::move (entries.getReference (static_cast<int> (position))));

    entries.swapWith (sorted);
}

juce::Array<PresetManager::PresetEntry> PresetManager::getPresetList()
{
    if (presets.isEmpty())
        scanPresets();

    return presets;
}

juce::File PresetManager::getCurrentPresetFile() const
{
    if (! getCurrentPath)
        return {};

    const auto path = getCurrentPath();
    return path.isEmpty() ? juce::File() : juce::File (path);
}

bool PresetManager::isCurrent (const juce::File& file) const
{
    const auto current = getCurrentPresetFile();
    return current.getFullPathName().isNotEmpty() && FilePaths::same (file, current);
}

void PresetManager::noteDeleted (const juce::File& file)
{
    if (isCurrent (file))
        deletedFile = file;
    presets.removeIf ([&file] (const PresetEntry& entry) { return FilePaths::same (entry.file, file); });
}

bool PresetManager::isCurrentDeleted() const
{
    return ! currentFileUnanswered && isCurrent (deletedFile) && ! deletedFile.existsAsFile();
}

bool PresetManager::isCurrentHidden() const
{
    const auto current = getCurrentPresetFile();
    if (currentFileUnanswered || current.getFullPathName().isEmpty() || ! current.existsAsFile())
        return false;

    const auto key = FactoryOverrideStore::makeKey (current, factoryDirectory, factoryDirectory.getFileName());
    return key.isNotEmpty() && FactoryOverrideStore::isHidden (key);
}

bool PresetManager::isCurrentMissing() const
{
    const auto current = getCurrentPresetFile();
    if (currentFileUnanswered || current.getFullPathName().isEmpty() || isCurrent (deletedFile))
        return false;
    return presetFileIsGone (current);
}

bool PresetManager::loadPreset (const juce::File& file)
{
    // An empty path never counts as "already current": loading nothing is not a success.
    if (file.getFullPathName().isEmpty())
        return false;

    if (FilePaths::same (file, getCurrentPresetFile()))
        return true;

    juce::MemoryBlock bytes;

    if (! readPresetFile (file, bytes))
        return false;

    const auto* data = bytes.getData();
    const auto size = static_cast<int> (bytes.getSize());

    if (metadataLoader)
    {
        const auto meta = metadataLoader (data, size);
        currentArtist = meta.artist;
        currentDescription = meta.description;
    }
    else
    {
        const auto meta = TransferFunctionPresetSerializer::readMetadata (data, size);
        currentArtist = meta.artist;
        currentDescription = meta.description;
    }

    if (! loadState)
        return false;

    return loadState (data, size, file);
}

int PresetManager::stepTarget (const juce::Array<PresetEntry>& list, const juce::File& current, int direction,
                               bool currentLeftTheList)
{
    const int count = list.size();

    if (count == 0)
        return -1;

    const auto wrapped = [count] (int index) { return (index % count + count) % count; };
    const auto& path = current.getFullPathName();

    if (path.isNotEmpty())
    {
        for (int i = 0; i < count; ++i)
            if (FilePaths::same (list.getReference (i).file, current))
                return wrapped (i + direction);

        if (currentLeftTheList || ! current.existsAsFile())
        {
            // The gone file's place: before the first entry of its kind that sorts after it, else
            // right after the last entry of its kind.
            int place = -1;
            const auto kind = current.getFileExtension();

            for (int i = 0; i < count; ++i)
            {
                const auto& file = list.getReference (i).file;

                if (! file.getFileExtension().equalsIgnoreCase (kind))
                    continue;

                place = i + 1;

                if (listOrderLess (current, file))
                {
                    place = i;
                    break;
                }
            }

            if (place >= 0)
                return wrapped (direction > 0 ? place : place - 1);
        }
    }

    return direction > 0 ? 0 : count - 1;
}

int PresetManager::stepFromCurrent (int direction)
{
    const auto list = getPresetList();
    const int chosen = stepTarget (list, getCurrentPresetFile(), direction, isCurrentHidden());

    if (chosen >= 0)
        loadPreset (list.getReference (chosen).file);

    return chosen;
}

int PresetManager::loadNextPreset()     { return stepFromCurrent (+1); }
int PresetManager::loadPreviousPreset() { return stepFromCurrent (-1); }

juce::File PresetManager::saveDestinationFor (const juce::File& target) const
{
    const auto factoryPath = factoryDirectory.getFullPathName();
    const auto targetPath = target.getFullPathName();

    if (factoryPath.isEmpty())
        return target;

    const auto prefix = juce::File::addTrailingSeparator (factoryPath);

    if (! FilePaths::startsWithFolder (targetPath, prefix) || targetPath.length() == prefix.length())
        return target;

    const auto relative = targetPath.substring (prefix.length());

    // A ".." step would leave the factory folder after all (and the user folder when redirected).
    if (juce::StringArray::fromTokens (relative, juce::File::getSeparatorString(), {}).contains (".."))
        return target;

    return userDirectory.getChildFile (relative);
}

PresetManager::SaveOutcome PresetManager::savePreset (const juce::File& target)
{
    const auto destination = saveDestinationFor (target);
    const auto failure = "Couldn't save \"" + destination.getFileName() + "\"";

    juce::MemoryBlock state;

    if (getState)
        getState (state);

    if (state.isEmpty())
        return { false, failure + ": the plug-in gave nothing to write" };

    if (destination != target)
        destination.getParentDirectory().createDirectory();

    // Never truncates or deletes the destination on failure.
    if (const auto written = AtomicFileWriter::writeVia (destination, AtomicFileWriter::temporaryFileFor (destination),
                                                         state.getData(), state.getSize());
        ! written)
        return { false, WriteProblem::sentence (failure, destination, written.systemError) };

    if (setCurrentPath)
        setCurrentPath (destination.getFullPathName());

    scanPresets();
    return { true, {} };
}

} // namespace Service
