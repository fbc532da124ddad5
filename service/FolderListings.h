#pragma once

#include "service/FileStamp.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace Service::FolderListings
{

/** What a walk of a folder found. */
struct Listing
{
    bool isFolder = false;
    /** Every file below it whose name ends in the extension asked for (ignoring case), with its
        stamp, in the order the walk met them (FolderWalk). */
    std::vector<std::pair<juce::File, FileStamp>> files;
    /** The folder and every sub-folder the walk entered, with its stamp (FileStamp::ofFolder). */
    std::vector<std::pair<juce::File, FileStamp>> folders;
    /** For unchangedSince: every folder still had the stamp it was given. */
    bool unchanged = false;
};

/** How long the message thread waits for a folder of the user's to be listed before the list goes
    on without it: long enough for any folder that answers, short enough that nobody sees a
    window stop. */
constexpr int patienceMs = 500;

/**
    Lists a folder of the user's (a scan folder, which may lie on a mount that does not answer) on
    a thread of its own, waiting for it at most `patience` milliseconds. The listing when it came
    within that time; nothing when it did not, and then `whenAnswered` runs on the message thread
    once the folder does answer (a caller that keeps nothing alive checks in it that it still
    exists).

    A folder whose walk is still under way is not walked again: a later call shares that walk and
    waits only for what is left of the patience since it began, so a folder that never answers
    holds one thread, however often it is asked about, and holds up only the first call. Nothing ever waits for a walk beyond its patience: one still under way at
    the exit is left to end on its own.
*/
std::optional<Listing> list (const juce::File& folder, const juce::String& extension, int patience,
                             std::function<void()> whenAnswered);

/** Whether every folder given still has its stamp (an entry added, removed or renamed in one
    changes it), asked on a thread of its own as `list` asks: nothing when the folders have not
    answered within the patience. A check of the same top folder still under way is shared. */
std::optional<bool> unchangedSince (const juce::File& top, std::vector<std::pair<juce::File, FileStamp>> stamps, int patience);

/** True while a walk of the folder has not answered. */
bool isUnanswered (const juce::File& folder);

/** Held by whatever may ask for listings (each preset manager): once the last one goes, walks
    still under way are left behind to end on their own and those that ended are joined, so a
    module with nothing left running can be unloaded. */
class User
{
public:
    User();
    ~User();

    User (const User&) = delete;
    User& operator= (const User&) = delete;
};

/** Walks under way (tests). */
int walksUnderWay();

/** Holds every walk of one folder before it begins, as a mount that does not answer would, while
    it lives (the gallery shows a list that waits for such a folder). Not nested. */
class ScopedHeldFolder
{
public:
    explicit ScopedHeldFolder (const juce::File& folder);
    ~ScopedHeldFolder();

    ScopedHeldFolder (const ScopedHeldFolder&) = delete;
    ScopedHeldFolder& operator= (const ScopedHeldFolder&) = delete;
};

} // namespace Service::FolderListings
