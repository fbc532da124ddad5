#include "service/UserFolderWork.h"

#include "service/LeavableThread.h"
#include "service/MessagePosts.h"
#include "service/ProcessWideInstance.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace Service::UserFolderWork
{

namespace
{
std::atomic<int> patience { 0 };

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

/** One piece of work under way, shared by everyone who asks for its key meanwhile. */
struct Job
{
    juce::File folder;
    juce::uint64 round = 0;
    juce::uint32 startedMs = juce::Time::getMillisecondCounter(); // under the lock
    bool started = false;                         // under the lock: a read waiting its turn has not
    bool done = false;                            // under the lock
    juce::String item;                            // under the lock: what it stands at
    std::any result;                              // under the lock: what it found, once done
    std::vector<std::function<void()>> latecomers; // under the lock: told when done
};

/** What the last work of a key found. */
struct Found
{
    juce::uint64 round = 0;
    std::any result;
};

class Jobs
{
public:
    // Outlives every job left behind at the exit.
    static Jobs& instance() { return processWideInstance<Jobs>(); }

    bool isIdle()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return running.empty();
    }

    juce::uint64 newRound()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return ++rounds;
    }

    Known ask (const juce::String& key, const juce::File& folder, juce::uint64 round, Work work, std::function<void()> whenAnswered,
               Turn turn)
    {
        std::unique_lock<std::mutex> guard (lock);
        for (;;)
        {
            Known known;
            if (const auto kept = found.find (key); kept != found.end())
            {
                if (kept->second.round >= round)
                    known.fresh = kept->second.result;
                known.last = kept->second.result;
            }
            if (known.fresh.has_value())
                return known;

            auto job = running.count (key) > 0 ? running[key] : begin (key, folder, work, turn);

            // A job begun earlier has had its patience already: it is not waited for again.
            const auto waited = (int) (juce::Time::getMillisecondCounter() - job->startedMs);
            const auto left = std::chrono::milliseconds (juce::jmax (0, patience.load() - waited));
            if (left.count() > 0 && changed.wait_for (guard, left, [&] { return job->done; }))
            {
                // Taken from the work itself: what it found may not be kept (an answer handed on
                // elsewhere, or one forgotten since among many).
                if (job->round >= round)
                    return { job->result, job->result };
                continue; // begun in a round too old: begun again
            }

            if (whenAnswered)
                job->latecomers.push_back (std::move (whenAnswered));
            return known;
        }
    }

    bool isUnanswered (const juce::File& folder)
    {
        return slowJobIn (folder) != nullptr;
    }

    juce::String stuckOn (const juce::File& folder)
    {
        // A look at the folder itself (its stamp, say) may be held behind a file's lookup: the
        // file is what is named.
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& [key, job] : running)
            if (job->folder == folder && isSlow (*job) && job->item.isNotEmpty())
                return job->item;
        return {};
    }

    juce::String stuckAt (const juce::String& key)
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto job = running.find (key);
        return job != running.end() && isSlow (*job->second) ? job->second->item : juce::String();
    }

    bool isUnderWay (const juce::String& key)
    {
        const std::lock_guard<std::mutex> guard (lock);
        return running.count (key) > 0;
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

    /** The last user gone, nobody takes an answer: jobs that ended are joined, those still under
        way are left to end on their own (none waited for), and nothing they found is kept. */
    void removeUser()
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (--users > 0)
            return;
        for (auto& thread : threads)
            thread->leaveBehind (LeftBehindThreads::AtExit::abandon);
        threads.clear();
        found.clear();
        // Reads still waiting their turn never begin.
        for (const auto& [key, job] : queuedReads)
            running.erase (key);
        queuedReads.clear();
        queuedWork.clear();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::map<juce::String, std::shared_ptr<Job>> running; // under the lock
    std::map<juce::String, Found> found;                   // under the lock
    std::vector<std::unique_ptr<LeavableThread>> threads;  // under the lock
    juce::uint64 rounds = 0;                               // under the lock
    int users = 0;                                         // under the lock
    /** Reads of single files waiting for a turn, oldest first, and the threads reading. */
    std::deque<std::pair<juce::String, std::shared_ptr<Job>>> queuedReads; // under the lock
    std::map<const Job*, Work> queuedWork;                                // under the lock
    int readersRunning = 0;                                                // under the lock

    std::shared_ptr<Job> slowJobIn (const juce::File& folder)
    {
        const std::lock_guard<std::mutex> guard (lock);
        for (const auto& [key, job] : running)
            if (job->folder == folder && isSlow (*job))
                return job;
        return nullptr;
    }

    static bool isSlow (const Job& job)
    {
        return job.started && ! job.done && (int) (juce::Time::getMillisecondCounter() - job.startedMs) > answerTimeMs;
    }

    /** Bounded: what the oldest rounds found goes first (checks of stamps long replaced), never
        what work just found: a caller waiting for it takes it, rather than beginning it again. */
    void forgetOldest (const juce::String& justFound)
    {
        constexpr size_t mostKept = 1024;
        while (found.size() > mostKept)
        {
            auto oldest = found.end();
            for (auto kept = found.begin(); kept != found.end(); ++kept)
                if (kept->first != justFound && (oldest == found.end() || kept->second.round < oldest->second.round))
                    oldest = kept;
            found.erase (oldest);
        }
    }

    void reapEnded()
    {
        LeavableThread::joinEnded (threads);
    }

    std::shared_ptr<Job> begin (const juce::String& key, const juce::File& folder, const Work& work, Turn turn)
    {
        auto job = std::make_shared<Job>();
        job->folder = folder;
        job->round = rounds;
        running[key] = job;

        if (turn == Turn::amongFileReads)
        {
            if (readersRunning >= mostFileReadsAtOnce)
            {
                queuedWork[job.get()] = work;
                queuedReads.emplace_back (key, job);
                return job;
            }
            ++readersRunning;
        }

        job->started = true;
        // Never waited for: the folder may never answer. One that has ended is joined later. A
        // reader goes on with the reads waiting their turn.
        reapEnded();
        threads.push_back (std::make_unique<LeavableThread>());
        threads.back()->start ([job, key, work, isReader = turn == Turn::amongFileReads]
        {
            auto current = job;
            auto currentKey = key;
            auto currentWork = work;
            for (;;)
            {
                Hold::instance().waitWhileHeld (current->folder);
                auto result = currentWork ([&current] (const juce::String& item) {
                    const std::lock_guard<std::mutex> guard (instance().lock);
                    current->item = item;
                });
                auto next = instance().finish (currentKey, current, std::move (result), isReader);
                if (next.job == nullptr)
                    return;
                currentKey = std::move (next.key);
                currentWork = std::move (next.work);
                current = std::move (next.job);
            }
        });
        return job;
    }

    /** The read a reader goes on with; no job when there is none. */
    struct Next
    {
        juce::String key;
        std::shared_ptr<Job> job;
        Work work;
    };

    /** Keeps what the work found and tells its waiters; for a reader, hands it the next read
        waiting its turn (none: the reader ends, touching nothing of the jobs after). */
    Next finish (const juce::String& key, const std::shared_ptr<Job>& job, std::any result, bool isReader)
    {
        std::vector<std::function<void()>> toTell;
        Next next;
        {
            const std::lock_guard<std::mutex> guard (lock);
            running.erase (key);
            job->done = true;
            job->result = result;
            toTell.swap (job->latecomers);
            // Kept only while someone may ask for it, and when there is anything to keep: work that
            // hands its answer on elsewhere (reads of thousands of files) leaves room for the rest.
            if (users > 0 && result.has_value())
            {
                found[key] = { job->round, std::move (result) };
                forgetOldest (key);
            }

            if (isReader)
            {
                if (queuedReads.empty())
                {
                    --readersRunning;
                }
                else
                {
                    next.key = queuedReads.front().first;
                    next.job = queuedReads.front().second;
                    queuedReads.pop_front();
                    next.work = std::move (queuedWork[next.job.get()]);
                    queuedWork.erase (next.job.get());
                    next.job->started = true;
                    next.job->startedMs = juce::Time::getMillisecondCounter();
                }
            }

            // Told under the lock: once it is let go, the jobs may be idle and deleted at the exit,
            // so this thread touches nothing of them after (but for the read it was handed, which
            // keeps them from being idle).
            changed.notify_all();
        }

        if (! toTell.empty())
            MessagePosts::post ([toTell = std::move (toTell)]
            {
                for (const auto& tell : toTell)
                    tell();
            });
        return next;
    }
};
} // namespace

