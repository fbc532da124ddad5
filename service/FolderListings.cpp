#include "service/FolderListings.h"

#include "service/FolderWalk.h"
#include "service/ProcessWideInstance.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace Service::FolderListings
{

namespace
{
std::mutex replacementLock;
ScopedWalkReplacement::Walk& replacement()
{
    static ScopedWalkReplacement::Walk walk; // under replacementLock; empty: the product's
    return walk;
}

Listing walkNow (const juce::File& folder, const juce::String& extension)
{
    ScopedWalkReplacement::Walk walk;
    {
        const std::lock_guard<std::mutex> guard (replacementLock);
        walk = replacement();
    }
    return walk ? walk (folder, extension) : ScopedWalkReplacement::walk (folder, extension);
}

juce::String listKey (const juce::File& folder, const juce::String& extension)
{
    return folder.getFullPathName() + "\nlist " + extension.toLowerCase();
}

std::optional<Listing> asListing (const std::optional<std::any>& result)
{
    if (! result.has_value())
        return std::nullopt;
    return std::any_cast<Listing> (*result);
}

/** What a lookup found an entry of unknown kind to be: a file (its stamp is kept as a file's),
    or a folder, with what the walk of it found (nothing when it was not entered). */
struct Resolved
{
    bool isFolder = false;
    std::shared_ptr<const Listing> inside;
};

/** A file or an entry of unknown kind to look up, at the depth of its entry (-1: a file the
    listing named as a regular one). */
struct LookupItem
{
    juce::File file;
    int unknownDepth = -1;
};

/** What lookups of single files found, and the files whose lookup is under way, for the whole
    process: a lookup left waiting on a share outlives whoever asked for it. */
class LookedUpFiles
{
public:
    static LookedUpFiles& instance() { return processWideInstance<LookedUpFiles>(); }

    bool isIdle()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return underWay.empty();
    }

    /** False while another lookup of the file is under way: its answer serves. */
    bool claim (const juce::String& path)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return underWay.insert (path).second;
    }

    void store (const juce::String& path, juce::uint64 round, const FileStamp& stamp, std::optional<Resolved> kind = std::nullopt)
    {
        const std::lock_guard<std::mutex> guard (lock);
        underWay.erase (path);
        // Bounded: a library far larger than any in use forgets all at once and looks files up anew.
        constexpr size_t mostKept = 200000;
        if (found.size() >= mostKept)
        {
            found.clear();
            resolved.clear();
        }
        found[path] = { stamp, round };
        if (kind.has_value())
            resolved[path] = { std::move (*kind), round };
    }

    bool isUnderWay (const juce::String& path)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return underWay.count (path) > 0;
    }

    /** Puts in the place of each entry of unknown kind that a lookup found to be a folder what
        the walk of it found, and fills in every stamp left to look up that a lookup has found
        (however old). Returns what is known only from before `round`, or not at all, and has no
        lookup under way. */
    std::vector<LookupItem> fillIn (Listing& listing, juce::uint64 round)
    {
        std::vector<LookupItem> stale;
        const std::lock_guard<std::mutex> guard (lock);
        const auto isStale = [this, round] (const juce::String& path, juce::uint64 answeredIn)
        {
            return answeredIn < round && underWay.count (path) == 0;
        };

        std::set<juce::File> unknown, entries; // those not resolved yet; all
        for (size_t index = 0; index < listing.unknown.size();)
        {
            const auto entry = listing.unknown[index];
            entries.insert (entry.entry);
            const auto known = resolved.find (entry.entry.getFullPathName());
            if (known == resolved.end())
            {
                if (isStale (entry.entry.getFullPathName(), 0))
                    stale.push_back ({ entry.entry, entry.depth });
                unknown.insert (entry.entry);
                ++index;
                continue;
            }

            if (isStale (known->first, known->second.round))
                stale.push_back ({ entry.entry, entry.depth });
            listing.unknown.erase (listing.unknown.begin() + (std::ptrdiff_t) index);
            if (! known->second.kind.isFolder)
                continue;

            // Listed by its name while its kind was not known; a folder is no preset.
            std::erase_if (listing.files, [&entry] (const auto& file) { return file.first == entry.entry; });
            if (const auto& inside = known->second.kind.inside)
            {
                listing.files.insert (listing.files.end(), inside->files.begin(), inside->files.end());
                listing.folders.insert (listing.folders.end(), inside->folders.begin(), inside->folders.end());
                listing.unknown.insert (listing.unknown.end(), inside->unknown.begin(), inside->unknown.end());
            }
        }

        for (auto& [file, stamp] : listing.files)
        {
            if (stamp.isLookedUp() || unknown.count (file) > 0)
                continue;
            const auto& path = file.getFullPathName();
            const auto known = found.find (path);
            if (known != found.end())
                stamp = known->second.stamp;
            if (entries.count (file) == 0 && isStale (path, known != found.end() ? known->second.round : 0))
                stale.push_back ({ file, -1 });
        }
        return stale;
    }

