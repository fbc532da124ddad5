#include "plugin/HostCallThreads.h"

#include "service/LeavableThread.h"

#include <juce_events/juce_events.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <utility>
#include <vector>

namespace plugin_core
{
namespace
{
// The thread-specific key that holds each thread's mark. A thread's slot is cleared, and its mark
// marked ended, as the thread ends; a thread that never claimed has none. The key goes with the
// module's statics, so no thread ending later calls into a module that is gone.
class ThreadMarkKey
{
public:
    ThreadMarkKey() { made = ::pthread_key_create (&key, &threadEnded) == 0; }
    ~ThreadMarkKey()
    {
        if (made)
            ::pthread_key_delete (key);
    }

    std::shared_ptr<ThreadMark> ofCallingThread()
    {
        if (! made)
            return nullptr;
        if (auto* slot = static_cast<std::shared_ptr<ThreadMark>*> (::pthread_getspecific (key)))
            return *slot;
        auto slot = std::make_unique<std::shared_ptr<ThreadMark>> (std::make_shared<ThreadMark>());
        if (::pthread_setspecific (key, slot.get()) != 0)
            return nullptr;
        return *slot.release();
    }

    const ThreadMark* ofCallingThreadIfAny() const noexcept
    {
        if (! made)
            return nullptr;
        auto* slot = static_cast<std::shared_ptr<ThreadMark>*> (::pthread_getspecific (key));
        return slot != nullptr ? slot->get() : nullptr;
    }

private:
    static void threadEnded (void* data)
    {
        std::unique_ptr<std::shared_ptr<ThreadMark>> slot (static_cast<std::shared_ptr<ThreadMark>*> (data));
        (*slot)->ended = true;
    }

    pthread_key_t key {};
    bool made = false;
};

// Made as the module loads, so the audio thread's first look at its mark meets no guard.
ThreadMarkKey threadMarks;

ThreadMarkKey& threadMarkKey()
{
    return threadMarks;
}
} // namespace

//==============================================================================
std::shared_ptr<ThreadMark> ThreadMark::ofCallingThread()
{
    return threadMarkKey().ofCallingThread();
}

const ThreadMark* ThreadMark::ofCallingThreadIfAny() noexcept
{
    return threadMarkKey().ofCallingThreadIfAny();
}

//==============================================================================
void HostUiThread::claim (Claim claimed)
{
    if (claimed != Claim::decisive && isCallingThread())
        return;

    auto mine = ThreadMark::ofCallingThread();
    if (mine == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (lock);
    if (holder == mine)
    {
        heldForSetUpOnly = heldForSetUpOnly && claimed == Claim::setUp;
        return;
    }
    const bool free = holder == nullptr || holder->ended.load();
    if (! free && ! (heldForSetUpOnly && claimed == Claim::decisive))
        return;

    holder = std::move (mine);
    heldForSetUpOnly = claimed == Claim::setUp;
    holderMark.store (holder.get(), std::memory_order_release);
}

bool HostUiThread::isCallingThread() const noexcept
{
    // The caller's own mark first: a mark at the same address as the holder's is then the holder's.
    const auto* mine = ThreadMark::ofCallingThreadIfAny();
    return mine != nullptr && mine == holderMark.load (std::memory_order_acquire);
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
    return hostLocksRestore && (restoresUnderWay.load() > 0 || hostCallsUnderWay.load() > 0 || hostIsRestarting);
}

bool HostRestartTarget::hostQuietFor (std::uint32_t ms) const noexcept
{
    return restoresUnderWay.load() == 0 && hostCallsUnderWay.load() == 0 && ! hostIsRestarting
        && juce::Time::getMillisecondCounter() - lastHostCallReturnedMs.load() >= ms;
}

void HostRestartTarget::tellHeld()
{
    if (const auto flags = held.exchange (0); flags != 0)
        tell (flags);
}

void HostRestartTarget::setSeamBetweenTakingAndTelling (std::function<void()> seam)
{
    seamBetweenTakingAndTelling = std::move (seam);
}

void HostRestartTarget::tell (std::int32_t flags)
{
    std::shared_ptr<Teller> current;
    {
        const std::lock_guard<std::mutex> guard (tellerLock);
        if (teller == nullptr || ! teller->retain())
            return;
        current = teller;
    }

    if (seamBetweenTakingAndTelling)
        seamBetweenTakingAndTelling();

    // The host may have let the handler go meanwhile (setComponentHandler (nullptr), terminate):
    // then it is not called. The check is the last thing before the call.
    bool stillTheHosts = false;
    {
        const std::lock_guard<std::mutex> guard (tellerLock);
        stillTheHosts = teller == current;
    }
    if (stillTheHosts)
    {
        // Restarts asked for while the host has this one in hand wait: in Ardour its lock is held.
        const auto wasRestarting = hostIsRestarting.exchange (true);
        current->tell (flags);
        hostIsRestarting = wasRestarting;
    }
    // Perhaps the controller's last reference, should the host have ended it meanwhile: nothing of
    // this target is touched after it.
    current->release();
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

// The run loop's thread: the last thread the host's run loop called the plug-in on, by its mark.
struct RunLoopThread
{
    std::mutex lock;
    std::shared_ptr<ThreadMark> holder;
    std::atomic<const ThreadMark*> mark { nullptr };
};

RunLoopThread& runLoopThread()
{
    static RunLoopThread instance;
    return instance;
}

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

void HostRestartDeliveries::noteRunLoopThread()
{
    if (isRunLoopThread())
        return;
    auto mine = ThreadMark::ofCallingThread();
    if (mine == nullptr)
        return;
    auto& runLoop = runLoopThread();
    const std::lock_guard<std::mutex> guard (runLoop.lock);
    runLoop.holder = std::move (mine);
    runLoop.mark.store (runLoop.holder.get(), std::memory_order_release);
}

void HostRestartDeliveries::deliverOnRunLoop()
{
    deliverAwaitingHere();
}

bool HostRestartDeliveries::isRunLoopThread() noexcept
{
    const auto* mine = ThreadMark::ofCallingThreadIfAny();
    return mine != nullptr && mine == runLoopThread().mark.load (std::memory_order_acquire);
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
