#include "service/auth/KeyringWorker.h"


#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Service
{

namespace
{
/** The queues of workers destroyed while their jobs still ran, for the workers made after them.
    Touched as workers are made and destroyed (on their owners' threads), never by the workers'
    own threads. */
std::vector<std::weak_ptr<KeyringWorker::Queue>>& leftBehindQueues()
{
    static std::vector<std::weak_ptr<KeyringWorker::Queue>> queues;
    return queues;
}

std::mutex& leftBehindQueuesLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

struct KeyringWorker::Queue
{
    std::mutex lock;
    std::condition_variable changed;
    struct Job
    {
        std::function<void()> run;
        Access access;
    };

    std::deque<Job> jobs;
    bool running = false;  // a job is being run right now
    bool runningWrites = false; // the one being run writes
    bool closing = false;
    // Workers gone before this one was made, their jobs still running: set before the thread
    // starts, read and cleared by the thread only.
    std::vector<std::weak_ptr<Queue>> predecessors;

    bool isIdle() const { return jobs.empty() && ! running; }

    bool writesPending() const
    {
        return runningWrites || std::any_of (jobs.begin(), jobs.end(), [] (const Job& j) { return j.access == Access::writes; });
    }

    /** The jobs of an earlier instance (a sign-out, a token just saved) land before this one's
        first read, unless its keyring call is stuck: then this one goes on after a while. */
    void waitForPredecessors()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (predecessorWaitMs);

        for (const auto& weak : predecessors)
            if (const auto earlier = weak.lock())
            {
                std::unique_lock<std::mutex> guard (earlier->lock);
                if (! earlier->changed.wait_until (guard, deadline, [&] { return earlier->isIdle(); }))
                    break;
            }

        predecessors.clear();
    }

    void run()
    {
        std::unique_lock<std::mutex> guard (lock);

        for (;;)
        {
            changed.wait (guard, [this] { return closing || ! jobs.empty(); });

            if (jobs.empty())
                return; // closing, and nothing left to do

            auto job = std::move (jobs.front().run);
            runningWrites = jobs.front().access == Access::writes;
            jobs.pop_front();
            running = true;
            guard.unlock();

            if (! predecessors.empty())
                waitForPredecessors();

            job();
            job = nullptr; // release what it captured before reporting idle

            guard.lock();
            running = false;
            runningWrites = false;
            changed.notify_all();
        }
    }
};

KeyringWorker::KeyringWorker()
    : queue (std::make_shared<Queue>())
{
    {
        const std::lock_guard<std::mutex> guard (leftBehindQueuesLock());
        auto& queues = leftBehindQueues();
        std::erase_if (queues, [] (const auto& q) { return q.expired(); }); // their threads have ended
        queue->predecessors = queues;
    }

    // Holds the queue itself, so it may outlive this object; the queue goes before the thread's
    // ticket, when it has one.
    thread.start ([q = queue] { q->run(); });
}

KeyringWorker::~KeyringWorker()
{
    bool idle = false;
    bool writesPending = false;
    {
        const std::lock_guard<std::mutex> guard (queue->lock);
        idle = queue->isIdle();
        writesPending = queue->writesPending();
        queue->closing = true;
        queue->changed.notify_all();
    }

    // Idle: the thread only waits for work and ends at once. In the keyring: it finishes its jobs
    // on its own.
    if (idle)
    {
        thread.join();
        return;
    }

    thread.leaveBehind (writesPending ? LeftBehindThreads::AtExit::waitForIt : LeftBehindThreads::AtExit::abandon);
    const std::lock_guard<std::mutex> guard (leftBehindQueuesLock());
    leftBehindQueues().push_back (queue);
}

void KeyringWorker::post (std::function<void()> job, Access access)
{
    const std::lock_guard<std::mutex> guard (queue->lock);
    queue->jobs.push_back ({ std::move (job), access });
    queue->changed.notify_all();
}

bool KeyringWorker::waitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (queue->lock);
    return queue->changed.wait_for (guard, std::chrono::milliseconds (std::max (0, timeoutMs)),
                                    [this] { return queue->isIdle(); });
}

} // namespace Service
