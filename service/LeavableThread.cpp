#include "service/LeavableThread.h"

#include <algorithm>
#include <mutex>
#if defined (__linux__)
 #include <pthread.h>
#endif
#include <optional>
#include <utility>

namespace Service
{

struct LeavableThread::Shared
{
    std::mutex lock;
    bool ended = false;
    std::optional<LeftBehindThreads::Ticket> ticket; // set when the owner let go first
};

LeavableThread::~LeavableThread()
{
    leaveBehind();
}

void LeavableThread::start (std::function<void()> body)
{
    join();
    shared = std::make_shared<Shared>();

    thread = std::thread ([state = shared, job = std::move (body)]() mutable
    {
       #if defined (__linux__)
        // Named, so that a profiler, a debugger or a host's test can tell these threads apart.
        ::pthread_setname_np (::pthread_self(), threadName);
       #endif
        // Declared first, so released after everything else this thread holds.
        std::optional<LeftBehindThreads::Ticket> leftBehind;
        {
            const auto owned = std::move (job);
            owned();
        }
        {
            const std::lock_guard<std::mutex> guard (state->lock);
            state->ended = true;
            if (state->ticket.has_value())
                leftBehind.emplace (std::move (*state->ticket));
        }
        state.reset();
    });
}

bool LeavableThread::hasEnded() const
{
    if (shared == nullptr)
        return true;
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->ended;
}

void LeavableThread::join()
{
    if (thread.joinable())
        thread.join();
    shared.reset();
}

void LeavableThread::leaveBehind (LeftBehindThreads::AtExit atExit)
{
    if (! thread.joinable())
        return;

    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        if (! shared->ended)
        {
            shared->ticket.emplace (LeftBehindThreads::enter (atExit));
            thread.detach();
        }
    }

    // Ended: only its last few instructions are left to run.
    join();
}

void LeavableThread::joinEnded (std::vector<std::unique_ptr<LeavableThread>>& threads)
{
    threads.erase (std::remove_if (threads.begin(), threads.end(), [] (const std::unique_ptr<LeavableThread>& thread) {
                       if (! thread->hasEnded())
                           return false;
                       thread->join();
                       return true;
                   }),
                   threads.end());
}

} // namespace Service
