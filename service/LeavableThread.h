#pragma once

#include "service/LeftBehindThreads.h"

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace Service
{

/**
    A thread whose owner either joins it or, when it may still be waiting for something that
    does not answer (the network, the keyring), leaves it to end on its own.

    A thread left behind holds a LeftBehindThreads::Ticket, handed over under a lock so that a
    body ending at the same moment is joined instead, and releases it as the very last thing it
    does, after everything it held has gone: only code outside this module runs after that.
*/
class LeavableThread
{
public:
    /** The name each of these threads runs under (15 characters at most, as Linux allows). */
    static constexpr const char* threadName = "halvo-leavable";

    LeavableThread() = default;
    /** Leaves a thread still running behind (see leaveBehind). */
    ~LeavableThread();

    /** Runs the body on a new thread; the body and what it captured are destroyed on that thread.
        Joins a previous thread first (it must have ended or be about to). */
    void start (std::function<void()> body);

    /** True once the body has returned, or when no thread is held (none started, or it was
        joined or left behind). */
    bool hasEnded() const;

    /** Waits for the thread to end. */
    void join();

    /** Joins a thread whose body has ended; one still running is detached and counted as left
        behind until it ends, waited for by the module's statics as they go or not as given.
        Never waits for the body. */
    void leaveBehind (LeftBehindThreads::AtExit atExit = LeftBehindThreads::AtExit::waitForIt);

    /** Joins and removes the threads whose bodies have ended; those still running stay. */
    static void joinEnded (std::vector<std::unique_ptr<LeavableThread>>& threads);

    LeavableThread (const LeavableThread&) = delete;
    LeavableThread& operator= (const LeavableThread&) = delete;

    struct Shared;

private:
    std::shared_ptr<Shared> shared;
    std::thread thread;
};

} // namespace Service