private:
    struct Stamped
    {
        FileStamp stamp;
        juce::uint64 round = 0;
    };
    struct Kind
    {
        Resolved kind;
        juce::uint64 round = 0;
    };

    std::mutex lock;
    std::map<juce::String, Stamped> found;  // under the lock
    std::map<juce::String, Kind> resolved;  // under the lock: entries of unknown kind
    std::set<juce::String> underWay;        // under the lock
};

/** Folders below which an entry found to be a folder is not walked: deeper ones are taken for a
    loop of links. */
constexpr int deepestUnknownFolder = 32;

Listing walkListed (const juce::File& folder, const juce::String& extension, int depth);

/** The files and entries of unknown kind one round of lookups takes in turn, shared by the
    lookups begun for it. */
struct LookupBatch
{
    std::vector<LookupItem> items;
    juce::uint64 round = 0;
    juce::String extension;
    /** The folders the walk entered, by the paths it reached them through: a link to one of them
        is not walked again. */
    std::set<juce::File> entered;
    std::atomic<size_t> next { 0 };
};

/** Looks up an entry whose kind the listing did not give, walking it if it is a folder. */
void resolve (const LookupBatch& batch, const juce::File& entry, int depth)
{
    auto& lookedUp = LookedUpFiles::instance();
    if (! entry.isDirectory())
    {
        lookedUp.store (entry.getFullPathName(), batch.round, FileStamp::of (entry), Resolved { false, nullptr });
        return;
    }

    // As the walk enters a folder reached through a link: unless its target was entered already.
    const bool isLoop = depth >= deepestUnknownFolder
                     || (entry.isSymbolicLink() && batch.entered.count (entry.getLinkedTarget()) > 0);
    lookedUp.store (entry.getFullPathName(), batch.round, FileStamp {},
                    Resolved { true, isLoop ? nullptr : std::make_shared<const Listing> (walkListed (entry, batch.extension, depth + 1)) });
}

std::any lookUpInTurn (LookupBatch& batch, const UserFolderWork::Progress& progress)
{
    auto& lookedUp = LookedUpFiles::instance();
    for (auto index = batch.next++; index < batch.items.size(); index = batch.next++)
    {
        const auto& item = batch.items[index];
        const auto& path = item.file.getFullPathName();
        if (! lookedUp.claim (path))
            continue;
        progress (path);
        if (item.unknownDepth >= 0)
            resolve (batch, item.file, item.unknownDepth);
        else
            lookedUp.store (path, batch.round, FileStamp::of (item.file));
    }
    progress ({});
    return std::any (true);
}

/** Reads the folders' listings and nothing else (FolderWalk::forEachListedEntry). */
Listing walkListed (const juce::File& folder, const juce::String& extension, int depth)
{
    Listing listing;
    const auto wanted = [&extension] (const juce::String& name) { return name.endsWithIgnoreCase (extension); };
    FolderWalk::forEachListedEntry (
        folder, wanted,
        [&listing] (const juce::File& file, const FileStamp& stamp) { listing.files.emplace_back (file, stamp); },
        [&listing] (const juce::File& entered) { listing.folders.emplace_back (entered, FileStamp::ofFolder (entered)); },
        [&listing, &wanted, depth] (const juce::File& entry)
        {
            listing.unknown.push_back ({ entry, depth });
            if (wanted (entry.getFileName()))
                listing.files.emplace_back (entry, FileStamp::notLookedUp());
        });
    return listing;
}
} // namespace

Listing ScopedWalkReplacement::walk (const juce::File& folder, const juce::String& extension)
{
    const bool isFolder = folder.getFullPathName().isNotEmpty() && folder.isDirectory();
    auto listing = isFolder ? walkListed (folder, extension, 0) : Listing();
    listing.isFolder = isFolder;
    return listing;
}

ScopedWalkReplacement::ScopedWalkReplacement (Walk walk)
{
    const std::lock_guard<std::mutex> guard (replacementLock);
    previous = std::exchange (replacement(), std::move (walk));
}

ScopedWalkReplacement::~ScopedWalkReplacement()
{
    const std::lock_guard<std::mutex> guard (replacementLock);
    replacement() = std::move (previous);
}

Known list (const juce::File& folder, const juce::String& extension, juce::uint64 round, std::function<void()> whenAnswered)
{
    auto work = [folder, extension] (const UserFolderWork::Progress&) { return std::any (walkNow (folder, extension)); };
    const auto known = UserFolderWork::ask (listKey (folder, extension), folder, round, std::move (work), std::move (whenAnswered));
    return { asListing (known.fresh), asListing (known.last) };
}

