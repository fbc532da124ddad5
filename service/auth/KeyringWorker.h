#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace Service
{

/**
    One background thread that runs keyring jobs in the order they were posted.

    The keyring's calls may block without limit (a locked keyring waiting for a prompt, a desktop
    service that does not answer), so they never run on the message thread: the message thread
    posts them here and carries on with the value it keeps in memory.
*/
class KeyringWorker
{
public:
    /** The longest the destructor waits for queued jobs before leaving them to finish alone. */
    static constexpr int stopTimeoutMs = 2000;

    KeyringWorker();

    /** Lets queued jobs run (a sign-out must still reach the keyring), waiting for them up to
        stopTimeoutMs. A job stuck beyond that keeps running on its own thread, holding only
        what it captured; the thread is joined once it has ended, and when the module unloads at
        the latest. */
    ~KeyringWorker();

    void post (std::function<void()> job);

    /** True once every job posted so far has finished; false when the time ran out first. */
    bool waitUntilIdle (int timeoutMs);

    KeyringWorker (const KeyringWorker&) = delete;
    KeyringWorker& operator= (const KeyringWorker&) = delete;

    struct Queue;

private:
    std::shared_ptr<Queue> queue;
    std::thread thread;
};

} // namespace Service
