#include "service/PresetManager.h"

#include "service/AtomicFileWriter.h"
#include "service/CaseFoldedKeys.h"
#include "service/DelayedCall.h"
#include "service/FactoryOverrideStore.h"
#include "service/FileLookups.h"
#include "service/FilePaths.h"
#include "service/FolderListings.h"
#include "service/PresetFileLimits.h"
#include "service/PresetLoadFailure.h"
#include "service/TransferFunctionPresetSerializer.h"
#include "service/WriteProblem.h"

#include <juce_events/juce_events.h>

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
    // The user folder may lie on a mount that does not answer: it is made on a thread of its own.
    if (userDirectory.getFullPathName().isNotEmpty())
        UserFolderWork::ask ("make:" + userDirectory.getFullPathName(), userDirectory, UserFolderWork::newRound(),
                             [folder = userDirectory] (const UserFolderWork::Progress&)
                             {
                                 return std::any (folder.exists() || folder.createDirectory().wasOk());
                             },
                             {});
}

void PresetManager::appendListing (const juce::File& folder, const FolderListings::Listing& listing, bool isFactory,
                                   const juce::ValueTree& overrides)
{
    // The top folders are watched even while missing: one that appears counts as a change.
    scannedFolders.push_back ({ folder, listing.isFolder ? listing.folders : std::vector<std::pair<juce::File, FileStamp>> { { folder, FileStamp {} } } });

    const bool mayHide = isFactory && overrides.getNumChildren() > 0;
    const auto rootName = factoryDirectory.getFileName();
    const auto relativeStart = juce::File::addTrailingSeparator (folder.getFullPathName()).length();
    // The user folder's files are listed as they are; those of the scan folders only when no
    // folder before listed the same path (paths compare as the file system does; a set keeps a
    // scan of thousands of extra files linear).
    const bool skipListedPaths = ! isFactory && folder != userDirectory;

    if (skipListedPaths && listedPaths.empty())
        for (const auto& entry : presets)
            listedPaths.insert (FilePaths::key (entry.file));

    for (const auto& [file, stamp] : listing.files)
    {
        if (mayHide)
        {
            // The walk found the file below the factory folder, so its key follows from the path.
            const auto key = FactoryOverrideStore::makeKeyFromRelativePath (file.getFullPathName().substring (relativeStart), rootName);

            if (key.isNotEmpty())
            {
                const auto entry = FactoryOverrideStore::findEntry (overrides, key);

                if (entry.isValid() && static_cast<bool> (entry.getProperty (FactoryOverrideStore::Ids::hidden, false)))
                {
                    hiddenPaths.insert (FilePaths::key (file));
                    continue;
                }
            }
        }

        if (skipListedPaths && ! listedPaths.insert (FilePaths::key (file)).second)
            continue;

        presets.add ({ file, isFactory, stamp });
    }
}

void PresetManager::scanPresets()
{
    scanRound = UserFolderWork::newRound();
    lastScanStartNs = juce::Time::currentTimeMillis() * 1000000;
    scanned = true;
    // The overrides are read anew as well (another instance may have hidden a preset): the list is
    // built from what is known of them meanwhile, and again once the read ends.
    FactoryOverrideStore::readEarly (whenOverridesRead(), this);
    rebuildList();
}

void PresetManager::rebuildList()
{
    presets.clearQuick();
    listedPaths.clear();
    hiddenPaths.clear();
    scannedFolders.clear();
    pendingFolders.clearQuick();

    // Every folder is the user's or may lie on a share: each is listed on a thread of its own, and
    // the list is built from what their walks have found so far.
    const auto overrides = FactoryOverrideStore::known();
    for (const auto& folder : foldersToScan())
    {
        const bool isFactory = folder == factoryDirectory;
        auto known = FolderListings::list (folder, extension, scanRound, {});

        // One word of its answer is enough, however often the list is rebuilt meanwhile.
        if (! known.fresh.has_value() && ! awaitedFolders.contains (folder))
        {
            known = FolderListings::list (folder, extension, scanRound, whenAnswered (folder));
            if (! known.fresh.has_value())
                awaitedFolders.add (folder);
        }

        if (! known.fresh.has_value())
            pendingFolders.add (folder);

        // The walk read names only: each file is looked up on its own, so one that does not
        // answer is listed by its name and holds up no other.
        if (known.fresh.has_value())
            FolderListings::lookUpStamps (folder, extension, *known.fresh, scanRound, awaitedLookups,
                                          [this] (const juce::String& key) { return whenLookedUp (key); });
        else if (known.last.has_value())
            FolderListings::fillInStamps (*known.last);

        if (const auto& listing = known.fresh.has_value() ? known.fresh : known.last)
            appendListing (folder, *listing, isFactory, overrides);
    }

    sortInListOrder (presets);

    // A folder still under way is named once it has taken long enough to count as not answering.
    const bool anyNotNamedYet = std::any_of (pendingFolders.begin(), pendingFolders.end(),
                                             [] (const juce::File& folder) { return ! FolderListings::isUnanswered (folder); });
    if (anyNotNamedYet && ! unansweredCheckScheduled)
    {
        unansweredCheckScheduled = true;
        Service::callAfterDelay (UserFolderWork::answerTimeMs + 50, [this, alive = std::weak_ptr<char> (lifetime)]
        {
            if (alive.expired())
                return;
            unansweredCheckScheduled = false;
            if (! getUnansweredFolders().isEmpty() && onFolderAnswered)
                onFolderAnswered();
        });
    }
}

