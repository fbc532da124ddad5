#include "service/library/PresetBrowserController.h"
#include "service/FileLookups.h"

#include "service/AppQuit.h"

#include "service/FactoryOverrideStore.h"
#include "service/FileWriteCalls.h"
#include "service/FilePaths.h"
#include "service/MessagePosts.h"
#include "service/PresetManager.h"
#include "service/UserFolderWork.h"
#include "service/WriteProblem.h"
#include "service/library/CustomScanPaths.h"
#include "service/library/DesktopTrash.h"
#include "service/library/PresetFileUtils.h"
#include "service/library/PresetLibraryIndex.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace Service
{

namespace
{
template <typename Observer, typename... Args>
void notify (const Observer& observer, Args&&... args)
{
    if (observer)
        observer (std::forward<Args> (args)...);
}

bool isExistingFile (const juce::File& file)
{
    return file.getFullPathName().isNotEmpty() && file.existsAsFile();
}

/** Hands "what: why" to the caller when a write said why it failed; false either way. */
bool refuse (juce::String* problem, const juce::String& what, const juce::String& why)
{
    if (problem != nullptr && why.isNotEmpty())
        *problem = what + ": " + why;

    return false;
}
} // namespace

PresetBrowserController::PresetBrowserController (PresetLibraryIndex* index, PresetManager* pluginManager,
                                                  PresetManager* transferFunctionManager, Kind browserKind)
    : libraryIndex (index),
      pluginPresets (pluginManager),
      transferFunctions (transferFunctionManager),
      kind (browserKind),
      moveToTrash (&DesktopTrash::moveToTrash),
      canMoveToTrash (&DesktopTrash::canTake)
{
    query.typeFilter = defaultTypeFilter (kind);
}

PresetBrowserController::~PresetBrowserController()
{
    AppQuit::leaveToExitWhenQuitting (results);
}

BrowserTypeFilter PresetBrowserController::defaultTypeFilter (Kind browserKind)
{
    return browserKind == Kind::TransferFunctions ? BrowserTypeFilter::TransferFunctionOnly
                                                  : BrowserTypeFilter::PluginOnly;
}

PresetManager* PresetBrowserController::managerFor (PresetType type) const
{
    return type == PresetType::Plugin ? pluginPresets : transferFunctions;
}

//==============================================================================
void PresetBrowserController::requery()
{
    juce::File remembered;

    if (const auto* selected = getSelectedItem())
        remembered = selected->file;

    if (libraryIndex != nullptr)
        libraryIndex->query (query, results);
    else
        results.clear();

    const int previous = selectedIndex;
    selectedIndex = indexOfFile (remembered);

    notify (onResultsChanged);

    if (selectedIndex != previous)
        notify (onSelectionChanged);

    prepareOnlineResults();
}

void PresetBrowserController::refreshAfterFilterChange()
{
    if (! onlineMode)
    {
        requery();
        return;
    }

    // A new query may want presets the catalogue has not seen yet; the store throttles this.
    if (catalog != nullptr)
        catalog->maybeSync (CommunityCatalogStore::SyncReason::QueryChanged);

    refreshOnlineResults();
}

bool PresetBrowserController::resetFilters()
{
    const bool changed = query.text.isNotEmpty() || ! query.tags.isEmpty() || query.folder.isNotEmpty()
                      || query.scanFolder != juce::File()
                      || query.library != PresetType::Other || query.sortOrder != BrowserSortOrder::AToZ;

    query.text.clear();
    query.tags.clear();
    query.folder.clear();
    query.scanFolder = juce::File();
    query.library = PresetType::Other;
    query.sortOrder = BrowserSortOrder::AToZ;
    return changed;
}

//==============================================================================
void PresetBrowserController::open()
{
    if (libraryIndex != nullptr)
        libraryIndex->rescan();

    // A fresh query each time, but the order and the tags the user last chose stay while this
    // browser lives: they are picked with some effort in menus, unlike the typed text.
    BrowserQuery fresh;
    fresh.sortOrder = query.sortOrder;
    fresh.tags = query.tags;
    fresh.typeFilter = defaultTypeFilter (kind);
    query = fresh;

    // The browser opens on the source it was left on, with that source's rows: catalogue rows
    // while it is online, never the local library under a highlighted "Search Online".
    if (onlineMode)
        showOnlineRowsAfresh();
    else
        requery();

    isOpen = true;
    notify (onOpenRequested);
}

void PresetBrowserController::setSearchText (const juce::String& text)
{
    if (text == query.text)
        return;

    query.text = text;
    refreshAfterFilterChange();
}

void PresetBrowserController::toggleTag (const juce::String& tag)
{
    if (isTagSelected (tag))
    {
        for (int i = query.tags.size(); --i >= 0;)
            if (query.tags[i].equalsIgnoreCase (tag))
                query.tags.remove (i);
    }
    else
    {
        query.tags.add (tag);
    }

    refreshAfterFilterChange();
}

bool PresetBrowserController::isTagSelected (const juce::String& tag) const
{
    return query.tags.contains (tag, true);
}

void PresetBrowserController::setFolderFilter (PresetType library, const juce::String& folder, const juce::File& scanFolder)
{
    // Catalogue rows have no folders.
    if (onlineMode)
        return;

    if (folder == query.folder && library == query.library && scanFolder == query.scanFolder)
        return;

    query.library = library;
    query.folder = folder;
    query.scanFolder = scanFolder;
    requery();
}

void PresetBrowserController::setSortOrder (BrowserSortOrder order)
{
    if (order == query.sortOrder)
        return;

    query.sortOrder = order;

    if (onlineMode)
        refreshOnlineResults();
    else
        requery();
}

void PresetBrowserController::clearFilters()
{
    if (resetFilters())
        refreshAfterFilterChange();
}

//==============================================================================
void PresetBrowserController::setSelectedIndex (int index)
{
    if (index < 0 || index >= static_cast<int> (results.size()))
        index = -1;

    if (index == selectedIndex)
        return;

    selectedIndex = index;
    notify (onSelectionChanged);
}

const BrowserItem* PresetBrowserController::getSelectedItem() const
{
    if (selectedIndex < 0 || selectedIndex >= static_cast<int> (results.size()))
        return nullptr;

    return &results[static_cast<size_t> (selectedIndex)];
}

int PresetBrowserController::indexOfFile (const juce::File& file) const
{
    const auto path = file.getFullPathName();

    // Remote rows have no file; an empty path must not pick one of them.
    if (path.isEmpty())
        return -1;

    for (size_t i = 0; i < results.size(); ++i)
        if (FilePaths::same (results[i].file, path))
            return static_cast<int> (i);

    return -1;
}

//==============================================================================
bool PresetBrowserController::loadSelected()
{
    return loadSelectedRow() == RowLoad::loaded;
}

PresetBrowserController::RowLoad PresetBrowserController::loadSelectedRow()
{
    const auto* selected = getSelectedItem();

    if (selected == nullptr || selected->isRemote)
        return RowLoad::notAFile;

    // A copy: an observer may change the results while it runs.
    const auto row = *selected;

    if (kind == Kind::TransferFunctions)
    {
        if (! onLoadTransferFunctionFile)
            return RowLoad::notAFile;

        return noteLoad (row.file, onLoadTransferFunctionFile (row.file));
    }

    if (! onLoadPresetFile)
        return RowLoad::notAFile;

    // A refused file keeps its row selected: the row the user pressed stays under the pointer and
    // highlighted while the message says why it did not load.
    if (noteLoad (row.file, onLoadPresetFile (row.file)) == RowLoad::refused)
        return RowLoad::refused;

    notify (onItemLoaded, row);
    return RowLoad::loaded;
}

PresetBrowserController::RowLoad PresetBrowserController::noteLoad (const juce::File& file, bool loaded)
{
    // What a refused file was refused for is what its row may no longer be offered for: it is
    // no preset to edit or publish.
    if (loaded)
        refusedLoads.erase (file.getFullPathName());
    else
        refusedLoads[file.getFullPathName()] = whyPresetFileFailed (file);
    return loaded ? RowLoad::loaded : RowLoad::refused;
}

std::optional<PresetLoadFailure> PresetBrowserController::knownRefusalOf (const BrowserItem& row) const
{
    if (row.isRemote)
        return std::nullopt;
    if (const auto refused = refusedLoads.find (row.file.getFullPathName()); refused != refusedLoads.end())
        return refused->second;
    return row.refusal;
}

std::optional<PresetLoadFailure> PresetBrowserController::refusalOf (const BrowserItem& row) const
{
    if (row.isRemote)
        return std::nullopt;
    // What stands at the path now first: an entry swapped in since the list was read is said for
    // what it is, and remembered, so the row's icons say it without asking the disk again.
    if (const auto kind = presetEntryKindProblem (row.file))
    {
        refusedLoads[row.file.getFullPathName()] = *kind;
        return kind;
    }
    return knownRefusalOf (row);
}

bool PresetBrowserController::selectAndLoad (int index, int direction, bool wrap)
{
    const int count = static_cast<int> (results.size());
    const int step = direction < 0 ? -1 : 1;
    bool passedAny = false;

    for (int tries = 0; tries < count && index >= 0 && index < count; ++tries)
    {
        setSelectedIndex (index);
        const auto outcome = loadSelectedRow();

        if (outcome == RowLoad::loaded)
            return true;

        // Anything but a refused file (a remote row, no observer) is no file to pass.
        if (outcome != RowLoad::refused)
            return false;

        passedAny = true;
        index += step;
        if (wrap)
            index = (index % count + count) % count;
    }

    // Nothing further loaded: the highlight goes back to what plays, as the step never happened.
    if (passedAny)
    {
        const auto playing = pluginPresets != nullptr ? pluginPresets->getCurrentPresetFile() : juce::File();
        setSelectedIndex (playing.existsAsFile() ? indexOfFile (playing) : -1);
    }
    return false;
}

void PresetBrowserController::followDisk()
{
    if (onlineMode || libraryIndex == nullptr)
        return;

    // Asked off the message thread: a change found later rescans the manager, which tells its
    // owner, and the rows follow then (refreshRows).
    bool changed = false;
    for (auto* manager : { pluginPresets, transferFunctions })
        if (manager != nullptr && manager->rescanIfFoldersChanged())
            changed = true;

    if (! changed)
        return;

    libraryIndex->refreshRows();
    refusedLoads.clear(); // the library read every changed file again
    requery();
}

void PresetBrowserController::refreshRows()
{
    if (onlineMode)
        return;

    requery();

    // Rows that filled in after the open: the highlight goes to what plays once it is listed, as
    // the open would have put it there.
    if (selectedIndex < 0 && kind == Kind::PluginPresets && pluginPresets != nullptr)
        if (const auto playing = pluginPresets->getCurrentPresetFile(); ! pluginPresets->isAwaitingAnswer (playing))
            setSelectedIndex (indexOfFile (playing));
}

bool PresetBrowserController::saveSelectedMetadata (const BrowserMetadata& metadata, juce::String* problem, const juce::String& asked)
{
    const auto* selected = getSelectedItem();

    if (selected == nullptr)
        return false;

    const auto row = *selected;
    const auto what = asked.isNotEmpty() ? "Couldn't " + asked + " " + row.file.getFileNameWithoutExtension()
                                         : "Couldn't save the changes to \"" + row.file.getFileName() + "\"";

    // A file that is no preset is never rewritten: said with the reason the browser gives.
    if (const auto refusal = refusalOf (row))
        return refuse (problem, what, describePresetLoadFailure (*refusal));

    if (juce::String why; ! (row.isFactory ? saveFactoryMetadata (row, metadata, why) : saveUserMetadata (row, metadata, why)))
        return refuse (problem, what, why);

    if (libraryIndex != nullptr)
        libraryIndex->reindexFile (row.file);

    requery();
    return true;
}

bool PresetBrowserController::saveSelectedMetadataThen (const BrowserMetadata& metadata, const juce::String& asked,
                                                        MetadataSaveCallback done)
{
    const auto* selected = getSelectedItem();
    MetadataSaveOutcome outcome;

    if (selected != nullptr && selected->isFactory && ! selected->isRemote)
        return saveFactoryMetadataThen (*selected, metadata, asked, std::move (done));

    if (selected == nullptr || selected->isRemote)
    {
        if (selected != nullptr)
            outcome.refusal = refusalOf (*selected);
        if (! outcome.refusal.has_value())
            outcome.saved = saveSelectedMetadata (metadata, &outcome.problem, asked);
        notify (done, outcome);
        return true;
    }

    // What the browser knows already needs no look at the disk.
    if (const auto known = knownRefusalOf (*selected))
    {
        outcome.refusal = known;
        notify (done, outcome);
        return true;
    }

    MetadataSave save { *selected, metadata, asked, std::move (done) };
    const auto path = save.row.file.getFullPathName();

    if (const auto underWay = metadataSavesUnderWay.find (path); underWay != metadataSavesUnderWay.end())
    {
        underWay->second = std::move (save);
        return false;
    }

    startMetadataSave (std::move (save));
    return ! metadataSavesUnderWay.contains (path);
}

void PresetBrowserController::startMetadataSave (MetadataSave save)
{
    const auto file = save.row.file;
    const auto what = save.asked.isNotEmpty() ? "Couldn't " + save.asked + " " + file.getFileNameWithoutExtension()
                                              : "Couldn't save the changes to \"" + file.getFileName() + "\"";
    metadataSavesUnderWay[file.getFullPathName()] = std::nullopt;

    // The file may lie on a share that does not answer: what stands at the path (it may have
    // been swapped for something that is no preset since it was listed) and the rewrite are
    // asked off the message thread.
    UserFolderWork::Work work = [file, metadata = save.metadata, what] (const UserFolderWork::Progress& progress)
    {
        progress (file.getFullPathName());
        MetadataSaveOutcome outcome;
        if (const auto kind = presetEntryKindProblem (file))
            outcome.refusal = kind;
        else if (juce::String why; ! PresetFileUtils::updateMetadata (file, metadata, &why))
            refuse (&outcome.problem, what, why.isNotEmpty() ? why : juce::String ("the file could not be written"));
        else
            outcome.saved = true;
        return std::any (outcome);
    };

    // A key of its own: each save writes what was asked at its click, never what another found.
    static std::atomic<juce::uint64> saves { 0 };
    const auto key = file.getFullPathName() + "\nmetadata " + juce::String (++saves);
    const auto folder = folderOf (save.row);
    auto answered = std::make_shared<bool> (false);
    auto land = [this, save, answered] (const std::any& found)
    {
        if (std::exchange (*answered, true))
            return;
        metadataSaveAnswered (save, std::any_cast<const MetadataSaveOutcome&> (found));
    };
    const auto known = UserFolderWork::ask (key, folder, UserFolderWork::newRound(), work,
                                            [alive = std::weak_ptr<char> (lifetime), key, folder, work, land]
                                            {
                                                if (alive.expired())
                                                    return;
                                                if (const auto found = UserFolderWork::ask (key, folder, 0, work, {}).fresh; found.has_value())
                                                    land (*found);
                                            });
    if (known.fresh.has_value())
        land (*known.fresh);
}

void PresetBrowserController::metadataSaveAnswered (const MetadataSave& save, const MetadataSaveOutcome& outcome)
{
    const auto path = save.row.file.getFullPathName();
    auto next = std::optional<MetadataSave>();
    if (const auto underWay = metadataSavesUnderWay.find (path); underWay != metadataSavesUnderWay.end())
    {
        next = std::move (underWay->second);
        metadataSavesUnderWay.erase (underWay);
    }

    if (outcome.refusal.has_value())
        refusedLoads[path] = *outcome.refusal; // the row's icons say it now without asking the disk

    // A save asked meanwhile goes on from what this one left, and tells how it ended in its place.
    if (next.has_value())
    {
        startMetadataSave (std::move (*next));
        return;
    }

    // What landed is told once the row shows it.
    if (outcome.saved && libraryIndex != nullptr)
    {
        libraryIndex->reindexFileThen (save.row.file, [this, done = save.done, outcome, alive = std::weak_ptr<char> (lifetime)]
        {
            if (alive.expired())
                return;
            requery();
            notify (done, outcome);
        });
        return;
    }

    notify (save.done, outcome);
}

bool PresetBrowserController::saveFactoryMetadataThen (const BrowserItem& row, const BrowserMetadata& metadata,
                                                       const juce::String& asked, MetadataSaveCallback done)
{
    // Factory presets keep their files (the product's own, never on a share of the user's).
    MetadataSaveOutcome outcome;
    outcome.refusal = refusalOf (row);
    if (outcome.refusal.has_value() || row.factoryKey.isEmpty())
    {
        notify (done, outcome);
        return true;
    }

    // Their details go to the overrides in the settings folder, which may not answer: shown at
    // once, written in the background, and told once the write ended. A refused one is forgotten,
    // so the list shows what the file holds, as for a user preset.
    auto values = FactoryOverrideStore::knownOverride (row.factoryKey);
    values.name = metadata.name;
    values.description = metadata.description;
    values.tags = metadata.tags;
    const auto what = asked.isNotEmpty() ? "Couldn't " + asked + " " + row.file.getFileNameWithoutExtension()
                                         : "Couldn't save the changes to \"" + row.file.getFileName() + "\"";
    const auto settings = FactoryOverrideStore::getFile();
    static std::atomic<juce::uint64> saves { 0 };
    const auto number = ++saves;
    // What the pane asked stays here: the writer's thread gets copies of the texts alone.
    factorySavesUnderWay[row.file.getFullPathName()] = { number, std::move (done) };
    FactoryOverrideStore::change (row.factoryKey, values,
                                  [this, alive = std::weak_ptr<char> (lifetime), file = row.file, key = row.factoryKey, values, what,
                                   settings, number] (const AtomicFileWriter::Outcome& written)
    {
        MetadataSaveOutcome told;
        told.saved = written.written;
        if (! written)
            refuse (&told.problem, what, WriteProblem::describe (settings, written.systemError));
        MessagePosts::post ([this, alive, file, key, values, told, number]
        {
            if (! alive.expired())
                factoryMetadataSaveAnswered (file, key, values, number, told);
        });
    });

    if (libraryIndex != nullptr)
        libraryIndex->reindexFile (row.file);
    requery();
    return false;
}

void PresetBrowserController::factoryMetadataSaveAnswered (const juce::File& file, const juce::String& key,
                                                           const FactoryOverrideStore::Override& values, juce::uint64 number,
                                                           const MetadataSaveOutcome& outcome)
{
    // A later save of the row took this one's place: it tells how both ended.
    const auto latest = factorySavesUnderWay.find (file.getFullPathName());
    if (latest == factorySavesUnderWay.end() || latest->second.number != number)
        return;
    const auto done = std::move (latest->second.done);
    factorySavesUnderWay.erase (latest);

    if (! outcome.saved)
    {
        FactoryOverrideStore::withdraw (key, values);
        if (libraryIndex != nullptr)
            libraryIndex->reindexFile (file);
        requery();
    }
    notify (done, outcome);
}

bool PresetBrowserController::isSavingMetadata (const juce::File& file) const
{
    return metadataSavesUnderWay.contains (file.getFullPathName()) || factorySavesUnderWay.contains (file.getFullPathName());
}

juce::File PresetBrowserController::folderSavedTo (const BrowserItem& row) const
{
    return row.isFactory ? FactoryOverrideStore::getFile().getParentDirectory() : folderOf (row);
}

juce::File PresetBrowserController::folderOf (const BrowserItem& row) const
{
    const auto* manager = managerFor (row.type);
    return row.scanFolder != juce::File() || manager == nullptr ? row.scanFolder : manager->userDirectory;
}

SettingsWriter::Written PresetBrowserController::tellRefusal (const juce::String& what, const juce::File& file)
{
    const std::weak_ptr<char> alive = lifetime;
    return [this, alive, what, file] (const AtomicFileWriter::Outcome& outcome)
    {
        if (outcome)
            return;
        const auto problem = what + ": " + WriteProblem::describe (file, outcome.systemError);
        MessagePosts::post ([this, alive, problem]
        {
            if (! alive.expired())
                notify (onSettingsWriteRefused, problem);
        });
    };
}

bool PresetBrowserController::saveFactoryMetadata (const BrowserItem& row, const BrowserMetadata& metadata, juce::String& why)
{
    if (row.factoryKey.isEmpty())
        return false;

    // The factory file is never written: the edit becomes display overrides. An entry left with
    // only default values is removed by the store.
    auto values = FactoryOverrideStore::read (row.factoryKey);
    values.name = metadata.name;
    values.description = metadata.description;
    values.tags = metadata.tags;
    const auto written = FactoryOverrideStore::write (row.factoryKey, values);

    if (! written)
        why = WriteProblem::describe (FactoryOverrideStore::getFile(), written.systemError);

    return written.written;
}

bool PresetBrowserController::saveUserMetadata (const BrowserItem& row, const BrowserMetadata& metadata, juce::String& why)
{
    return PresetFileUtils::updateMetadata (row.file, metadata, &why);
}

bool PresetBrowserController::deleteSelected (juce::String* problem, WithoutTrash withoutTrash)
{
    const auto* selected = getSelectedItem();

    if (selected == nullptr)
        return false;

    const auto row = *selected;
    const auto what = "Couldn't delete \"" + row.file.getFileName() + "\"";

    if (row.isFactory)
    {
        if (juce::String why; ! hideFactoryRow (row, why))
            return refuse (problem, what, why);

        dropSelectionSilently();

        if (libraryIndex != nullptr)
            libraryIndex->rescan();

        deleteLanded (row);
        return true;
    }

    // The file may lie on a share that does not answer: it is moved off the message thread, and
    // the row goes once that has answered. A delete of it under way already is not asked again.
    if (isDeleting (row.file))
        return false;

    using Outcome = std::pair<bool, juce::String>;
    const auto file = row.file;
    auto outcome = std::make_shared<std::optional<Outcome>>(); // set by the work before it tells
    auto work = [file, outcome, trash = moveToTrash, withoutTrash] (const UserFolderWork::Progress& progress)
    {
        progress (file.getFullPathName());
        juce::String why;
        const bool removed = removeUserFile (file, trash, withoutTrash, why);
        *outcome = Outcome { removed, why };
        return std::any (Outcome { removed, why });
    };
    const auto folder = folderOf (row);

    const auto known = UserFolderWork::ask (file.getFullPathName() + "\ndelete", folder, UserFolderWork::newRound(), work,
                                            [this, row, what, outcome, alive = std::weak_ptr<char> (lifetime)]
    {
        if (alive.expired())
            return;
        deletesUnderWay.removeString (row.file.getFullPathName());
        juce::String said;
        if (outcome->has_value() && (*outcome)->first)
            deleteLanded (row);
        else if (outcome->has_value())
            refuse (&said, what, (*outcome)->second.isNotEmpty() ? (*outcome)->second : juce::String ("the file is not there"));
        else
            requery(); // a delete asked elsewhere answered: the rows say what stands
        notify (onDeleteAnswered, row.file, said);
    });

    if (! known.fresh.has_value())
    {
        deletesUnderWay.addIfNotAlreadyThere (file.getFullPathName());
        return false;
    }

    const auto& [removed, why] = std::any_cast<const Outcome&> (*known.fresh);
    if (! removed)
        return refuse (problem, what, why);

    deleteLanded (row);
    return true;
}

bool PresetBrowserController::isDeleting (const juce::File& file) const
{
    return deletesUnderWay.contains (file.getFullPathName());
}

void PresetBrowserController::deleteLanded (const BrowserItem& row)
{
    if (! row.isFactory)
    {
        if (const auto* selected = getSelectedItem(); selected != nullptr && FilePaths::same (selected->file, row.file))
            dropSelectionSilently();

        if (libraryIndex != nullptr)
            libraryIndex->dropFile (row.file);
    }

    // The current preset's sound outlives its file: the path stays (so undo, the host's project and
    // the arrows still know where it came from) and the owner shows it as gone. (Either manager's
    // path may name it: a single curve load is current in both.)
    // A hidden factory preset is current as before, and the owner marks it hidden likewise.
    bool wasCurrent = false;
    for (auto* manager : { pluginPresets, transferFunctions })
    {
        if (manager == nullptr)
            continue;

        wasCurrent = wasCurrent || manager->isCurrent (row.file);
        if (! row.isFactory)
            manager->noteDeleted (row.file); // no step may land on the file any more
    }

    requery();
    notify (onSelectionChanged);
    if (wasCurrent)
        notify (onCurrentFileChanged, row.file, row);
}

bool PresetBrowserController::hideFactoryRow (const BrowserItem& row, juce::String&)
{
    // Without a key nothing can be hidden, and the row would come back with the next scan.
    if (row.factoryKey.isEmpty())
        return false;

    // Hidden at once; the file is written in the background (the settings folder may not answer).
    auto values = FactoryOverrideStore::knownOverride (row.factoryKey);
    values.hidden = true;
    FactoryOverrideStore::change (row.factoryKey, values,
                                  tellRefusal ("Couldn't delete \"" + row.file.getFileName() + "\"", FactoryOverrideStore::getFile()));
    return true;
}

bool PresetBrowserController::removeUserFile (const juce::File& file, const TrashFunction& moveToTrash,
                                               WithoutTrash withoutTrash, juce::String& why)
{
    errno = 0;
    if (! isExistingFile (file))
    {
        // A file that is not there says nothing more; a share that failed says why.
        if (errno != 0 && errno != ENOENT)
            why = WriteProblem::describe (file, errno);
        return false;
    }

    if (moveToTrash && moveToTrash (file) && ! file.exists())
        return true;

    // The user agreed to a move to the trash, not to losing the file.
    if (withoutTrash == WithoutTrash::Keep)
    {
        why = "the trash did not take it";
        return false;
    }

    // No trash, or it refused the file: delete it outright, keeping what the system answered.
    errno = 0;
    const int error = FileWriteCalls::remove (file.getFullPathName().toRawUTF8()) == 0 ? 0 : errno;

    if (! file.exists())
        return true;

    why = WriteProblem::describe (file, error);
    return false;
}

void PresetBrowserController::selectFileThen (const juce::File& file, std::function<void (bool)> done)
{
    if (libraryIndex == nullptr)
    {
        if (done)
            done (false);
        return;
    }

    libraryIndex->reindexFileThen (file, [this, file, done, alive = std::weak_ptr<char> (lifetime)]
    {
        if (alive.expired())
            return;
        const bool selected = libraryIndex->items().end()
                           != std::find_if (libraryIndex->items().begin(), libraryIndex->items().end(),
                                            [&file] (const BrowserItem& row) { return FilePaths::same (row.file, file); })
                           && selectListed (file);
        if (done)
            done (selected);
    });
}

bool PresetBrowserController::selectListed (const juce::File& file)
{
    requery();
    int index = indexOfFile (file);

    if (index < 0)
    {
        if (resetFilters())
            requery();

        index = indexOfFile (file);

        if (index < 0)
            return false;
    }

    setSelectedIndex (index);
    return true;
}

bool PresetBrowserController::selectFile (const juce::File& file)
{
    if (! isExistingFile (file))
        return false;

    if (libraryIndex != nullptr)
        libraryIndex->reindexFile (file);

    return selectListed (file);
}

//==============================================================================
bool PresetBrowserController::addScanFolder (PresetType type, const juce::File& folder, juce::String* problem)
{
    auto* manager = managerFor (type);

    // Looked at off this thread (the folder may lie on a mount that does not answer): what the
    // newest look that ended found.
    if (manager == nullptr || folder.getFullPathName().isEmpty() || FileLookups::look (folder, {}) != FileLookups::Kind::folder)
        return false;

    const auto path = folder.getFullPathName();

    const auto what = "Couldn't add the folder \"" + folder.getFileName() + "\"";
    if (juce::String why; CustomScanPaths::refuses (path, &why))
        return refuse (problem, what, why);

    // Kept at once, written in the background (the settings folder may not answer); a refused
    // write is told, the folder staying listed for this session.
    CustomScanPaths::addInBackground (type, path, tellRefusal (what, CustomScanPaths::storedFile()));

    const bool listed = std::any_of (manager->extraFolders.begin(), manager->extraFolders.end(),
                                     [&path] (const juce::File& f) { return f.getFullPathName() == path; });

    if (! listed)
        manager->extraFolders.add (folder);

    if (libraryIndex != nullptr)
        libraryIndex->rescan();

    requery();
    return true;
}

bool PresetBrowserController::removeScanFolder (PresetType type, const juce::File& folder, juce::String* problem)
{
    auto* manager = managerFor (type);

    if (manager == nullptr)
        return false;

    // The exact folder only: two scan folders may share a name under different parents.
    const auto path = folder.getFullPathName();

    // Gone at once, written in the background (the settings folder may not answer); a refused
    // write is told, since the folder would come back after a restart.
    CustomScanPaths::removeInBackground (type, path, tellRefusal ("Couldn't remove the folder \"" + folder.getFileName() + "\"",
                                                                  CustomScanPaths::storedFile()));

    auto& folders = manager->extraFolders;

    for (int i = folders.size(); --i >= 0;)
        if (folders.getReference (i).getFullPathName() == path)
            folders.remove (i);

    dropSelectionSilently();

    if (libraryIndex != nullptr)
        libraryIndex->rescan();

    requery();
    notify (onSelectionChanged);
    return true;
}

bool PresetBrowserController::restoreFactoryPresets (const juce::String& factoryFolderName)
{
    // Undone at once, written in the background after any change asked before it (the settings
    // folder may not answer); a refused write is told, the restore staying for this session.
    FactoryOverrideStore::restoreLibraryInBackground (factoryFolderName, tellRefusal ("Couldn't restore the factory presets",
                                                                                      FactoryOverrideStore::getFile()));
    rescanLibrary();
    return true;
}

void PresetBrowserController::rescanLibrary()
{
    dropSelectionSilently();
    refusedLoads.clear();

    if (libraryIndex != nullptr)
        libraryIndex->rescan();

    requery();
    notify (onSelectionChanged);
}

juce::String PresetBrowserController::getFolderNotice() const
{
    // The lane browser lists curves only.
    for (const auto* manager : { kind == Kind::TransferFunctions ? nullptr : pluginPresets, transferFunctions })
        if (manager != nullptr)
            if (const auto unanswered = manager->getUnansweredFolders(); ! unanswered.isEmpty())
                return "The folder " + unanswered.getFirst().getFileName() + " does not answer";

    if (libraryIndex != nullptr)
        if (const auto file = libraryIndex->getUnansweredFile(); file.getFullPathName().isNotEmpty())
            return "The file " + file.getFileName() + " does not answer";

    return {};
}

juce::Array<juce::File> PresetBrowserController::getScanFolders (PresetType type) const
{
    const auto* manager = managerFor (type);
    return manager != nullptr ? manager->extraFolders : juce::Array<juce::File>();
}

} // namespace Service
