#pragma once

#include "service/FileStamp.h"
#include "service/FolderListings.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Service
{

/**
    Keeps the list of preset files of one kind (user folder, factory folder, extra scan folders)
    and moves between them. It knows folders, file names and the order of the list; serialising
    the current state and applying a file are the owner's, through four callbacks.

    Paths are compared ignoring letter case. The factory folder is never written: a save aimed
    into it lands at the same relative path below the user folder, and hidden factory presets
    (FactoryOverrideStore) are left out of the list.

    Message thread only; no lock.
*/
class PresetManager
{
public:
    struct PresetEntry
    {
        juce::File file;
        bool isFactory = false;
        /** As the scan found the file, so a caller can tell an unchanged file without a stat. */
        FileStamp stamp;
    };

    struct LoadMetadata
    {
        juce::String artist;
        juce::String description;
    };

    /** Fills the block with the serialised current state; leaving it empty means failure. */
    using GetStateFn = std::function<void (juce::MemoryBlock&)>;
    /** Applies a preset file's bytes; returns false when the owner rejects them. */
    using LoadStateFn = std::function<bool (const void* data, int size, const juce::File& file)>;
    using GetCurrentPathFn = std::function<juce::String()>;
    using SetCurrentPathFn = std::function<void (const juce::String&)>;
    using MetadataLoaderFn = std::function<LoadMetadata (const void* data, int size)>;

    /** Creates the user folder (with missing parents) when it is missing, on a thread of its own;
        the factory folder is never created. */
    PresetManager (GetStateFn getState, LoadStateFn loadState, GetCurrentPathFn getCurrentPath,
                   SetCurrentPathFn setCurrentPath, juce::String extension, juce::File factoryDirectory,
                   juce::File userDirectory);

    /** Rebuilds the list from the disk as it is now: factory files not hidden, user files, then
        extra-folder files not already listed; in list order (listOrderLess). Every folder is
        the user's or may lie on a mount that does not answer, so none is looked at here: each is
        listed on a thread of its own (FolderListings), and the list is built at once from what
        their walks have found so far (what an earlier scan found of a folder still being
        walked). As each walk ends, the list is built again and onFolderAnswered tells. */
    void scanPresets();

    /** The folders whose walk for the list has not answered in good time (named in the browsers);
        what an earlier walk found of them is listed meanwhile. */
    juce::Array<juce::File> getUnansweredFolders() const;

    /** Called on the message thread when the list was built again because a folder answered (its
        walk ended, lookups of its files ended, or a look at its stamps found it changed), or a
        folder's walk has taken long enough to count as not answering. */
    std::function<void()> onFolderAnswered;

    /** Rescans when a folder of the last scan had an entry added, removed or renamed since (one
        stat per folder, no listing, asked on a thread of its own), so that the list follows the
        disk; true when it rescanned now. A folder changed so close to the scan that its stamp
        cannot tell is scanned again. When the folders have not answered yet, nothing waits: once
        they do, a change rescans and onFolderAnswered tells. A folder whose walk is still under
        way is not asked: the walk brings its files. */
    bool rescanIfFoldersChanged();

    /** A copy of the list; scans first when it is empty and no walk is under way to fill it. */
    juce::Array<PresetEntry> getPresetList();

    /** The list as the last scan left it, without scanning or copying. */
    const juce::Array<PresetEntry>& getScannedList() const noexcept { return presets; }
    /** The folders the last scan entered whose names end in this kind's extension: entries named
        like presets that no list holds, as they cannot be loaded. */
    juce::Array<juce::File> getFoldersNamedLikePresets() const;

    /** Whether the file is there, as far as can be told without waiting for a folder that does
        not answer: a file the list holds is; one in a folder whose walk has not answered yet is
        taken as the walks last found it; any other file is looked at on a thread of its own
        (FileLookups) and taken as there until a look finds it is not (onFileAnswered tells). */
    bool isThere (const juce::File& file) const;

    /** The same for a folder: one a walk of the last scan entered is, as the walk found it; one in
        a folder whose walk has not answered yet is taken as there; only for any other folder is
        the disk asked (one stat). */
    bool isFolderThere (const juce::File& folder) const;

    /** Called on the message thread when a look at a file made for isThere or isCurrentMissing
        ended with another answer than the one given (the strip's marks may change). */
    std::function<void()> onFileAnswered;

    /** The file getCurrentPath names; an empty File when there is none. */
    juce::File getCurrentPresetFile() const;

    /** True when `file` names the current preset. */
    bool isCurrent (const juce::File& file) const;

    /** Records that `file` was deleted by the user and drops it from the list, so that no step
        lands on it; when it is the current preset, its sound still plays and isCurrentDeleted
        tells the strip so. */
    void noteDeleted (const juce::File& file);
    /** True while the current preset is a file the user deleted (and it has not come back). A
        current file that is merely missing (a project opened on another machine) is not. */
    bool isCurrentDeleted() const;
    /** True while the current preset is a factory file the user hid: it still plays, but the
        list leaves it out. */
    bool isCurrentHidden() const;
    /** True while nothing stands at the current preset's path and the user did not delete it (a
        project opened on another machine, a file removed behind the editor's back): its sound
        plays from the state, with no file behind it. False until a restored path has answered. */
    bool isCurrentMissing() const;
    /** The current preset stood in the list and was taken out of it (deleted or hidden): the
        arrows step from its place. */
    bool hasCurrentLeftTheList() const { return isCurrentDeleted() || isCurrentHidden(); }

    /** True when the file is already current (nothing read) or its bytes were accepted by the
        owner's loadState; false for a missing, unreadable or oversized file, no loadState, or a
        rejection. */
    bool loadPreset (const juce::File& file);

    /** The second half of loadPreset, for bytes read elsewhere (off the message thread): shows the
        file's credit and hands the bytes to the owner's loadState. */
    bool applyPresetFile (const void* data, int size, const juce::File& file);

    /** Index of the entry chosen (as stepTarget picks it), -1 for an empty list. The chosen index
        is returned even when its load fails. */
    int loadNextPreset();
    int loadPreviousPreset();

    /** The entry a step in `direction` (+1 or -1) from `current` lands on in `list` (in list
        order, kind after kind), wrapping at either end; -1 for an empty list. A listed file steps
        from its own entry. A file not listed leads forwards to the first entry and backwards to
        the last, unless `currentLeftTheList` says it stood among them (a file that is gone, or a
        hidden factory preset): then it steps from where it stood among the entries of its kind,
        so next and previous reach its old neighbours. Asks the disk nothing. */
    static int stepTarget (const juce::Array<PresetEntry>& list, const juce::File& current, int direction,
                           bool currentLeftTheList = false);

    /** How a save ended: false with the words a user reads ("Couldn't save \"Lead.plvpreset\":
        the disk is full") when nothing was written. */
    struct SaveOutcome
    {
        bool saved = false;
        juce::String problem;

        explicit operator bool() const noexcept { return saved; }
    };

    /** Writes the owner's state to the target (redirected below the user folder when the target
        lies in the factory folder) through a temporary file; an empty state or a failed write
        leaves any existing file untouched and says why. On success the written file becomes
        current and the list is rescanned. */
    SaveOutcome savePreset (const juce::File& target);

    /** As savePreset, with the write on a thread of its own (the folder may lie on a mount that
        does not answer): the state is taken now; once the write has landed (read back whole) or
        failed, the list is rescanned, the file becomes current (unless something else was put in
        force since) and `done` runs on the message thread: before this returns when the write
        ended within UserFolderWork::patienceMs (none but in tests). Nothing runs once the manager
        is gone. */
    void savePresetThen (const juce::File& target, std::function<void (const SaveOutcome&)> done);

    /** Where a save aimed at the target ends up. */
    juce::File saveDestinationFor (const juce::File& target) const;
    /** Writes a save's bytes (any thread): the folder made for a redirected save, the file
        replaced whole or left as it was, what failed said after `failure`. */
    static SaveOutcome writeSave (const juce::File& destination, bool redirected, const juce::MemoryBlock& state,
                                  const juce::String& failure);

    /** The order the list is kept in, the browser's: by name (the file name up to its
        extension) ignoring case, then by full path. A download lies in its own folder and still
        stands among the names next to it. */
    static bool listOrderLess (const juce::File& a, const juce::File& b);
    static void sortInListOrder (juce::Array<PresetEntry>& entries);

    const juce::File factoryDirectory;
    const juce::File userDirectory;
    const juce::String extension;
    /** Further folders to scan; the owner's library code changes it directly. */
    juce::Array<juce::File> extraFolders;
    /** Optional; when empty, loads read the artist and description as a ".tfunc" file. */
    MetadataLoaderFn metadataLoader;

    /** Artist and description of the file last loaded through loadPreset. */
    juce::String currentArtist;
    juce::String currentDescription;
    /** A preset that plays without a file of its own (a previewed community preset): the name it
        is shown with and its community slug. Both empty while a file, or nothing, is current. */
    juce::String unsavedName;
    juce::String unsavedSlug;
    /** The current file has not yet answered a read made off this thread (it came from a saved
        state and may lie on a file system that does not answer): until it has, nothing here asks
        the file system about it, and it counts as neither deleted nor hidden. */
    bool currentFileUnanswered = false;
    /** True while `file` is that current file and has not answered: ask the file system nothing
        about it yet. */
    bool isAwaitingAnswer (const juce::File& file) const { return currentFileUnanswered && isCurrent (file); }

private:
    juce::Array<PresetEntry> presets;
    std::unordered_set<std::string> listedPaths; // FilePaths::key of each listed file, filled during a scan
    GetStateFn getState;
    LoadStateFn loadState;
    GetCurrentPathFn getCurrentPath;
    SetCurrentPathFn setCurrentPath;
    juce::File deletedFile; // the last file the user deleted, for isCurrentDeleted
    std::unordered_set<std::string> hiddenPaths; // FilePaths::key of each hidden factory file the walks found
    /** Each folder the list was built from, with the stamps of the folders its walk entered (the
        folder alone, stamped as missing, when it was none). */
    std::vector<std::pair<juce::File, std::vector<std::pair<juce::File, FileStamp>>>> scannedFolders;
    juce::uint64 scanRound = 0; // walks begun in it or later are as new as the last scan asked
    juce::int64 lastScanStartNs = 0;
    bool scanned = false;
    juce::Array<juce::File> pendingFolders; // no walk of the last scan's round has answered yet
    juce::Array<juce::File> awaitedFolders; // told when their walk under way ends
    std::set<juce::String> awaitedLookups;  // lookups of single files that tell when they end
    juce::uint64 checkAwaited = 0;          // the round of the look at stamps that tells when it answers
    bool unansweredCheckScheduled = false;
    juce::uint64 saves = 0;
    FolderListings::User listingsUser;
    /** Late answers of a folder hold it weakly: once the manager is gone they do nothing. */
    std::shared_ptr<char> lifetime = std::make_shared<char> (0);

    void rebuildList();
    std::function<void()> whenLooked() const;
    juce::Array<juce::File> foldersToScan() const;
    void appendListing (const juce::File& folder, const FolderListings::Listing& listing, bool isFactory,
                        const juce::ValueTree& overrides);
    std::function<void()> whenAnswered (const juce::File& folder);
    std::function<void()> whenLookedUp (const juce::String& key);
    std::function<void()> whenOverridesRead();
    std::function<void()> whenChecked (juce::uint64 round);
    /** Whether a folder of the last scan changed, as checks begun in the round know it: nothing
        while one has not answered. */
    std::optional<bool> knownChangeSince (juce::uint64 round);
    int stepFromCurrent (int direction);

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};

} // namespace Service
