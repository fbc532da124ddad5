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

    void store (const juce::String& path, const FileStamp& stamp)
    {
        const std::lock_guard<std::mutex> guard (lock);
        underWay.erase (path);
        // Bounded: a library far larger than any in use forgets all at once and looks files up anew.
        constexpr size_t mostKept = 200000;
        if (found.size() >= mostKept)
            found.clear();
        found[path] = stamp;
    }

    bool isUnderWay (const juce::String& path)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return underWay.count (path) > 0;
    }

    /** Fills in every stamp left to look up that a lookup has found. */
    void fillIn (std::vector<std::pair<juce::File, FileStamp>>& files)
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (auto& [file, stamp] : files)
            if (! stamp.isLookedUp())
                if (const auto known = found.find (file.getFullPathName()); known != found.end())
                    stamp = known->second;
    }

private:
    std::mutex lock;
    std::map<juce::String, FileStamp> found;  // under the lock
    std::set<juce::String> underWay;          // under the lock
};

/** The files one round of lookups takes in turn, shared by the lookups begun for it. */
struct LookupBatch
{
    std::vector<juce::File> files;
    std::atomic<size_t> next { 0 };
};

std::any lookUpInTurn (LookupBatch& batch, const UserFolderWork::Progress& progress)
{
    auto& lookedUp = LookedUpFiles::instance();
    for (auto index = batch.next++; index < batch.files.size(); index = batch.next++)
    {
        const auto& file = batch.files[index];
        const auto& path = file.getFullPathName();
        if (! lookedUp.claim (path))
            continue;
        progress (path);
        lookedUp.store (path, FileStamp::of (file));
    }
    progress ({});
    return std::any (true);
}
} // namespace

Listing ScopedWalkReplacement::walk (const juce::File& folder, const juce::String& extension)
{
    Listing listing;
    listing.isFolder = folder.getFullPathName().isNotEmpty() && folder.isDirectory();
    if (listing.isFolder)
        FolderWalk::forEachFile (
            folder, [&extension] (const juce::String& name) { return name.endsWithIgnoreCase (extension); },
            [&listing] (const juce::File& file, const FileStamp& stamp) { listing.files.emplace_back (file, stamp); },
            [&listing] (const juce::File& entered) { listing.folders.emplace_back (entered, FileStamp::ofFolder (entered)); },
            FolderWalk::Stamps::leftToCaller);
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
bool lookUpStampsFor (const juce::File& folder, const juce::String& extension, Listing& listing, juce::uint64 round,
                      std::set<juce::String>& awaited, const std::function<std::function<void()> (const juce::String& key)>& whenAnswered,
                      bool isRetry)
{
    std::shared_ptr<LookupBatch> batch;
    for (const auto& [file, stamp] : listing.files)
    {
        if (stamp.isLookedUp())
            continue;
        if (batch == nullptr)
            batch = std::make_shared<LookupBatch>();
        batch->files.push_back (file);
    }
    if (batch == nullptr)
        return true;

    // As many lookups as reads of single files may run at once, each taking the batch's next file:
    // one held by a file that does not answer leaves the rest to the others.
    const auto lookups = (int) std::min (batch->files.size(), (size_t) UserFolderWork::mostFileReadsAtOnce);
    const auto work = [batch] (const UserFolderWork::Progress& progress) { return lookUpInTurn (*batch, progress); };
    bool allAnswered = true;
    for (int lookup = 0; lookup < lookups; ++lookup)
    {
        const auto key = folder.getFullPathName() + "\nlookups " + extension.toLowerCase() + ' ' + juce::String (lookup);
        auto known = UserFolderWork::ask (key, folder, round, work, {}, UserFolderWork::Turn::amongFileReads);
        if (! known.fresh.has_value() && awaited.count (key) == 0)
        {
            known = UserFolderWork::ask (key, folder, round, work, whenAnswered (key), UserFolderWork::Turn::amongFileReads);
            if (! known.fresh.has_value())
                awaited.insert (key);
        }
        allAnswered = allAnswered && known.fresh.has_value();
    }

    LookedUpFiles::instance().fillIn (listing.files);

    // A file listed after this round's lookups were begun (a newer walk shared the listing) is
    // looked up in a round of its own; one whose lookup is under way answers from that.
    auto& lookedUp = LookedUpFiles::instance();
    if (allAnswered && ! isRetry
        && std::any_of (listing.files.begin(), listing.files.end(), [&lookedUp] (const auto& entry) {
               return ! entry.second.isLookedUp() && ! lookedUp.isUnderWay (entry.first.getFullPathName());
           }))
        return lookUpStampsFor (folder, extension, listing, UserFolderWork::newRound(), awaited, whenAnswered, true);
    return allAnswered;
}
} // namespace

bool lookUpStamps (const juce::File& folder, const juce::String& extension, Listing& listing, juce::uint64 round,
                   std::set<juce::String>& awaited, const std::function<std::function<void()> (const juce::String& key)>& whenAnswered)
{
    return lookUpStampsFor (folder, extension, listing, round, awaited, whenAnswered, false);
}

void fillInStamps (Listing& listing)
{
    LookedUpFiles::instance().fillIn (listing.files);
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
