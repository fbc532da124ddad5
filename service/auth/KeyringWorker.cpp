#include "service/auth/KeyringWorker.h"

#include "service/LeftBehindThreads.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace Service
{

struct KeyringWorker::Queue
{
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> jobs;
    bool running = false;  // a job is being run right now
    bool closing = false;
    std::optional<LeftBehindThreads::Ticket> leftBehind; // set when the worker went before the jobs

    void run()
    {
        std::unique_lock<std::mutex> guard (lock);

        for (;;)
        {
            changed.wait (guard, [this] { return closing || ! jobs.empty(); });

            if (jobs.empty())
                return; // closing, and nothing left to do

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

KeyringWorker::KeyringWorker()
    : queue (std::make_shared<Queue>()),
      // Holds the queue itself, so it may outlive this object.
      thread ([q = queue] { q->run(); })
{
}

KeyringWorker::~KeyringWorker()
{
    bool idle = false;
    {
        const std::lock_guard<std::mutex> guard (queue->lock);
        idle = queue->jobs.empty() && ! queue->running;
        if (! idle)
            queue->leftBehind.emplace (LeftBehindThreads::enter()); // goes with the queue, at the thread's end
        queue->closing = true;
        queue->changed.notify_all();
    }

    // Idle: the thread only waits for work and ends at once. In the keyring: it finishes its jobs
    // on its own.
    if (idle)
        thread.join();
    else
        thread.detach();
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