juce::Array<juce::File> PresetManager::foldersToScan() const
{
    juce::Array<juce::File> folders;
    for (const auto& folder : { factoryDirectory, userDirectory })
        if (folder.getFullPathName().isNotEmpty())
            folders.add (folder);
    for (const auto& folder : extraFolders)
        if (folder.getFullPathName().isNotEmpty() && ! folders.contains (folder))
            folders.add (folder);
    return folders;
}

std::function<void()> PresetManager::whenAnswered (const juce::File& folder)
{
    return [this, folder, alive = std::weak_ptr<char> (lifetime)]
    {
        if (alive.expired())
            return;
        awaitedFolders.removeFirstMatchingValue (folder);
        rebuildList();
        if (onFolderAnswered)
            onFolderAnswered();
    };
}

std::function<void()> PresetManager::whenOverridesRead()
{
    return [this, alive = std::weak_ptr<char> (lifetime)]
    {
        if (alive.expired())
            return;
        rebuildList();
        if (onFolderAnswered)
            onFolderAnswered();
    };
}

std::function<void()> PresetManager::whenLookedUp (const juce::String& key)
{
    return [this, key, alive = std::weak_ptr<char> (lifetime)]
    {
        if (alive.expired())
            return;
        awaitedLookups.erase (key);
        rebuildList();
        if (onFolderAnswered)
            onFolderAnswered();
    };
}

juce::Array<juce::File> PresetManager::getUnansweredFolders() const
{
    juce::Array<juce::File> unanswered;
    for (const auto& folder : pendingFolders)
        if (FolderListings::isUnanswered (folder))
            unanswered.add (folder);
    return unanswered;
}

juce::Array<juce::File> PresetManager::getFoldersNamedLikePresets() const
{
    // Folders as their last listing saw them: nothing here asks the folder again.
    juce::Array<juce::File> named;
    for (const auto& [top, stamps] : scannedFolders)
        for (const auto& [folder, stamp] : stamps)
            if (stamp.size >= 0 && folder.getFileName().endsWithIgnoreCase (extension) && ! named.contains (folder))
                named.add (folder);
    return named;
}

std::optional<bool> PresetManager::knownChangeSince (juce::uint64 round)
{
    if (! scanned)
        return true;

    // A folder's time has the file system's coarse granularity: one changed within the margin of
    // the scan may have changed after the listing and still show the same stamp.
    constexpr juce::int64 raceMarginNs = 2000000000;
    const auto tooRecent = [this] (const auto& folderAndStamp)
    {
        return folderAndStamp.second.size >= 0 && folderAndStamp.second.modifiedNs >= lastScanStartNs - raceMarginNs;
    };

    // Every folder is asked off this thread. One whose walk is still under way is not: its walk
    // brings its files when it ends.
    bool unknown = false;
    for (const auto& [top, stamps] : scannedFolders)
    {
        if (pendingFolders.contains (top))
            continue;
        if (std::any_of (stamps.begin(), stamps.end(), tooRecent))
            return true;

        auto unchanged = FolderListings::unchangedSince (top, stamps, round, {});
        if (! unchanged.has_value() && checkAwaited != round)
        {
            unchanged = FolderListings::unchangedSince (top, stamps, round, whenChecked (round));
            if (! unchanged.has_value())
                checkAwaited = round;
        }
        if (! unchanged.has_value())
            unknown = true;
        else if (! *unchanged)
            return true;
    }
    return unknown ? std::nullopt : std::optional<bool> (false);
}

std::function<void()> PresetManager::whenChecked (juce::uint64 round)
{
    return [this, round, alive = std::weak_ptr<char> (lifetime)]
    {
        if (alive.expired() || checkAwaited != round)
            return;
        checkAwaited = 0;
        // Every check of this round has answered by now, or tells again when it does.
        if (const auto changed = knownChangeSince (round); changed.has_value() && *changed)
        {
            scanPresets();
            if (onFolderAnswered)
                onFolderAnswered();
        }
    };
}

