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
// flag and, when the thread sleeps, releases a semaphore: no lock, no allocation, and while nobody
// wakes it the thread costs nothing (it sleeps, it does not poll). Wakes that come before the job
// runs give one run; a wake while the job runs gives another run after it.
//
// Releasing the semaphore of a sleeping thread is a system call, and the woken thread may take
// the waker's CPU: with a wake every few milliseconds (automation moving the mix at every table
// step) that cost the audio thread more than all it computes for the change. So after each run
// the thread stays up for `lingerMs`, looking at the flag every `pollMs`: wakes that keep coming
// only raise the flag, and are served within a poll interval. Then it sleeps again.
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
    // A wake is served within 2 ms while the thread lingers (a table step is about 11 ms), and
    // lingering costs 500 short wake-ups a second, only while wakes keep coming.
    static constexpr int pollMs = 2;
    static constexpr int lingerMs = 100;

    explicit WakeThread (std::function<void()> jobToRun);
    ~WakeThread();

    WakeThread (const WakeThread&) = delete;
    WakeThread& operator= (const WakeThread&) = delete;

    // Any thread; realtime-safe.
    void wake() noexcept;
    // Ends the thread for good; later wakes do nothing. Idempotent; never from the job itself.
    void stop();

    // How many wakes had to release the semaphore of a sleeping thread (the system calls made).
    int getSignalCount() const noexcept { return signals.load (std::memory_order_relaxed); }
    // Whether the thread sleeps on the semaphore (or is about to), rather than running or lingering.
    bool isAsleep() const noexcept { return sleeping.load(); }

private:
    void run();
    // Runs the job for every wake that comes within `lingerMs` of the last run; false once stopped.
    bool linger();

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
    std::atomic<bool> sleeping { false }; // waiting on the semaphore, or about to
    std::atomic<int> signals { 0 };
    std::atomic<bool> stopping { false };
    std::thread thread;
};

} // namespace dsp_core
