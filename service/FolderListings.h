#pragma once

#include "service/FileStamp.h"
#include "service/UserFolderWork.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace Service::FolderListings
{

/** What a walk of a folder found. */
struct Listing
{
    bool isFolder = false;
    /** Every file below it whose name ends in the extension asked for (ignoring case), with its
        stamp, in the order the walk met them (FolderWalk). The walk reads the folders' listings
        only: a file they list as a regular one has FileStamp::notLookedUp() until
        lookUpStamps fills it in. */
    std::vector<std::pair<juce::File, FileStamp>> files;
    /** The folder and every sub-folder the walk entered, with its stamp (FileStamp::ofFolder). */
    std::vector<std::pair<juce::File, FileStamp>> folders;

    /** An entry whose kind the listing did not give (a symbolic link, or any entry of a file
        system that tells none), which lookUpStamps looks up as it looks up files: one named like
        a preset is listed among `files` meanwhile, and a folder is walked once its lookup says
        it is one. */
    struct Unknown
    {
        juce::File entry;
        /** How many such entries, found to be folders, lie above it (a bound for loops of links
            no target check catches). */
        int depth = 0;
    };
    std::vector<Unknown> unknown;
};

/** What is known of a folder's listing. */
struct Known
{
    /** A listing from a walk begun in the round asked for, or later. */
    std::optional<Listing> fresh;
    /** The last listing any walk gave, however old; nothing before the first walk ended. */
    std::optional<Listing> last;
};

/**
    Lists a folder of the user's (which may lie on a mount that does not answer) on a thread of its
    own (UserFolderWork): the listing when a walk begun in `round` or later has ended, else what
    an earlier walk found, and then `whenAnswered` runs on the message thread once the walk under
    way ends (a caller that keeps nothing alive checks in it that it still exists). A walk under
    way is never begun again: a slow folder is listed once its walk ends, however long it takes.
*/
Known list (const juce::File& folder, const juce::String& extension, juce::uint64 round, std::function<void()> whenAnswered);

/**
    Fills in the stamps of the listing's files that the walk left to be looked up, from what
    lookups of them found (however old), and looks every such file up again for `round` off the
    calling thread, and every entry of unknown kind (one that is a folder is walked by its lookup;
    its files, folders and entries of unknown kind join the listing once it has answered): each
    on its own, taking turns among UserFolderWork's reads of single files (at most four at once
    in all), so a file whose lookup does not answer holds up only itself, named by UserFolderWork::stuckOn (folder) meanwhile. A file whose lookup is under way
    (begun in an earlier round, say) is not looked up again until it has answered: however often
    the folder is listed, one lookup waits on it. Returns true once every lookup for the round
    has answered.

    Lookups still under way whose key is not in `awaited` are added to it, and `whenAnswered`
    (with that key) runs on the message thread once each ends: a caller that takes the key out
    of `awaited` then is told once per lookup, however often it asks meanwhile.
*/
bool lookUpStamps (const juce::File& folder, const juce::String& extension, Listing& listing, juce::uint64 round,
                   std::set<juce::String>& awaited, const std::function<std::function<void()> (const juce::String& key)>& whenAnswered);

/** Fills in the stamps of the listing's files that the walk left to be looked up from what
    lookups of them found, looking nothing up (a listing of an earlier walk, while a new one is
    under way). */
void fillInStamps (Listing& listing);

/** Whether every folder given still has its stamp (an entry added, removed or renamed in one
    changes it), asked on a thread of its own as `list` asks: nothing until a check begun in
    `round` or later has answered; `whenAnswered` tells when it has. */
std::optional<bool> unchangedSince (const juce::File& top, std::vector<std::pair<juce::File, FileStamp>> stamps,
                                    juce::uint64 round, std::function<void()> whenAnswered);

/** True while a walk of the folder has not answered within UserFolderWork::answerTimeMs. */
bool isUnanswered (const juce::File& folder);

/** True while a walk of the folder for the extension is under way. */
bool isWalking (const juce::File& folder, const juce::String& extension);

using User = UserFolderWork::User;
using ScopedHeldFolder = UserFolderWork::ScopedHeldFolder;

/** Work under way (tests). */
int walksUnderWay();

/** Replaces the walk of every folder for its lifetime (process-wide), then restores the one
    before: for tests of a folder that answers slowly. */
class ScopedWalkReplacement
{
public:
    using Walk = std::function<Listing (const juce::File& folder, const juce::String& extension)>;

    explicit ScopedWalkReplacement (Walk replacement);
    ~ScopedWalkReplacement();

    ScopedWalkReplacement (const ScopedWalkReplacement&) = delete;
    ScopedWalkReplacement& operator= (const ScopedWalkReplacement&) = delete;

    /** The walk as the product makes it. */
    static Listing walk (const juce::File& folder, const juce::String& extension);

private:
    Walk previous;
};

} // namespace Service::FolderListings
