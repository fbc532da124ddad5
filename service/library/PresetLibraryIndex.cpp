#include "service/library/PresetLibraryIndex.h"

#include "service/FactoryOverrideStore.h"
#include "service/FileCreationTime.h"
#include "service/FilePaths.h"
#include "service/MessagePosts.h"
#include "service/PresetManager.h"
#include "service/library/PresetFileUtils.h"

#include <any>
#include <map>

namespace Service
{

namespace
{
bool liesBelow (const juce::File& file, const juce::File& folder)
{
    return folder.getFullPathName().isNotEmpty() && file.isAChildOf (folder);
}

juce::String mixerModeName (juce::int32 mixerMode)
{
    switch (mixerMode)
    {
        case 0: return "Blend";
        case 1: return "Scan";
        case 2: return "Series";
        default: return {};
    }
}

juce::StringArray typeTagsFor (PresetType type, const BrowserMetadata& metadata)
{
    juce::StringArray tags;

    if (type == PresetType::Plugin)
    {
        tags.add ("PLV");

        if (metadata.numLanes == 1)
            tags.add ("Single");
        else if (metadata.numLanes > 1)
            if (const auto mode = mixerModeName (metadata.mixerMode); mode.isNotEmpty())
                tags.add (mode);
    }
    else if (type == PresetType::TransferFunction)
    {
        tags.add ("Single");
    }

    return tags;
}
} // namespace

PresetLibraryIndex::PresetLibraryIndex (PresetManager* pluginManager, PresetManager* transferFunctionManager,
                                        MetadataProvider provider, juce::String pluginName,
                                        juce::String transferFunctionName)
    : pluginPresets (pluginManager),
      transferFunctions (transferFunctionManager),
      pluginLibraryName (std::move (pluginName)),
      transferFunctionLibraryName (std::move (transferFunctionName)),
      metadataProvider (std::move (provider))
{
}

PresetManager* PresetLibraryIndex::managerFor (PresetType type) const
{
    return type == PresetType::Plugin ? pluginPresets : transferFunctions;
}

void PresetLibraryIndex::rescan()
{
    // Both managers scan before either list is looked at, so the entries listed stay where they are.
    for (auto* manager : { pluginPresets, transferFunctions })
        if (manager != nullptr)
            manager->scanPresets();

    detailsRound = UserFolderWork::newRound();
    metadataCache.beginScan();
    rebuildRows();
}

void PresetLibraryIndex::refreshRows()
{
    // Rows are built first by a rescan (a browser's open); until then there is nothing to refresh.
    if (detailsRound != 0)
        rebuildRows();
}

std::function<void()> PresetLibraryIndex::whenOverridesRead()
{
    return [this, alive = std::weak_ptr<char> (lifetime)]
    {
        if (alive.expired())
            return;
        rebuildRows();
        if (onRowsChanged)
            onRowsChanged();
    };
}

void PresetLibraryIndex::rebuildRows()
{
    // What is known of the overrides serves every factory row (the settings folder may not
    // answer): the rows are built again once a read of them under way ends.
    const auto overrides = FactoryOverrideStore::known (whenOverridesRead(), this);

    // A row kept from an earlier scan also depends on the overrides and on which folders are
    // scanned (a row's folder label names its scan folder); when either changed, rows are built
    // afresh from the kept metadata.
    RowInputs inputs { overrides,
                       pluginPresets != nullptr ? pluginPresets->extraFolders : juce::Array<juce::File>(),
                       transferFunctions != nullptr ? transferFunctions->extraFolders : juce::Array<juce::File>() };

    if (! inputs.overrides.isEquivalentTo (lastRowInputs.overrides)
        || inputs.pluginExtraFolders != lastRowInputs.pluginExtraFolders
        || inputs.transferFunctionExtraFolders != lastRowInputs.transferFunctionExtraFolders)
    {
        metadataCache.forgetRows();
        rowsAreLastScans = false;
        lastRowInputs = std::move (inputs);
    }

    std::vector<ListedFile> listed;
    listFiles (pluginPresets, PresetType::Plugin, listed);
    listFiles (transferFunctions, PresetType::TransferFunction, listed);

    // Kept rows only exist for files the last scan listed, one per file, so when every file listed
    // now has one and there are as many as then, the files are those of the last scan, unchanged:
    // the rows it left are the answer, already filtered and sorted.
    const bool allKept = std::all_of (listed.begin(), listed.end(), [] (const ListedFile& f) { return f.kept != nullptr; });

    if (! (allKept && rowsAreLastScans && listed.size() == lastScanFileCount))
    {
        readDetails (listed);

        rows.clear();
        rows.reserve (listed.size());
        bool allRead = true;

        for (const auto& file : listed)
        {
            const auto& entry = *file.entry;

            // Checked again: a file listed twice (as factory and as user file) keeps one row only.
            if (file.kept != nullptr && file.kept->type == file.type && file.kept->isFactory == entry.isFactory)
            {
                rows.push_back (*file.kept);
                continue;
            }

            // A file not read yet is listed by its name meanwhile; its row is built again once the
            // read lands.
            const auto* metadata = metadataCache.known (entry.file, entry.stamp);
            rows.push_back (makeItem (entry.file, file.type, entry.isFactory, overrides, metadata != nullptr ? *metadata : BrowserMetadata(),
                                      metadata != nullptr));
            if (metadata != nullptr)
                metadataCache.keepRow (entry.file, rows.back());
            else
                allRead = false;
        }

        std::erase_if (rows, [&overrides] (const BrowserItem& row) { return isHiddenFactoryRow (row, overrides); });
        sortItems (rows, BrowserSortOrder::AToZ);
        rowsAreLastScans = allRead;
        lastScanFileCount = listed.size();
    }

    // Files no manager listed any more (removed, moved, or in a folder no longer scanned).
    metadataCache.finishScan();
}

juce::File PresetLibraryIndex::rootFolderOf (const juce::File& file, PresetType type, bool isFactory) const
{
    const auto* manager = managerFor (type);
    if (manager == nullptr)
        return {};
    if (isFactory)
        return manager->factoryDirectory;
    if (liesBelow (file, manager->userDirectory))
        return manager->userDirectory;
    for (const auto& folder : manager->extraFolders)
        if (liesBelow (file, folder))
            return folder;
    return file.getParentDirectory();
}

void PresetLibraryIndex::readDetails (const std::vector<ListedFile>& listed)
{
    // Each file not read yet is read on its own, taking its turn among the few reads of single
    // files: one that does not answer holds up only its own row, and however often the folder
    // changes or the library is listed again, that file is waited on once (its key stays the same
    // while its stamp does).
    takeLandedDetails();

    for (const auto& listedFile : listed)
    {
        const auto& entry = *listedFile.entry;
        // A file whose lookup has not answered is listed by its name until it has.
        if (listedFile.kept != nullptr || ! entry.stamp.isLookedUp() || metadataCache.known (entry.file, entry.stamp) != nullptr)
            continue;

        const auto file = entry.file;
        const auto stamp = entry.stamp;
        const auto key = file.getFullPathName() + "\ndetails " + juce::String (stamp.modifiedNs) + ' ' + juce::String (stamp.changedNs)
                       + ' ' + juce::String (stamp.size);

        auto work = [file, stamp, read = metadataProvider, landed = landedDetails] (const UserFolderWork::Progress& progress)
        {
            progress (file.getFullPathName());
            auto metadata = read ? read (file) : BrowserMetadata();
            const auto created = metadata.createdAtMs != 0 ? metadata.createdAtMs : FileCreationTime::millisecondsSinceEpoch (file);
            // Handed on here rather than kept by the folder work, which keeps a bounded number of
            // answers: thousands of reads would push out the folders' listings.
            const std::lock_guard<std::mutex> guard (landed->lock);
            landed->reads.push_back ({ file, stamp, std::move (metadata), created });
            return std::any();
        };

        // A read under way tells when it lands (asked again, one that has just ended would be
        // begun anew: what it found is handed on, not kept).
        if (awaitedDetails.count (key) > 0)
            continue;

        const auto root = rootFolderOf (file, listedFile.type, entry.isFactory);
        const auto known = UserFolderWork::ask (key, root, detailsRound, work, [this, key, alive = std::weak_ptr<char> (lifetime)]
        {
            if (alive.expired())
                return;
            awaitedDetails.erase (key);
            rowsChangePending = true;
            // Reads landing together rebuild the rows once.
            MessagePosts::post ([this, alive]
            {
                if (alive.expired() || ! rowsChangePending)
                    return;
                rowsChangePending = false;
                rebuildRows();
                if (onRowsChanged)
                    onRowsChanged();
            });
        }, UserFolderWork::Turn::amongFileReads);
        if (! known.fresh.has_value())
            awaitedDetails.insert (key);
    }

    // Reads that landed meanwhile (all of them when the asks wait, as in tests).
    takeLandedDetails();
}

void PresetLibraryIndex::takeLandedDetails()
{
    std::vector<DetailsRead> landed;
    {
        const std::lock_guard<std::mutex> guard (landedDetails->lock);
        landed.swap (landedDetails->reads);
    }
    for (const auto& read : landed)
        metadataCache.store (read.file, read.stamp, read.metadata, read.createdAtMs);
}

juce::File PresetLibraryIndex::getUnansweredFile() const
{
    for (const auto* manager : { pluginPresets, transferFunctions })
    {
        if (manager == nullptr)
            continue;
        juce::Array<juce::File> roots { manager->factoryDirectory, manager->userDirectory };
        roots.addArray (manager->extraFolders);
        for (const auto& root : roots)
            if (const auto stuck = UserFolderWork::stuckOn (root); stuck.isNotEmpty())
                return juce::File (stuck);
    }
    return {};
}

void PresetLibraryIndex::listFiles (PresetManager* manager, PresetType type, std::vector<ListedFile>& listed)
{
    if (manager == nullptr)
        return;

    const auto& entries = manager->getScannedList();
    listed.reserve (listed.size() + static_cast<size_t> (entries.size()));

    // The manager's walk stamped each file as it listed it: no file is stat'ed twice, and an
    // unchanged file's row is the one built last time.
    for (const auto& entry : entries)
    {
        const auto* kept = metadataCache.keptRow (entry.file, entry.stamp);

        if (kept != nullptr && (kept->type != type || kept->isFactory != entry.isFactory))
            kept = nullptr;

        listed.push_back ({ &entry, type, kept });
    }
}

void PresetLibraryIndex::reindexFile (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        placeRow (file, std::nullopt);
        return;
    }

