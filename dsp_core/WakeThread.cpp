#include "dsp_core/WakeThread.h"

#include <cerrno>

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
    if (! stopping.load (std::memory_order_acquire) && ! pending.exchange (true, std::memory_order_acq_rel))
        signal.release();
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
        signal.acquire();
        if (stopping.load (std::memory_order_acquire))
            return;
        // Cleared before the job, so a wake while it runs is not lost.
        pending.store (false, std::memory_order_release);
        if (job)
            job();
    }
}

} // namespace dsp_core
