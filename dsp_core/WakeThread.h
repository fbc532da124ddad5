#pragma once

#include <atomic>
#include <functional>
#include <thread>

#if defined(_WIN32)
 #include <semaphore>
#else
 #include <semaphore.h>
#endif

namespace dsp_core
{

// A thread that sleeps until woken and then runs its job once, for a thread that may not lock,
// allocate or wait (the audio thread) to get work started elsewhere at once. Waking only raises a
// flag and, when it was clear, releases a semaphore: no lock, no allocation, and while nobody wakes
// it the thread costs nothing (it sleeps, it does not poll). Wakes that come before the job runs
// give one run; a wake while the job runs gives another run after it.
//
// The job runs on this thread, so it may lock and allocate (post a message, say) but must not
// wait for the thread that stops it. The thread ends with stop() or the destructor, which wait
// for a job that is running.
//
// The signal is the system's semaphore, not std::counting_semaphore: the standard library's
// acquire spins and yields the CPU a few times before it sleeps, and with a wake every audio
// block those yields (each a system call) cost more than everything the thread does.
class WakeThread
{
public:
    explicit WakeThread (std::function<void()> jobToRun);
    ~WakeThread();

    WakeThread (const WakeThread&) = delete;
    WakeThread& operator= (const WakeThread&) = delete;

    // Any thread; realtime-safe.
    void wake() noexcept;
    // Ends the thread for good; later wakes do nothing. Idempotent; never from the job itself.
    void stop();

private:
    void run();

    std::function<void()> job;
    // Released by wake() and stop(), acquired by the thread.
    class Signal
    {
    public:
        Signal() noexcept;
        ~Signal();
        Signal (const Signal&) = delete;
        Signal& operator= (const Signal&) = delete;
        void release() noexcept;
        void acquire() noexcept;

    private:
#if defined(_WIN32)
        std::counting_semaphore<> semaphore { 0 };
#else
        sem_t semaphore;
#endif
    };

    Signal signal;
    std::atomic<bool> pending { false };
    std::atomic<bool> stopping { false };
    std::thread thread;
};

} // namespace dsp_core
