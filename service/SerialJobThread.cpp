/*
 * Runs posted jobs one after another on a single thread, in the order they were queued. Callers
 * and the thread share a queue under one lock; the thread sleeps until a job arrives or the stop
 * flag is set, and the flag wins over jobs still waiting. Both ways of ending set the flag and
 * empty the queue first; then stop() joins while leaveBehind() does not.
 */
#include "service/SerialJobThread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace Service
{

struct SerialJobThread::Queue
{
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::atomic<bool> stopping { false };
};

namespace
{
    // Set by runJobs on its own thread and null elsewhere, which lets a static call answer without
    // the object.
    thread_local const std::atomic<bool>* runningJobStopFlag = nullptr;

    void runJobs (SerialJobThread::Queue& queue)
    {
        runningJobStopFlag = &queue.stopping;

        for (;;)
        {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> hold (queue.lock);
                queue.wake.wait (hold, [&] { return queue.stopping.load() || ! queue.jobs.empty(); });
                if (queue.stopping.load())
                    return;
                job = std::move (queue.jobs.front());
                queue.jobs.pop_front();
            }

            // A job's failure ends that job only: nothing may leave this thread.
            try
            {
                job();
            }
            catch (...)
            {
            }
        }
    }
}

SerialJobThread::SerialJobThread()
    : queue (std::make_shared<Queue>())
{
    // The closure holds its own share of the queue, so a job left behind can outlast this object.
    thread.start ([q = queue] { runJobs (*q); });
}

SerialJobThread::~SerialJobThread()
{
    stop();
}

void SerialJobThread::stopTakingJobs()
{
    // Dropped outside the lock: what a job holds may post again as it goes.
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard<std::mutex> hold (queue->lock);
        // Set under the lock: otherwise the thread could check its condition, miss the flag and
        // sleep through the notify.
        queue->stopping.store (true);
        dropped.swap (queue->jobs);
    }
    queue->wake.notify_all();
}

void SerialJobThread::stop()
{
    stopTakingJobs();
    thread.join();
}

void SerialJobThread::leaveBehind()
{
    stopTakingJobs();
    thread.leaveBehind (LeftBehindThreads::AtExit::abandon);
}

void SerialJobThread::post (std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> hold (queue->lock);
        if (queue->stopping.load())
            return;
        queue->jobs.push_back (std::move (job));
    }
    queue->wake.notify_one();
}

bool SerialJobThread::currentJobShouldStop() noexcept
{
    return runningJobStopFlag != nullptr && runningJobStopFlag->load();
}

} // namespace Service
