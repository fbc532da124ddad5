#include "plugin/HostCallThreads.h"

#include "service/LeavableThread.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace plugin_core
{
namespace
{
long callingKernelThreadId() noexcept
{
    return static_cast<long> (::syscall (SYS_gettid));
}

// The kernel's record of a thread of this process: its state letter and its start time (clock
// ticks after boot). False when there is none (the thread has been reaped).
bool readThreadRecord (long kernelId, char& state, unsigned long long& startTicks)
{
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/task/%ld/stat", kernelId);
    const int fd = ::open (path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    const auto length = ::read (fd, text, sizeof (text) - 1);
    ::close (fd);
    if (length <= 0)
        return false;
    text[length] = 0;

    // "tid (name) state ppid ...": the name may hold spaces and parentheses, so fields are counted
    // from the last ')'. The state is field 3, the start time field 22.
    const char* field = std::strrchr (text, ')');
    if (field == nullptr)
        return false;
    for (int number = 2; number < 22; ++number)
    {
        field = std::strchr (field + 1, ' ');
        if (field == nullptr)
            return false;
        if (number == 2)
            state = field[1];
    }
    char* end = nullptr;
    startTicks = std::strtoull (field + 1, &end, 10);
    return end != field + 1;
}
} // namespace

//==============================================================================
ThreadIdentity ThreadIdentity::ofCallingThread()
{
    ThreadIdentity identity;
    identity.id = std::this_thread::get_id();
    identity.kernelId = callingKernelThreadId();
    char state = 0;
    if (! readThreadRecord (identity.kernelId, state, identity.startTicks))
        identity.startTicks = 0;
    return identity;
}

bool ThreadIdentity::isCallingThread() const noexcept
{
    return isKnown() && id == std::this_thread::get_id() && kernelId == callingKernelThreadId();
}

bool ThreadIdentity::hasEnded() const
{
    if (! isKnown())
        return true;
    char state = 0;
    unsigned long long ticks = 0;
    if (! readThreadRecord (kernelId, state, ticks))
        return true;
    return state == 'Z' || state == 'X' || ticks != startTicks;
}

//==============================================================================
void HostUiThread::claim()
{
    if (isCallingThread())
        return;

    const std::lock_guard<std::mutex> guard (lock);
    if (holder.isKnown() && ! holder.hasEnded())
        return;

    holder = ThreadIdentity::ofCallingThread();
    kernelId.store (0, std::memory_order_release);
    id.store (std::this_thread::get_id(), std::memory_order_release);
    kernelId.store (callingKernelThreadId(), std::memory_order_release);
}

bool HostUiThread::isCallingThread() const noexcept
{
    const auto known = kernelId.load (std::memory_order_acquire);
    return known != 0 && id.load (std::memory_order_acquire) == std::this_thread::get_id() && known == callingKernelThreadId();
}

//==============================================================================
void HostRestartTarget::setTeller (std::shared_ptr<Teller> newTeller)
{
    std::shared_ptr<Teller> old;
    {
        const std::lock_guard<std::mutex> guard (tellerLock);
        old = std::exchange (teller, std::move (newTeller));
    }
    // `old` goes here, outside the lock; a delivery under way holds its own share.
}

void HostRestartTarget::ask (std::int32_t flags, bool onHostUiThread)
{
    if (! onHostUiThread || mayHoldHostLock())
    {
        if (flags != 0)
            held.fetch_or (flags);
        if (held.load() != 0)
        {
            HostRestartDeliveries::await (shared_from_this());
            if (hostLocksRestore)
                HostRestartDeliveries::postDelivery();
        }
        return;
    }

    flags |= held.exchange (0);
    if (flags != 0)
        tell (flags);
}

void HostRestartTarget::endRestore() noexcept
{
    noteHostCallReturned();
    --restoresUnderWay;
}

void HostRestartTarget::noteHostCallReturned() noexcept
{
    lastHostCallReturnedMs = juce::Time::getMillisecondCounter();
}

bool HostRestartTarget::mayHoldHostLock() const noexcept
{
    return hostLocksRestore && (restoresUnderWay.load() > 0 || hostIsRestarting);
}

bool HostRestartTarget::hostQuietFor (std::uint32_t ms) const noexcept
{
    return restoresUnderWay.load() == 0 && ! hostIsRestarting
        && juce::Time::getMillisecondCounter() - lastHostCallReturnedMs.load() >= ms;
}

void HostRestartTarget::tellHeld()
{
    if (const auto flags = held.exchange (0); flags != 0)
        tell (flags);
}

void HostRestartTarget::tell (std::int32_t flags)
{
    std::shared_ptr<Teller> current;
    {
        const std::lock_guard<std::mutex> guard (tellerLock);
        current = teller;
    }
    if (current == nullptr)
        return;

    // Restarts asked for while the host has this one in hand wait: in Ardour its lock is held.
    const auto wasRestarting = hostIsRestarting.exchange (true);
    current->tell (flags);
    hostIsRestarting = wasRestarting;
}

//==============================================================================
namespace
{
struct Registry
{
    std::mutex lock;
    std::vector<std::shared_ptr<HostRestartTarget>> waiting;

    std::vector<std::shared_ptr<HostRestartTarget>> snapshot()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return waiting;
    }

    void dropTold()
    {
        const std::lock_guard<std::mutex> guard (lock);
        waiting.erase (std::remove_if (waiting.begin(), waiting.end(), [] (const auto& target) { return ! target->hasHeld(); }),
                       waiting.end());
    }
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// The run loop's thread: recorded at each of its calls, so it is alive whenever it is compared.
std::atomic<std::thread::id> runLoopId {};
std::atomic<long> runLoopKernelId { 0 };

std::atomic<std::thread::id> deliveryThreadId {};
std::atomic<std::uint32_t> hopPostedAtMs { 0 };

void deliverAwaitingHere()
{
    auto& targets = registry();
    for (const auto& target : targets.snapshot())
        target->ask (0, true);
    targets.dropTold();
}

// The plug-in's own thread that tells Ardour, with no run loop, what it holds. Nothing waits for
// it: a controller that goes while the thread is inside the host's restartComponent for it leaves
// the thread to return on its own (the module stays mapped for it) and the next delivery gets a
// new one; otherwise the thread is joined at once.
class DeliveryThread
{
public:
    DeliveryThread()
    {
        thread.start ([state = state] { run (*state); });
    }

    ~DeliveryThread()
    {
        bool telling = false;
        {
            const std::lock_guard<std::mutex> guard (state->lock);
            state->stop = true;
            telling = state->telling != nullptr;
        }
        state->wake.notify_all();
        if (telling)
            thread.leaveBehind (Service::LeftBehindThreads::AtExit::abandon);
        else
            thread.join();
    }

    void wake()
    {
        {
            const std::lock_guard<std::mutex> guard (state->lock);
            state->pending = true;
        }
        state->wake.notify_one();
    }

    bool isTelling (const HostRestartTarget& target) const
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        return state->telling == &target;
    }

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable wake;
        bool pending = false, stop = false;
        const HostRestartTarget* telling = nullptr; // whose restart is in the host's hands now
    };

    static bool stopping (State& state)
    {
        const std::lock_guard<std::mutex> guard (state.lock);
        return state.stop;
    }

    // Once told to stop, the thread touches nothing but its state and what it holds itself: it
    // may have been left behind.
    static void run (State& state)
    {
        const auto self = std::this_thread::get_id();
        deliveryThreadId = self;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> guard (state.lock);
                state.wake.wait (guard, [&] { return state.pending || state.stop; });
                if (state.stop)
                    break;
                state.pending = false;
            }
            if (! deliverOnce (state))
                break;
            registry().dropTold();
        }
        auto stillSelf = self;
        deliveryThreadId.compare_exchange_strong (stillSelf, std::thread::id {});
    }

    // False once told to stop.
    static bool deliverOnce (State& state)
    {
        for (const auto& target : registry().snapshot())
        {
            if (! target->hostLocksRestoreAgainstRestarts() || ! target->hasHeld())
                continue;

            // Ardour makes a restore's calls in a row under its lock: the held restarts go once none
            // of them has been under way for a short while. Should one come meanwhile, Ardour's
            // restartComponent waits for its lock, so for the load's end.
            const auto start = juce::Time::getMillisecondCounter();
            while (! target->hostQuietFor (HostRestartDeliveries::quietMs)
                   && juce::Time::getMillisecondCounter() - start < HostRestartDeliveries::longestWaitMs)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                if (stopping (state))
                    return false;
            }

            {
                const std::lock_guard<std::mutex> guard (state.lock);
                if (state.stop)
                    return false;
                state.telling = target.get();
            }
            target->tellHeld();
            {
                const std::lock_guard<std::mutex> guard (state.lock);
                state.telling = nullptr;
                if (state.stop)
                    return false;
            }
        }
        return true;
    }

    std::shared_ptr<State> state = std::make_shared<State>();
    Service::LeavableThread thread;
};