namespace
{
/** Begins (or shares) the lookups of the items for the round; true once all have answered. */
bool askLookups (const juce::File& folder, const juce::String& extension, const Listing& listing, std::vector<LookupItem> items,
                 juce::uint64 round, std::set<juce::String>& awaited,
                 const std::function<std::function<void()> (const juce::String& key)>& whenAnswered)
{
    if (items.empty())
        return true;

    auto batch = std::make_shared<LookupBatch>();
    batch->items = std::move (items);
    batch->round = round;
    batch->extension = extension;
    for (const auto& [entered, stamp] : listing.folders)
        batch->entered.insert (entered);

    // As many lookups as reads of single files may run at once, each taking the batch's next file:
    // one held by a file that does not answer leaves the rest to the others. Their keys name the
    // files they take: a lookup still held by a file of other files (an earlier listing's) never
    // stands for these, while one of the very same files is shared, whatever the round.
    juce::String files;
    for (const auto& item : batch->items)
        files << item.file.getFullPathName() << ' ' << item.unknownDepth << '\n';
    const auto lookups = (int) std::min (batch->items.size(), (size_t) UserFolderWork::mostFileReadsAtOnce);
    const auto work = [batch] (const UserFolderWork::Progress& progress) { return lookUpInTurn (*batch, progress); };
    bool allAnswered = true;
    for (int lookup = 0; lookup < lookups; ++lookup)
    {
        const auto key = folder.getFullPathName() + "\nlookups " + extension.toLowerCase() + ' '
                       + juce::String::toHexString (files.hashCode64()) + ' ' + juce::String (lookup);
        auto known = UserFolderWork::ask (key, folder, round, work, {}, UserFolderWork::Turn::amongFileReads);
        if (! known.fresh.has_value() && awaited.count (key) == 0)
        {
            known = UserFolderWork::ask (key, folder, round, work, whenAnswered (key), UserFolderWork::Turn::amongFileReads);
            if (! known.fresh.has_value())
                awaited.insert (key);
        }
        allAnswered = allAnswered && known.fresh.has_value();
    }
    return allAnswered;
}
} // namespace

bool lookUpStamps (const juce::File& folder, const juce::String& extension, Listing& listing, juce::uint64 round,
                   std::set<juce::String>& awaited, const std::function<std::function<void()> (const juce::String& key)>& whenAnswered)
{
    // What the walk listed: its files left to look up, and its entries of unknown kind.
    std::vector<LookupItem> items;
    std::set<juce::File> listed;
    for (const auto& [entry, depth] : listing.unknown)
    {
        items.push_back ({ entry, depth });
        listed.insert (entry);
    }
    for (const auto& [file, stamp] : listing.files)
        if (! stamp.isLookedUp() && listed.insert (file).second)
            items.push_back ({ file, -1 });

    bool allAnswered = askLookups (folder, extension, listing, std::move (items), round, awaited, whenAnswered);
    auto& lookedUp = LookedUpFiles::instance();
    auto stale = lookedUp.fillIn (listing, round);

    // What a folder among the entries of unknown kind holds, known only from an earlier round or
    // not at all, is looked up in a round of its own (the lookups of this one may be held by an
    // entry that does not answer); so is, once they have answered, a file listed after they were
    // begun (a newer walk shared the listing). One whose lookup is under way answers from that.
    if (! allAnswered)
        std::erase_if (stale, [&listed] (const LookupItem& item) { return listed.count (item.file) > 0; });
    if (! stale.empty())
    {
        const auto newer = UserFolderWork::newRound();
        allAnswered = askLookups (folder, extension, listing, std::move (stale), newer, awaited, whenAnswered) && allAnswered;
        lookedUp.fillIn (listing, newer);
    }
    return allAnswered && listing.unknown.empty();
}

void fillInStamps (Listing& listing)
{
    LookedUpFiles::instance().fillIn (listing, 0);
}

std::optional<bool> unchangedSince (const juce::File& top, std::vector<std::pair<juce::File, FileStamp>> stamps,
                                    juce::uint64 round, std::function<void()> whenAnswered)
{
    // Shared only with a check of the very same stamps (another instance's scan may differ).
    juce::String asked;
    for (const auto& [folder, stamp] : stamps)
        asked << folder.getFullPathName() << ' ' << stamp.modifiedNs << ' ' << stamp.changedNs << ' ' << stamp.size << '\n';

    auto work = [stamps = std::move (stamps)] (const UserFolderWork::Progress&)
    {
        return std::any (std::all_of (stamps.begin(), stamps.end(), [] (const auto& folderAndStamp) {
            return FileStamp::ofFolder (folderAndStamp.first) == folderAndStamp.second;
        }));
    };
    const auto known = UserFolderWork::ask (top.getFullPathName() + "\nstamps " + juce::String::toHexString (asked.hashCode64()), top,
                                            round, std::move (work), std::move (whenAnswered));
    return known.fresh.has_value() ? std::optional<bool> (std::any_cast<bool> (*known.fresh)) : std::nullopt;
}

bool isUnanswered (const juce::File& folder)
{
    return UserFolderWork::isUnanswered (folder);
}

bool isWalking (const juce::File& folder, const juce::String& extension)
{
    return UserFolderWork::isUnderWay (listKey (folder, extension));
}

int walksUnderWay()
{
    return UserFolderWork::underWay();
}

} // namespace Service::FolderListings
