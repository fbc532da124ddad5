#include "service/auth/KeyringWorker.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Service
{

struct KeyringWorker::Queue
{
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool running = false;  // a job is being run right now
    bool closing = false;
    bool ended = false;    // run() has returned

    void run()
    {
        std::unique_lock<std::mutex> guard (lock);

        for (;;)
        {
            changed.wait (guard, [this] { return closing || ! jobs.empty(); });

            if (jobs.empty())
            {
                ended = true;
                return; // closing, and nothing left to do
            }

            auto job = std::move (jobs.front());
            jobs.pop_front();
            running = true;
            guard.unlock();

            job();
            job = nullptr; // release what it captured before reporting idle

            guard.lock();
            running = false;
            changed.notify_all();
        }
    }
};

namespace
{
/** Keyring threads still busy when their worker was destroyed. Each ends on its own once the
    keyring answers; whatever is left is joined when this module's statics are destroyed, as it
    unloads, so no thread runs the module's code after it has gone. */
class LeftBehindThreads
{
public:
    static LeftBehindThreads& get()
    {
        static LeftBehindThreads threads;
        return threads;
    }

    ~LeftBehindThreads()
    {
        for (auto& [thread, queue] : threads)
            thread.join();
    }

    void adopt (std::thread thread, std::shared_ptr<KeyringWorker::Queue> queue)
    {
        const std::lock_guard<std::mutex> guard (lock);

        // Those that have ended meanwhile are joined now, so the list stays short.
        std::erase_if (threads, [] (auto& entry)
        {
            const std::lock_guard<std::mutex> queueGuard (entry.second->lock);
            if (! entry.second->ended)
                return false;
            entry.first.join();
            return true;
        });

        threads.emplace_back (std::move (thread), std::move (queue));
    }

private:
    std::mutex lock;
    std::vector<std::pair<std::thread, std::shared_ptr<KeyringWorker::Queue>>> threads;
};
} // namespace

KeyringWorker::KeyringWorker()
    : queue (std::make_shared<Queue>()),
      thread ([q = queue] { q->run(); }) // holds the queue itself, so it may outlive this object
{
}

KeyringWorker::~KeyringWorker()
{
    const bool idle = waitUntilIdle (stopTimeoutMs);

    {
        const std::lock_guard<std::mutex> guard (queue->lock);
        queue->closing = true;
        queue->changed.notify_all();
    }

    // Idle: the thread ends at once. Stuck in the keyring: it finishes its jobs on its own and is
    // joined later, by the module at the latest.
    if (idle)
        thread.join();
    else
        LeftBehindThreads::get().adopt (std::move (thread), queue);
}

void KeyringWorker::post (std::function<void()> job)
{
    const std::lock_guard<std::mutex> guard (queue->lock);
    queue->jobs.push_back (std::move (job));
    queue->changed.notify_all();
}

bool KeyringWorker::waitUntilIdle (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (queue->lock);
    return queue->changed.wait_for (guard, std::chrono::milliseconds (std::max (0, timeoutMs)),
                                    [this] { return queue->jobs.empty() && ! queue->running; });
}

} // namespace Service