// The delivery thread in use, made when first needed.
struct Deliverer
{
    Deliverer() { registry(); } // made first, so it outlives this

    void wake()
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (current == nullptr)
            current = std::make_unique<DeliveryThread>();
        current->wake();
    }

    // A controller goes: a delivery in the host's hands for it is left to return on its own.
    void leaveDeliveryOf (const HostRestartTarget& target)
    {
        std::unique_ptr<DeliveryThread> leaving;
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (current != nullptr && current->isTelling (target))
                leaving = std::move (current);
        }
    }

    std::mutex lock;
    std::unique_ptr<DeliveryThread> current;
};

Deliverer& deliverer()
{
    static Deliverer instance;
    return instance;
}
} // namespace

void HostRestartDeliveries::await (std::shared_ptr<HostRestartTarget> target)
{
    auto& targets = registry();
    const std::lock_guard<std::mutex> guard (targets.lock);
    if (std::find (targets.waiting.begin(), targets.waiting.end(), target) == targets.waiting.end())
        targets.waiting.push_back (std::move (target));
}

void HostRestartDeliveries::forget (const HostRestartTarget& target)
{
    auto& targets = registry();
    {
        std::vector<std::shared_ptr<HostRestartTarget>> gone; // released outside the lock
        const std::lock_guard<std::mutex> guard (targets.lock);
        for (auto it = targets.waiting.begin(); it != targets.waiting.end();)
        {
            if (it->get() == &target)
            {
                gone.push_back (std::move (*it));
                it = targets.waiting.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }
    deliverer().leaveDeliveryOf (target);
}

void HostRestartDeliveries::noteRunLoopThread() noexcept
{
    if (isRunLoopThread())
        return;
    runLoopKernelId.store (0);
    runLoopId.store (std::this_thread::get_id());
    runLoopKernelId.store (callingKernelThreadId());
}

void HostRestartDeliveries::deliverOnRunLoop()
{
    deliverAwaitingHere();
}

bool HostRestartDeliveries::isRunLoopThread() noexcept
{
    const auto known = runLoopKernelId.load();
    return known != 0 && runLoopId.load() == std::this_thread::get_id() && known == callingKernelThreadId();
}

void HostRestartDeliveries::postDelivery()
{
    // One hop at a time, until it has begun (or, posted long ago, went with a queue that closed).
    const auto now = std::max<std::uint32_t> (1, juce::Time::getMillisecondCounter());
    auto postedAt = hopPostedAtMs.load();
    if (postedAt != 0 && now - postedAt < 1000)
        return;
    if (! hopPostedAtMs.compare_exchange_strong (postedAt, now))
        return;

    // The hop never waits: on the run loop's thread it tells at once, elsewhere it wakes the
    // delivery thread, so the message thread is never held by the host.
    const auto posted = juce::MessageManager::callAsync ([]
    {
        hopPostedAtMs = 0;
        if (isRunLoopThread())
            deliverAwaitingHere();
        else
            deliverer().wake();
    });
    if (! posted)
    {
        hopPostedAtMs = 0;
        deliverer().wake();
    }
}

bool HostRestartDeliveries::isDeliveryThread() noexcept
{
    return deliveryThreadId.load() == std::this_thread::get_id();
}

} // namespace plugin_core