    // The file was just written: read it whatever its stamp says.
    placeRow (file, metadataCache.refresh (file, metadataProvider));
}

void PresetLibraryIndex::reindexFileThen (const juce::File& file, std::function<void()> landed)
{
    using Read = std::optional<BrowserMetadata>;
    UserFolderWork::Work work = [file, provider = metadataProvider] (const UserFolderWork::Progress& progress)
    {
        progress (file.getFullPathName());
        Read found;
        if (file.existsAsFile())
        {
            found = provider ? provider (file) : BrowserMetadata();
            if (found->createdAtMs == 0)
                found->createdAtMs = FileCreationTime::millisecondsSinceEpoch (file);
        }
        return std::any (found);
    };

    const auto type = PresetFileUtils::presetTypeForFile (file);
    const auto* manager = type != PresetType::Other ? managerFor (type) : nullptr;
    const bool isFactory = manager != nullptr && liesBelow (file, manager->factoryDirectory);
    auto placed = std::make_shared<bool> (false);
    // What the read found is taken from the work's own hand-over (never from memory the work
    // thread may still be writing).
    auto place = [this, file, placed, landed, alive = std::weak_ptr<char> (lifetime)] (const std::any& found)
    {
        if (alive.expired() || std::exchange (*placed, true))
            return;
        metadataCache.forget (file); // the row is built from this read, whatever was kept
        placeRow (file, std::any_cast<const Read&> (found));
        if (landed)
            landed();
    };
    // A fresh key each time: the file was just written, so nothing read before stands for it.
    const auto key = file.getFullPathName() + "\nreindex " + juce::String (juce::Time::getHighResolutionTicks());
    const auto folder = rootFolderOf (file, type, isFactory);
    const auto known = UserFolderWork::ask (key, folder, UserFolderWork::newRound(), work,
                                            [key, folder, work, place]
                                            {
                                                if (const auto found = UserFolderWork::ask (key, folder, 0, work, {},
                                                                                            UserFolderWork::Turn::amongFileReads).fresh;
                                                    found.has_value())
                                                    place (*found);
                                            },
                                            UserFolderWork::Turn::amongFileReads);
    if (known.fresh.has_value())
        place (*known.fresh);
}

