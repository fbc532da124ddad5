#include "dsp_core/WakeThread.h"

namespace dsp_core
{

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
