#include "dsp_core/RealtimeAsyncUpdater.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace dsp_core
{

// The one message-thread timer that collects the flags of every updater. Members join and leave
// under a recursive lock that a delivery also holds, so an updater being destroyed on another
// thread waits for a delivery in progress, and a callback may create or destroy updaters.
class RealtimeAsyncUpdater::SharedPoll final : private juce::Timer
{
public:
    static std::shared_ptr<SharedPoll> join (RealtimeAsyncUpdater& updater)
    {
        const std::lock_guard<std::mutex> guard (instanceLock());
        auto poll = instance().lock();
        if (poll == nullptr)
        {
            poll = std::shared_ptr<SharedPoll> (new SharedPoll());
            instance() = poll;
        }
        poll->add (updater);
        return poll;
    }

    static int currentIntervalMs()
    {
        const std::lock_guard<std::mutex> guard (instanceLock());
        const auto poll = instance().lock();
        return poll != nullptr ? poll->getTimerInterval() : 0;
    }

    ~SharedPoll() override { stopTimer(); }

    void leave (RealtimeAsyncUpdater& updater)
    {
        const juce::ScopedLock guard (membersLock);
        const auto found = std::find (members.begin(), members.end(), &updater);
        if (found == members.end())
            return;
        if (delivering)
            *found = nullptr; // removed after the delivery loop, which holds indices
        else
            members.erase (found);
    }

private:
    SharedPoll() { startTimer (pollIntervalMs); }

    static std::mutex& instanceLock()
    {
        static std::mutex lock;
        return lock;
    }

    static std::weak_ptr<SharedPoll>& instance()
    {
        static std::weak_ptr<SharedPoll> poll;
        return poll;
    }

    void add (RealtimeAsyncUpdater& updater)
    {
        const juce::ScopedLock guard (membersLock);
        members.push_back (&updater);
    }

    void timerCallback() override
    {
        // A callback may destroy the last updater, and with it this poll's last owner.
        std::shared_ptr<SharedPoll> keepAlive;
        {
            const std::lock_guard<std::mutex> guard (instanceLock());
            keepAlive = instance().lock();
        }
        bool delivered = false;
        {
            const juce::ScopedLock guard (membersLock);
            const bool outerLoop = ! delivering;
            delivering = true;
            for (std::size_t i = 0; i < members.size(); ++i)
            {
                auto* updater = members[i];
                if (updater != nullptr && updater->requestedOffMessageThread.load (std::memory_order_acquire))
                {
                    delivered = true;
                    updater->deliver();
                }
            }
            if (outerLoop)
            {
                delivering = false;
                members.erase (std::remove (members.begin(), members.end(), nullptr), members.end());
            }
        }
        pace (delivered);
    }

    // Fast while requests arrive, slow after a quiet spell.
    void pace (bool delivered)
    {
        const int interval = getTimerInterval();
        if (delivered)
        {
            quietMs = 0;
            if (interval != pollIntervalMs)
                startTimer (pollIntervalMs);
            return;
        }
        quietMs += interval;
        if (quietMs >= idleAfterMs && interval != idlePollIntervalMs)
            startTimer (idlePollIntervalMs);
    }

    juce::CriticalSection membersLock;
    std::vector<RealtimeAsyncUpdater*> members;
    bool delivering = false;
    int quietMs = 0;
};

RealtimeAsyncUpdater::RealtimeAsyncUpdater()
    : sharedPoll (SharedPoll::join (*this))
{
}

RealtimeAsyncUpdater::~RealtimeAsyncUpdater()
{
    sharedPoll->leave (*this);
    poster.cancelPendingUpdate();
}

int RealtimeAsyncUpdater::getSharedPollIntervalMs()
{
    return SharedPoll::currentIntervalMs();
}

void RealtimeAsyncUpdater::triggerAsyncUpdate() noexcept
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        poster.triggerAsyncUpdate();
    else
        requestedOffMessageThread.store (true, std::memory_order_release);
}

void RealtimeAsyncUpdater::cancelPendingUpdate() noexcept
{
    requestedOffMessageThread.store (false, std::memory_order_release);
    poster.cancelPendingUpdate();
}

bool RealtimeAsyncUpdater::isUpdatePending() const noexcept
{
    return requestedOffMessageThread.load (std::memory_order_acquire) || poster.isUpdatePending();
}

void RealtimeAsyncUpdater::handleUpdateNowIfNeeded()
{
    if (isUpdatePending())
        deliver();
}

void RealtimeAsyncUpdater::deliver()
{
    requestedOffMessageThread.store (false, std::memory_order_release);
    poster.cancelPendingUpdate();
    handleAsyncUpdate();
}

} // namespace dsp_core