void PresetLibraryIndex::placeRow (const juce::File& file, const std::optional<BrowserMetadata>& metadata)
{
    const auto found = std::find_if (rows.begin(), rows.end(),
                                     [&file] (const BrowserItem& row) { return FilePaths::same (row.file, file); });
    rowsAreLastScans = false;

    if (! metadata.has_value())
    {
        metadataCache.forget (file);

        if (found != rows.end())
            rows.erase (found);

        return;
    }

    const auto type = PresetFileUtils::presetTypeForFile (file);
    bool isFactory = false;

    if (type != PresetType::Other)
        if (const auto* manager = managerFor (type))
            isFactory = liesBelow (file, manager->factoryDirectory);

    const auto overrides = isFactory ? FactoryOverrideStore::known() : juce::ValueTree();
    auto row = makeItem (file, type, isFactory, overrides, *metadata, true);

    if (isHiddenFactoryRow (row, overrides))
    {
        if (found != rows.end())
            rows.erase (found);

        return;
    }

    if (found != rows.end())
    {
        *found = std::move (row);
        return;
    }

    rows.push_back (std::move (row));
    sortItems (rows, BrowserSortOrder::AToZ);
}

void PresetLibraryIndex::dropFile (const juce::File& file)
{
    rowsAreLastScans = false;
    metadataCache.forget (file);
    std::erase_if (rows, [&file] (const BrowserItem& row) { return FilePaths::same (row.file, file); });
}