juce::uint64 newRound()
{
    return Jobs::instance().newRound();
}

Known ask (const juce::String& key, const juce::File& folder, juce::uint64 round, Work work, std::function<void()> whenAnswered,
           Turn turn)
{
    return Jobs::instance().ask (key, folder, round, std::move (work), std::move (whenAnswered), turn);
}


int patienceMs()
{
    return patience.load();
}

ScopedPatience::ScopedPatience (int milliseconds) : previous (patience.exchange (milliseconds))
{
}

ScopedPatience::~ScopedPatience()
{
    patience = previous;
}

bool isUnanswered (const juce::File& folder)
{
    return Jobs::instance().isUnanswered (folder);
}

juce::String stuckOn (const juce::File& folder)
{
    return Jobs::instance().stuckOn (folder);
}

juce::String stuckAt (const juce::String& key)
{
    return Jobs::instance().stuckAt (key);
}

bool isUnderWay (const juce::String& key)
{
    return Jobs::instance().isUnderWay (key);
}

int underWay()
{
    return Jobs::instance().underWay();
}

struct User::Posts
{
    MessagePosts::Holder holder;
};

User::User() : posts (std::make_unique<Posts>())
{
    Jobs::instance().addUser();
}

User::~User()
{
    Jobs::instance().removeUser();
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

} // namespace Service::UserFolderWork
