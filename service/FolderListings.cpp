#include "service/FolderListings.h"

#include "service/FolderWalk.h"

#include <algorithm>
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
} // namespace

Listing ScopedWalkReplacement::walk (const juce::File& folder, const juce::String& extension)
{
    Listing listing;
    listing.isFolder = folder.getFullPathName().isNotEmpty() && folder.isDirectory();
    if (listing.isFolder)
        FolderWalk::forEachFile (
            folder, [&extension] (const juce::String& name) { return name.endsWithIgnoreCase (extension); },
            [&listing] (const juce::File& file, const FileStamp& stamp) { listing.files.emplace_back (file, stamp); },
            [&listing] (const juce::File& entered) { listing.folders.emplace_back (entered, FileStamp::ofFolder (entered)); });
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
