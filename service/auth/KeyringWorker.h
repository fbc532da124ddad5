#pragma once

#include "service/LeavableThread.h"

#include <functional>
#include <memory>

namespace Service
{

/**
    One background thread that runs keyring jobs in the order they were posted.

    The keyring's calls may block without limit (a locked keyring waiting for a prompt, a desktop
    service that does not answer), so they never run on the message thread: the message thread
    posts them here and carries on with the value it keeps in memory.

    Jobs of a worker destroyed earlier may still be running (a sign-out, a token saved by an
    instance just closed): a new worker's thread lets them land before it runs its own first job,
    waiting at most predecessorWaitMs for a keyring call that is stuck.
*/
class KeyringWorker
{
public:
    static constexpr int predecessorWaitMs = 2000;

    KeyringWorker();

    /** What a job does to the keyring. */
    enum class Access
    {
        reads, ///< its result is of use only while the worker's owner lives
        writes ///< a change that must land (a token saved, a sign-out)
    };

    /** Never waits for the keyring. The jobs posted still run (a sign-out must still reach the
        keyring): an idle thread ends at once and is joined; a busy one finishes them on its own,
        holding only the queue, and the module stays mapped for it (see LeftBehindThreads). The
        process's exit waits a while for it only when a job that writes is among them: a read
        stuck on a keyring that does not answer never holds a quitting app up. */
    ~KeyringWorker();

    void post (std::function<void()> job, Access access = Access::writes);

    /** True once every job posted so far has finished; false when the time ran out first. */
    bool waitUntilIdle (int timeoutMs);

    KeyringWorker (const KeyringWorker&) = delete;
    KeyringWorker& operator= (const KeyringWorker&) = delete;

    struct Queue;

private:
    std::shared_ptr<Queue> queue;
    LeavableThread thread;
};

} // namespace Service
