#include "dsp_core/RealtimeAsyncUpdater.h"
#include "dsp_core/RealtimeAsyncDelivery.h"

#include "dsp_core/MessageThreadCheck.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace dsp_core
{

// What the poll and posted messages hold of an updater. It outlives the updater while either
// holds it; `owner` is cleared under `deliveryLock`, which a delivery holds throughout, so a
// delivery either runs to its end before the updater stops or finds no owner.
struct RealtimeAsyncUpdater::Link
{
    explicit Link (RealtimeAsyncUpdater& updater) : owner (&updater) {}

    // Runs the owner's callback if it still takes deliveries and `claim` finds a request.
    template <typename Claim>
    void deliverIf (Claim&& claim)
    {
        const juce::ScopedLock guard (deliveryLock);
        if (owner != nullptr && claim())
            owner->deliver();
    }

    juce::CriticalSection deliveryLock; // recursive: a callback may stop its own updater
    RealtimeAsyncUpdater* owner;
    std::atomic<bool> requested { false }; // raised off the message thread, collected by the poll
    std::atomic<bool> posted { false };    // a message is queued for a message-thread trigger
};

namespace
{
// A message-thread trigger's message. Holding the link, not the updater, keeps it harmless when
// the updater goes before it arrives.
struct PostedDelivery final : juce::MessageManager::MessageBase
{
    explicit PostedDelivery (std::shared_ptr<RealtimeAsyncUpdater::Link> l) : link (std::move (l)) {}
    void messageCallback() override { link->deliverIf ([this] { return link->posted.exchange (false); }); }
    std::shared_ptr<RealtimeAsyncUpdater::Link> link;
};
} // namespace

// The one message-thread timer that collects the raised flags of every updater. Its timer is
// only ever deleted on the message thread (or once no message manager exists): when the last
// updater goes elsewhere, the timer stops there and its deletion is posted, so it never dies
// under its own callback.
class RealtimeAsyncUpdater::SharedPoll final : private juce::Timer
{
public:
    static std::shared_ptr<SharedPoll> join (const std::shared_ptr<Link>& link)
    {
        const std::lock_guard<std::mutex> guard (instanceLock());
        auto poll = instance().lock();
        if (poll == nullptr)
        {
            poll = std::shared_ptr<SharedPoll> (new SharedPoll(), [] (SharedPoll* p) { p->retire(); });
            instance() = poll;
        }
        poll->add (link);
        return poll;
    }

    static int currentIntervalMs()
    {
        const std::lock_guard<std::mutex> guard (instanceLock());
        const auto poll = instance().lock();
        return poll != nullptr ? poll->getTimerInterval() : 0;
    }

    // Message thread: the requests raised so far, delivered now rather than at the next tick.
    static void deliverRequestsNow()
    {
        std::shared_ptr<SharedPoll> poll;
        {
            const std::lock_guard<std::mutex> guard (instanceLock());
            poll = instance().lock();
        }
        if (poll != nullptr)
        {
            ++poll->callbacksRunning;
            poll->deliverRequests();
            --poll->callbacksRunning; // our reference keeps the poll from retiring meanwhile
        }
    }

    void leave (const Link& link)
    {
        const std::lock_guard<std::mutex> guard (membersLock);
        members.erase (std::remove_if (members.begin(), members.end(), [&] (const auto& m) { return m.get() == &link; }),
                       members.end());
    }

private:
    // Deletes the poll when its deletion, posted from another thread, arrives; or at once if the
    // message loop has gone and the message is dropped undelivered.
    struct Retirement final : juce::MessageManager::MessageBase
    {
        explicit Retirement (SharedPoll& p) : poll (&p) {}
        ~Retirement() override { delete poll; }
        void messageCallback() override { std::exchange (poll, nullptr)->retireOnMessageThread(); }
        SharedPoll* poll;
    };

    SharedPoll() { startTimer (pollIntervalMs); }
    ~SharedPoll() override { stopTimer(); }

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

    void add (const std::shared_ptr<Link>& link)
    {
        const std::lock_guard<std::mutex> guard (membersLock);
        members.push_back (link);
    }

    // The last updater has gone, on any thread.
    void retire()
    {
        retiring.store (true);
        stopTimer();
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager == nullptr)
            delete this;
        else if (messageManager->isThisTheMessageThread())
            retireOnMessageThread();
        else
            (new Retirement (*this))->post();
    }

    void retireOnMessageThread()
    {
        stopTimer();
        if (callbacksRunning > 0)
            retiredDuringCallback = true; // the outermost callback deletes the poll as it ends
        else
            delete this;
    }

    void timerCallback() override
    {
        ++callbacksRunning;
        const bool delivered = deliverRequests();

        if (--callbacksRunning == 0 && retiredDuringCallback)
        {
            delete this; // the timer does not touch a timer after its callback
            return;
        }
        if (! retiring.load())
            pace (delivered);
    }

    // Returns whether any member had a request.
    bool deliverRequests()
    {
        // The members with a request, collected without holding the list's lock during callbacks
        // (which may create or destroy updaters, or run a nested message loop that polls again).
        std::vector<std::shared_ptr<Link>> requested;
        {
            const std::lock_guard<std::mutex> guard (membersLock);
            for (const auto& link : members)
                if (link->requested.load (std::memory_order_acquire))
                    requested.push_back (link);
        }
        for (const auto& link : requested)
            link->deliverIf ([&link] { return link->requested.exchange (false, std::memory_order_acq_rel); });
        return ! requested.empty();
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

    std::mutex membersLock; // never held while a callback runs
    std::vector<std::shared_ptr<Link>> members;
    std::atomic<bool> retiring { false };
    int callbacksRunning = 0; // message thread only, as are the two below
    bool retiredDuringCallback = false;
    int quietMs = 0;
};

RealtimeAsyncUpdater::RealtimeAsyncUpdater()
    : link (std::make_shared<Link> (*this)),
      sharedPoll (SharedPoll::join (link))
{
}

RealtimeAsyncUpdater::~RealtimeAsyncUpdater()
{
    stopDeliveries();
}

void RealtimeAsyncUpdater::stopDeliveries() noexcept
{
    {
        const juce::ScopedLock guard (link->deliveryLock);
        link->owner = nullptr;
        link->requested.store (false);
        link->posted.store (false);
    }
    sharedPoll->leave (*link);
}

void deliverRealtimeAsyncRequestsNow()
{
    RealtimeAsyncUpdater::SharedPoll::deliverRequestsNow();
}

int RealtimeAsyncUpdater::getSharedPollIntervalMs()
{
    return SharedPoll::currentIntervalMs();
}

namespace
{
// The ScopedFlagsOnly alive on the message thread. Only the message thread reads or writes it,
// after isMessageThread() said so: a plain counter, no thread-local storage for a host's threads.
int flagsOnlyScopes = 0;
} // namespace

RealtimeAsyncUpdater::ScopedFlagsOnly::ScopedFlagsOnly() noexcept : onMessageThread (isMessageThread())
{
    if (onMessageThread)
        ++flagsOnlyScopes;
}

RealtimeAsyncUpdater::ScopedFlagsOnly::~ScopedFlagsOnly()
{
    if (onMessageThread)
        --flagsOnlyScopes;
}

void RealtimeAsyncUpdater::triggerAsyncUpdate() noexcept
{
    if (isMessageThread() && flagsOnlyScopes == 0)
        postAsyncUpdate();
    else
        link->requested.store (true, std::memory_order_release);
}

void RealtimeAsyncUpdater::requestAsyncUpdate() noexcept
{
    link->requested.store (true, std::memory_order_release);
}

void RealtimeAsyncUpdater::postAsyncUpdate() noexcept
{
    if (! link->posted.exchange (true) && ! (new PostedDelivery (link))->post())
        link->posted.store (false);
}

void RealtimeAsyncUpdater::cancelPendingUpdate() noexcept
{
    link->requested.store (false, std::memory_order_release);
    link->posted.store (false, std::memory_order_release);
}

bool RealtimeAsyncUpdater::isUpdatePending() const noexcept
{
    return link->requested.load (std::memory_order_acquire) || link->posted.load (std::memory_order_acquire);
}

void RealtimeAsyncUpdater::handleUpdateNowIfNeeded()
{
    const auto keep = link; // the callback may destroy this updater
    keep->deliverIf ([&keep] { return keep->requested.load() || keep->posted.load(); });
}

void RealtimeAsyncUpdater::deliverNow()
{
    const auto keep = link; // the callback may destroy this updater
    keep->deliverIf ([] { return true; });
}

void RealtimeAsyncUpdater::deliver()
{
    link->requested.store (false, std::memory_order_release);
    link->posted.store (false, std::memory_order_release);
    handleAsyncUpdate();
}

} // namespace dsp_core
