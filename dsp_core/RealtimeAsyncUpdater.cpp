#include "dsp_core/RealtimeAsyncUpdater.h"

namespace dsp_core
{

RealtimeAsyncUpdater::RealtimeAsyncUpdater()
{
    poller.startTimer (pollIntervalMs);
}

RealtimeAsyncUpdater::~RealtimeAsyncUpdater()
{
    poller.stopTimer();
    poster.cancelPendingUpdate();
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
