#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace Service
{

/**
    One private thread that runs posted jobs in order.

    Ending it never cuts a job short: the destructor drops the jobs not yet started, asks the
    running one to stop (it may look at `currentJobShouldStop`), waits for it and joins. JUCE's
    pool, by contrast, kills a thread that has not ended within half a second of being asked,
    which on a loaded machine can catch a thread that was only just starting and leave its locks
    held.
*/
class SerialJobThread
{
public:
    SerialJobThread();
    ~SerialJobThread();

    SerialJobThread (const SerialJobThread&) = delete;
    SerialJobThread& operator= (const SerialJobThread&) = delete;

    void post (std::function<void()> job);

    /** What the destructor does, for an owner whose jobs use members destroyed before this one:
        later posts are ignored. */
    void stop();

    /** Inside a job: true once the thread running it is being destroyed. False elsewhere. */
    static bool currentJobShouldStop() noexcept;

    struct Queue;

private:
    std::shared_ptr<Queue> queue;
    std::thread thread;
};

} // namespace Service
