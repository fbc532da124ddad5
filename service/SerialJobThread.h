#pragma once

#include "service/LeavableThread.h"

#include <functional>
#include <memory>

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

    /** For a quitting app, which waits for no job: drops the jobs not yet started and asks the
        running one to stop, as stop() does, but never waits for it. A job still running (a large
        file being written, a write the disk holds up) finishes alone, touching only what it
        holds, and the module stays mapped for it (LeavableThread); the process's exit does not
        wait for it. Later posts are ignored. */
    void leaveBehind();

    /** Inside a job: true once the thread running it is being destroyed or left behind. False
        elsewhere. */
    static bool currentJobShouldStop() noexcept;

    struct Queue;

private:
    void stopTakingJobs();

    std::shared_ptr<Queue> queue;
    LeavableThread thread;
};

} // namespace Service