bool PresetLibraryIndex::isHiddenFactoryRow (const BrowserItem& row, const juce::ValueTree& overrides)
{
    if (! row.isFactory || row.factoryKey.isEmpty())
        return false;

    const auto entry = FactoryOverrideStore::findEntry (overrides, row.factoryKey);
    return entry.isValid() && static_cast<bool> (entry.getProperty (FactoryOverrideStore::Ids::hidden, false));
}

BrowserItem PresetLibraryIndex::makeItem (const juce::File& file, PresetType type, bool isFactory,
                                          const juce::ValueTree& overrides, BrowserMetadata metadata, bool read)
{
    BrowserItem row;
    row.file = file;
    row.type = type;
    row.isFactory = isFactory;

    const auto* manager = managerFor (type);

    if (isFactory && manager != nullptr)
        applyFactoryOverride (row, metadata, file, *manager, overrides);

    row.name = metadata.name.isNotEmpty() ? metadata.name : file.getFileNameWithoutExtension();
    row.author = metadata.author;
    row.description = metadata.description;
    row.tags = parseTags (metadata.tags);
    row.remoteSlug = metadata.remoteSlug;
    row.refusal = metadata.refusal;
    row.typeTags = typeTagsFor (type, metadata);
    // A file not read yet is not asked for its creation time here either: it comes with the read.
    row.createdAtMs = metadata.createdAtMs != 0 || ! read
                          ? metadata.createdAtMs
                          : metadataCache.creationTime (file, &FileCreationTime::millisecondsSinceEpoch);
    row.detailsPending = ! read;

    juce::File root;
    bool isCustomFolder = false;

    if (manager != nullptr)
    {
        if (isFactory)
        {
            root = manager->factoryDirectory;
        }
        else if (liesBelow (file, manager->userDirectory))
        {
            root = manager->userDirectory;
        }
        else
        {
            for (const auto& folder : manager->extraFolders)
            {
                if (liesBelow (file, folder))
                {
                    root = folder;
                    isCustomFolder = true;
                    break;
                }
            }
        }
    }

    row.folder = folderPathFor (file, root, isFactory, isCustomFolder);
    row.scanFolder = isCustomFolder ? root : juce::File();
    row.searchText = buildSearchText (row);
    return row;
}