bool PresetManager::rescanIfFoldersChanged()
{
    const auto changed = knownChangeSince (UserFolderWork::newRound());
    if (! changed.has_value() || ! *changed)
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
    // A walk under way fills the list when it ends.
    if (presets.isEmpty() && pendingFolders.isEmpty())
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

bool PresetManager::isThere (const juce::File& file) const
{
    if (file.getFullPathName().isEmpty())
        return false;
    if (hiddenPaths.count (FilePaths::key (file)) > 0
        || std::any_of (presets.begin(), presets.end(), [&file] (const PresetEntry& entry) { return FilePaths::same (entry.file, file); }))
        return true;

    // A folder still being walked may not answer at all: nothing here stands in it.
    const bool inUnansweredFolder = std::any_of (pendingFolders.begin(), pendingFolders.end(),
                                                 [&file] (const juce::File& folder) { return file.isAChildOf (folder); });
    if (inUnansweredFolder)
        return false;
    // Looked at off this thread: taken as there until a look says otherwise.
    const auto kind = FileLookups::look (file, whenLooked());
    return ! kind.has_value() || *kind == FileLookups::Kind::file;
}

std::function<void()> PresetManager::whenLooked() const
{
    return [this, alive = std::weak_ptr<char> (lifetime)]
    {
        if (! alive.expired() && onFileAnswered)
            onFileAnswered();
    };
}

bool PresetManager::isFolderThere (const juce::File& folder) const
{
    if (folder.getFullPathName().isEmpty())
        return false;
    for (const auto& [top, stamps] : scannedFolders)
        for (const auto& [entered, stamp] : stamps)
            if (entered == folder)
                return stamp.size >= 0;

    const bool inUnansweredFolder = std::any_of (pendingFolders.begin(), pendingFolders.end(), [&folder] (const juce::File& pending) {
        return folder == pending || folder.isAChildOf (pending);
    });
    return inUnansweredFolder || folder.isDirectory();
}

bool PresetManager::isCurrentDeleted() const
{
    return ! currentFileUnanswered && isCurrent (deletedFile) && ! isThere (deletedFile);
}

bool PresetManager::isCurrentHidden() const
{
    const auto current = getCurrentPresetFile();
    if (currentFileUnanswered || current.getFullPathName().isEmpty() || ! isThere (current))
        return false;

    const auto key = FactoryOverrideStore::makeKey (current, factoryDirectory, factoryDirectory.getFileName());
    return key.isNotEmpty() && FactoryOverrideStore::isHidden (key);
}

bool PresetManager::isCurrentMissing() const
{
    const auto current = getCurrentPresetFile();
    if (currentFileUnanswered || current.getFullPathName().isEmpty() || isCurrent (deletedFile))
        return false;
    // Looked at off this thread: not missing until a look has found it gone.
    return FileLookups::look (current, whenLooked()) == FileLookups::Kind::gone;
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

    return applyPresetFile (bytes.getData(), static_cast<int> (bytes.getSize()), file);
}

bool PresetManager::applyPresetFile (const void* data, int size, const juce::File& file)
{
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

        if (currentLeftTheList)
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
    const auto current = getCurrentPresetFile();
    const int chosen = stepTarget (list, current, direction, isCurrentHidden() || (current.getFullPathName().isNotEmpty() && ! isThere (current)));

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

PresetManager::SaveOutcome PresetManager::writeSave (const juce::File& destination, bool redirected,
                                                     const juce::MemoryBlock& state, const juce::String& failure)
{
    if (redirected)
        destination.getParentDirectory().createDirectory();

    // Never truncates or deletes the destination on failure; the bytes are read back.
    if (const auto written = AtomicFileWriter::writeVia (destination, AtomicFileWriter::temporaryFileFor (destination),
                                                         state.getData(), state.getSize());
        ! written)
        return { false, WriteProblem::sentence (failure, destination, written.systemError) };
    return { true, {} };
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

    if (const auto written = writeSave (destination, destination != target, state, failure); ! written)
        return written;

    if (setCurrentPath)
        setCurrentPath (destination.getFullPathName());

    scanPresets();
    return { true, {} };
}

void PresetManager::savePresetThen (const juce::File& target, std::function<void (const SaveOutcome&)> done)
{
    const auto destination = saveDestinationFor (target);
    const auto failure = "Couldn't save \"" + destination.getFileName() + "\"";

    juce::MemoryBlock state;
    if (getState)
        getState (state);
    if (state.isEmpty())
    {
        done ({ false, failure + ": the plug-in gave nothing to write" });
        return;
    }

    const bool redirected = destination != target;
    const auto folder = destination.getParentDirectory();
    const auto key = "save:" + destination.getFullPathName() + ":" + juce::String (++saves);
    UserFolderWork::Work work = [destination, state, redirected, failure] (const UserFolderWork::Progress&)
    {
        return std::any (writeSave (destination, redirected, state, failure));
    };

    const auto inForceAtSave = getCurrentPath ? getCurrentPath() : juce::String();
    auto land = [this, destination, done, inForceAtSave] (const SaveOutcome& outcome)
    {
        if (outcome)
        {
            // What was put in force since the click stays: the file holds the state of the click.
            if (setCurrentPath && (! getCurrentPath || getCurrentPath() == inForceAtSave))
                setCurrentPath (destination.getFullPathName());
            scanPresets();
        }
        done (outcome);
    };
    const auto known = UserFolderWork::ask (key, folder, UserFolderWork::newRound(), work,
                                            [alive = std::weak_ptr<char> (lifetime), key, folder, work, land]
                                            {
                                                if (alive.expired())
                                                    return;
                                                if (const auto found = UserFolderWork::ask (key, folder, 0, work, {}).fresh; found.has_value())
                                                    land (std::any_cast<SaveOutcome> (*found));
                                            });
    if (known.fresh.has_value())
        land (std::any_cast<SaveOutcome> (*known.fresh));
}

} // namespace Service
