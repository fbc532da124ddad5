#include "service/FolderListings.h"

#include "service/FolderWalk.h"
#include "service/LeavableThread.h"
#include "service/ProcessWideInstance.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>

namespace Service::FolderListings
{

namespace
{
/** The folder ScopedHeldFolder holds; empty when none. */
struct Hold
{
    std::mutex lock;
    std::condition_variable released;
    juce::String path; // under the lock

    static Hold& instance() { return processWideInstance<Hold>(); }

    bool isIdle()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return path.isEmpty();
    }

    void waitWhileHeld (const juce::File& folder)
    {
        std::unique_lock<std::mutex> guard (lock);
        released.wait (guard, [&] { return path != folder.getFullPathName(); });
    }
};

/** One walk of one folder for one extension, shared by everyone who asks meanwhile. */
struct Walk
{
    std::mutex lock;
    std::condition_variable answered;
    const juce::uint32 startedMs = juce::Time::getMillisecondCounter();
    bool done = false;                            // under the lock
    Listing listing;                              // under the lock, once done
    std::vector<std::function<void()>> latecomers; // under the lock: told when done
};

class Walks
{
public:
    // Outlives every walk left behind at the exit.
    static Walks& instance() { return processWideInstance<Walks>(); }

    bool isIdle()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return running.empty();
    }

    std::optional<Listing> share (const juce::File& folder, const juce::String& what, std::function<Listing()> work, int patience,
                                  std::function<void()> whenAnswered)
    {
        const auto walk = walkOf (folder, what, std::move (work));

        // A walk begun by an earlier call has had its patience already: it is not waited for again.
        const auto waited = (int) (juce::Time::getMillisecondCounter() - walk->startedMs);
        std::unique_lock<std::mutex> hold (walk->lock);
        if (walk->answered.wait_for (hold, std::chrono::milliseconds (juce::jmax (0, patience - waited)), [&] { return walk->done; }))
            return walk->listing;

        if (whenAnswered)
            walk->latecomers.push_back (std::move (whenAnswered));
        return std::nullopt;
    }

    bool isUnanswered (const juce::File& folder)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto prefix = folder.getFullPathName() + "\n";
        for (const auto& [key, walk] : running)
            if (key.startsWith (prefix))
                return true;
        return false;
    }

    int underWay()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int) running.size();
    }

    void addUser()
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++users;
    }

    /** The last user gone, nobody takes an answer: walks that ended are joined, those still under
        way are left to end on their own (none waited for). */
    void removeUser()
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (--users > 0)
            return;
        for (auto& thread : threads)
            thread->leaveBehind (LeftBehindThreads::AtExit::abandon);
        threads.clear();
    }

private:
    std::mutex lock;
    std::map<juce::String, std::shared_ptr<Walk>> running; // under the lock
    std::vector<std::unique_ptr<LeavableThread>> threads;   // under the lock
    int users = 0;                                          // under the lock

    void reapEnded()
    {
        threads.erase (std::remove_if (threads.begin(), threads.end(), [] (const std::unique_ptr<LeavableThread>& thread) {
                           if (! thread->hasEnded())
                               return false;
                           thread->join();
                           return true;
                       }),
                       threads.end());
    }

    std::shared_ptr<Walk> walkOf (const juce::File& folder, const juce::String& what, std::function<Listing()> work)
    {
        const auto key = folder.getFullPathName() + "\n" + what;
        const std::lock_guard<std::mutex> guard (lock);

        if (const auto found = running.find (key); found != running.end())
            return found->second;

        auto walk = std::make_shared<Walk>();
        running[key] = walk;

        // Never waited for: the folder may never answer. One that has ended is joined later.
        reapEnded();
        threads.push_back (std::make_unique<LeavableThread>());
        threads.back()->start ([walk, key, folder, work = std::move (work)]
        {
            Hold::instance().waitWhileHeld (folder);
            instance().finish (key, walk, work());
        });
        return walk;
    }

    void finish (const juce::String& key, const std::shared_ptr<Walk>& walk, Listing listing)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            running.erase (key);
        }

        std::vector<std::function<void()>> toTell;
        {
            const std::lock_guard<std::mutex> guard (walk->lock);
            walk->listing = std::move (listing);
            walk->done = true;
            toTell.swap (walk->latecomers);
        }
        walk->answered.notify_all();

        if (! toTell.empty())
            juce::MessageManager::callAsync ([toTell = std::move (toTell)]
            {
                for (const auto& tell : toTell)
                    tell();
            });
    }
};
} // namespace

std::optional<Listing> list (const juce::File& folder, const juce::String& extension, int patience,
                             std::function<void()> whenAnswered)
{
    auto work = [folder, extension]
    {
        Listing listing;
        listing.isFolder = folder.getFullPathName().isNotEmpty() && folder.isDirectory();
        if (listing.isFolder)
            FolderWalk::forEachFile (
                folder, [&extension] (const juce::String& name) { return name.endsWithIgnoreCase (extension); },
                [&listing] (const juce::File& file, const FileStamp& stamp) { listing.files.emplace_back (file, stamp); },
                [&listing] (const juce::File& entered) { listing.folders.emplace_back (entered, FileStamp::ofFolder (entered)); });
        return listing;
    };
    return Walks::instance().share (folder, "list " + extension.toLowerCase(), std::move (work), patience, std::move (whenAnswered));
}

std::optional<bool> unchangedSince (const juce::File& top, std::vector<std::pair<juce::File, FileStamp>> stamps, int patience)
{
    // Shared only with a check of the very same stamps (another instance's scan may differ).
    juce::String asked;
    for (const auto& [folder, stamp] : stamps)
        asked << folder.getFullPathName() << ' ' << stamp.modifiedNs << ' ' << stamp.changedNs << ' ' << stamp.size << '\n';

    auto work = [stamps = std::move (stamps)]
    {
        Listing listing;
        listing.unchanged = std::all_of (stamps.begin(), stamps.end(), [] (const auto& folderAndStamp) {
            return FileStamp::ofFolder (folderAndStamp.first) == folderAndStamp.second;
        });
        return listing;
    };
    const auto answer = Walks::instance().share (top, "stamps " + juce::String::toHexString (asked.hashCode64()), std::move (work),
                                              patience, {});
    return answer.has_value() ? std::optional<bool> (answer->unchanged) : std::nullopt;
}

bool isUnanswered (const juce::File& folder)
{
    return Walks::instance().isUnanswered (folder);
}

User::User()
{
    Walks::instance().addUser();
}

User::~User()
{
    Walks::instance().removeUser();
}

int walksUnderWay()
{
    return Walks::instance().underWay();
}

ScopedHeldFolder::ScopedHeldFolder (const juce::File& folder)
{
    auto& hold = Hold::instance();
    const std::lock_guard<std::mutex> guard (hold.lock);
    hold.path = folder.getFullPathName();
}

ScopedHeldFolder::~ScopedHeldFolder()
{
    auto& hold = Hold::instance();
    {
        const std::lock_guard<std::mutex> guard (hold.lock);
        hold.path.clear();
    }
    hold.released.notify_all();
}

} // namespace Service::FolderListings