void PresetLibraryIndex::applyFactoryOverride (BrowserItem& row, BrowserMetadata& metadata, const juce::File& file,
                                               const PresetManager& manager, const juce::ValueTree& overrides)
{
    const auto& factory = manager.factoryDirectory;
    row.factoryKey = metadataCache.factoryKey (file, factory, [&] { return FactoryOverrideStore::makeKey (file, factory, factory.getFileName()); });

    if (row.factoryKey.isEmpty())
        return;

    const auto entry = FactoryOverrideStore::findEntry (overrides, row.factoryKey);

    if (! entry.isValid())
        return;

    const auto replace = [&entry] (juce::String& field, const juce::Identifier& id)
    {
        if (const auto text = entry.getProperty (id).toString(); text.isNotEmpty())
            field = text;
    };

    replace (metadata.name, FactoryOverrideStore::Ids::name);
    replace (metadata.description, FactoryOverrideStore::Ids::description);
    replace (metadata.tags, FactoryOverrideStore::Ids::tags);
}

juce::String PresetLibraryIndex::folderPathFor (const juce::File& file, const juce::File& root, bool isFactory,
                                                bool isCustomFolder)
{
    if (root.getFullPathName().isEmpty())
        return {};

    // The file lies below the root (the caller checked), so the relative path is the rest of the
    // parent's path after the root's; worked out from the text alone, without asking the file
    // system what the root is.
    const auto parent = file.getParentDirectory().getFullPathName();
    const auto rootPath = root.getFullPathName();
    const auto relative = parent.length() <= rootPath.length()
                              ? juce::String()
                              : parent.substring (rootPath.length() + (rootPath.endsWithChar (juce::File::getSeparatorChar()) ? 0 : 1))
                                    .replaceCharacter (juce::File::getSeparatorChar(), '/');

    if (isFactory)
        return relative;

    const auto top = isCustomFolder ? root.getFileName() : juce::String ("User");
    return relative.isEmpty() ? top : top + "/" + relative;
}

juce::StringArray PresetLibraryIndex::parseTags (const juce::String& tagText)
{
    juce::StringArray tags;

    if (tagText.isEmpty())
        return tags;

    for (const auto& piece : juce::StringArray::fromTokens (tagText, ",", ""))
    {
        const auto tag = piece.trim();

        if (tag.isNotEmpty() && ! tags.contains (tag, false))
            tags.add (tag);
    }

    return tags;
}

juce::String PresetLibraryIndex::buildSearchText (const BrowserItem& row)
{
    return (row.name + " " + row.author + " " + row.description + " " + row.tags.joinIntoString (" ") + " "
            + row.typeTags.joinIntoString (" "))
        .toLowerCase();
}

juce::StringArray PresetLibraryIndex::getSoundCharacterTags (PresetType type)
{
    static const juce::StringArray common { "Clean Boost", "Breakup", "Overdrive", "Saturation", "Vivuzedude",
                                            "Fuzz", "Crunch", "Hard Clip", "Soft Clip", "Grit",
                                            "Crush", "Wavefolding", "Asymmetrical", "Experimental", "Tube",
                                            "Transformer", "Diode", "Transistor", "OpAmp", "Tape",
                                            "Rectifier", "Amp", "Preamp", "Pedal", "Polynomial",
                                            "Waveshaper", "Maths", "Quantization", "Even Harmonics", "Odd Harmonics" };

    static const juce::StringArray plugin = []
    {
        auto tags = common;
        tags.addArray ({ "Compression", "Envelope", "LFO", "Modulated", "Multicapture", "Normalized", "Hysteresis",
                         "Single", "Scan", "Blend", "Series" });
        return tags;
    }();

    return type == PresetType::Plugin ? plugin : common;
}

} // namespace Service
