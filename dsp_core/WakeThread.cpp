#include "dsp_core/WakeThread.h"

#include <cerrno>
#include <chrono>

namespace dsp_core
{

#if defined(_WIN32)
WakeThread::Signal::Signal() noexcept = default;
WakeThread::Signal::~Signal() = default;
void WakeThread::Signal::release() noexcept { semaphore.release(); }
void WakeThread::Signal::acquire() noexcept { semaphore.acquire(); }
#else
WakeThread::Signal::Signal() noexcept { sem_init (&semaphore, 0, 0); }
WakeThread::Signal::~Signal() { sem_destroy (&semaphore); }

// No lock: the count is raised atomically, and the kernel is asked only when the thread sleeps.
void WakeThread::Signal::release() noexcept { sem_post (&semaphore); }

void WakeThread::Signal::acquire() noexcept
{
    // A signal delivered to this thread interrupts the wait; it goes on waiting.
    while (sem_wait (&semaphore) != 0 && errno == EINTR)
    {
    }
}
#endif

WakeThread::WakeThread (std::function<void()> jobToRun)
    : job (std::move (jobToRun)),
      thread ([this] { run(); })
{
}

WakeThread::~WakeThread()
{
    stop();
}

void WakeThread::wake() noexcept
{
    if (stopping.load (std::memory_order_acquire) || pending.exchange (true))
        return;
    // The flag is raised before the thread's state is read, and the thread says it sleeps before
    // it reads the flag (both sequentially consistent): a wake is never left unseen, at worst the
    // semaphore is released for a thread that did not sleep, which then runs once for nothing.
    if (sleeping.load())
    {
        signals.fetch_add (1, std::memory_order_relaxed);
        signal.release();
    }
}

void WakeThread::stop()
{
    if (stopping.exchange (true))
        return;
    signal.release();
    if (thread.joinable())
        thread.join();
}

void WakeThread::run()
{
    for (;;)
    {
        sleeping.store (true);
        if (! pending.load())
            signal.acquire();
        sleeping.store (false);
        if (stopping.load (std::memory_order_acquire) || ! linger())
            return;
    }
}

bool WakeThread::linger()
{
    using Clock = std::chrono::steady_clock;
    auto lastRun = Clock::now();
    for (;;)
    {
        if (stopping.load (std::memory_order_acquire))
            return false;
        // Cleared before the job, so a wake while it runs is not lost.
        if (pending.exchange (false))
        {
            if (job)
                job();
            lastRun = Clock::now();
        }
        else if (Clock::now() - lastRun >= std::chrono::milliseconds (lingerMs))
        {
            return true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }
}

} // namespace dsp_core
