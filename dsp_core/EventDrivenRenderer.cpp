#include "dsp_core/EventDrivenRenderer.h"

#include "dsp_core/MessageThreadCheck.h"
#include "dsp_core/TimerPolling.h"
#include "dsp_core/VisualizerUpdateDispatcher.h"

#include <algorithm>

namespace dsp_core
{

void publishMix (const LaneMixer& mixer, TransferTableSet& tables, const double* mix)
{
    tables.publish (mix, TransferTable::tableSize, mixer.extrapolationMode, mixer.softClipEnabled);
}

EventDrivenRenderer::EventDrivenRenderer (LaneMixer& mixerToRender, TransferTableSet& tablesToFeed)
    : mixer (mixerToRender),
      tables (tablesToFeed),
      mixBuffer (static_cast<size_t> (TransferTable::tableSize), 0.0),
      offlineMix (static_cast<size_t> (TransferTable::tableSize), 0.0),
      offlineScratch (static_cast<size_t> (TransferTable::tableSize), 0.0),
      waker ([this] { postAsyncUpdate(); })
{
    // The fallback poll starts with the first render (renderNow): a plug-in may be made on a host
    // thread while its message thread already runs timers, and a poll started here could run
    // there while that thread is still rendering.
}

EventDrivenRenderer::~EventDrivenRenderer()
{
    stopDeliveries(); // before the members the callback uses go
    stop();
}

void EventDrivenRenderer::setClock (Clock newClock)
{
    contentPacer.setClock (newClock);
    modulationPacer.setClock (std::move (newClock));
}

void EventDrivenRenderer::stop()
{
    waker.stop();
    cancelPendingUpdate();
    stopTimer();
}

void EventDrivenRenderer::requestRender() noexcept
{
    // While a render's message is on its way it renders the latest state, so a request then
    // (automation brings one at every control grid point) wakes nobody: waking a thread costs the
    // audio thread a system call and often a switch to that thread.
    if (isMessageThread())
    {
        triggerAsyncUpdate();
        return;
    }

    for (auto gate = requestGate.load (std::memory_order_acquire);;)
    {
        if (gate == ungated)
            break;
        if (gate == held)
            return;
        // An open window lets this request through and is spent; a spent one holds it.
        const int next = gate == open ? spent : held;
        if (requestGate.compare_exchange_weak (gate, next, std::memory_order_acq_rel))
        {
            if (next == held)
                return;
            break;
        }
    }
    wakeUnlessPending();
}

void EventDrivenRenderer::openRequestWindow() noexcept
{
    // A held request is delivered now and spends the new window.
    for (auto gate = requestGate.load (std::memory_order_acquire);;)
    {
        const int next = gate == held ? spent : open;
        if (requestGate.compare_exchange_weak (gate, next, std::memory_order_acq_rel))
        {
            if (gate == held)
                wakeUnlessPending();
            return;
        }
    }
}

void EventDrivenRenderer::wakeUnlessPending() noexcept
{
    if (! isUpdatePending())
        waker.wake();
}

void EventDrivenRenderer::setOffline (bool offline) noexcept
{
    // The tables published offline stand for the blocks' Morph and the processing thread's lanes,
    // and edits made meanwhile were never rendered: the message thread takes over at once.
    if (offlineProcessing.exchange (offline, std::memory_order_acq_rel) && ! offline)
    {
        renderAfterOffline.store (true, std::memory_order_release);
        requestRender();
    }
}

void EventDrivenRenderer::handleAsyncUpdate()
{
    renderIfDue();
    // The display follows in this message, whatever asked for it (a render handed over, a change
    // that renders later or not at all): a message of its own, or a request for the shared
    // poll, would wake the message thread once more for each.
    if (dispatcher != nullptr)
        dispatcher->deliverNow();
}

void EventDrivenRenderer::renderIfDue()
{
    // Offline, the audio thread renders what each block needs (renderForOfflineBlock).
    if (isOffline())
        return;

    if (renderAfterOffline.exchange (false, std::memory_order_acq_rel))
    {
        renderLatest (modulationPacer.now());
        pollEvery (*this, fallbackIntervalMs);
        modulationRetryDueMs = -1.0;
        return;
    }

    const auto current = MixerStamp::read (mixer);
    if (current.version == last.version)
        return;

    double now = 0.0;
    if (current.contentChangedSince (last))
    {
        now = contentPacer.now();
        if (! contentPacer.mayRunAt (now))
        {
            // Retry when the interval is over; the latest content is rendered then.
            startTimer (contentPacer.delayMsFrom (now));
            modulationRetryDueMs = -1.0;
            return;
        }
        contentPacer.noteStart (now);
    }
    else if (mixer.mixerMode == LaneMixer::Scan && mixer.scanPosition.load() == lastScanPosition)
    {
        // Scan mode reads neither weights nor modulation: nothing audible moved, and the last
        // mix stands for the new state too.
        record (current, lastScanPosition);
        if (dispatcher != nullptr)
            dispatcher->takeUnchangedMix (current);
        return;
    }
    else
    {
        now = modulationPacer.now();
        if (current.onlyModulationChangedSince (last) && ! modulationPacer.mayRunAt (now))
        {
            // The timer renders whatever modulation holds then.
            retryWhenAllowed (*this, modulationPacer, now, modulationRetryDueMs);
            return;
        }
    }

    renderLatest (now);
    pollEvery (*this, fallbackIntervalMs);
    modulationRetryDueMs = -1.0;
}

void EventDrivenRenderer::timerCallback()
{
    // A retry that fires a little early (the timer counts whole milliseconds) is set again.
    modulationRetryDueMs = -1.0;
    if (mixer.version.load() != last.version)
        handleAsyncUpdate();
}

void EventDrivenRenderer::renderNow()
{
    blendCache.invalidate();
    seriesCache.invalidate();
    renderLatest (modulationPacer.now());
    pollEvery (*this, fallbackIntervalMs);
    if (dispatcher != nullptr)
        dispatcher->mixHandedOver();
}

void EventDrivenRenderer::record (const MixerStamp& stamp, double scanPosition) noexcept
{
    last = stamp;
    lastScanPosition = scanPosition;
}

void EventDrivenRenderer::publish (const double* mix)
{
    const std::lock_guard<std::mutex> guard (writerLock);
    publishMix (mixer, tables, mix);
    ++publishCount;
}

void EventDrivenRenderer::renderLatest (double startMs)
{
    // Offline the processing thread's own table stands; a mix made now would be dropped.
    if (isOffline())
        return;

    // Read before mixing: a change made meanwhile leaves the version ahead, so it renders again.
    const auto stamp = MixerStamp::read (mixer);
    const double scan = mixer.scanPosition.load();

    if (mixer.mixerMode == LaneMixer::Series)
        seriesCache.render (mixer, mixBuffer.data());
    else
        blendCache.render (mixer, mixBuffer.data());

    {
        // Offline processing may have begun while mixing: then the audio thread's own table
        // stands, and this one is dropped (it is rendered again once offline processing ends).
        const std::lock_guard<std::mutex> guard (writerLock);
        if (isOffline())
            return;
        publishMix (mixer, tables, mixBuffer.data());
        ++publishCount;
    }

    modulationPacer.noteRun (startMs, modulationPacer.now() - startMs);
    ++renderCount;
    record (stamp, scan);

    if (dispatcher != nullptr)
        dispatcher->takeRenderedMix (mixBuffer.data(), stamp);
}

bool EventDrivenRenderer::renderForOfflineBlock (const LaneMixer& lanes, std::uint64_t version, bool lanesRedrawn)
{
    const std::lock_guard<std::mutex> guard (writerLock);
    if (offlineRendered && ! lanesRedrawn && version == offlineVersion && publishCount == offlinePublishCount)
        return false;

    // Every lane afresh, as the synchronous render does: the table depends on the state alone,
    // never on which renders came before.
    lanes.renderByMode (offlineScratch.data());
    offlineVersion = version;
    // A change that leaves the mix as it was (the editor redrawing the lanes for the Morph the
    // block plays anyway) starts no crossfade, which would round the output differently.
    if (offlineRendered && publishCount == offlinePublishCount && offlineScratch == offlineMix
        && lanes.extrapolationMode == offlineExtrapolation && lanes.softClipEnabled == offlineSoftClip)
        return false;

    offlineMix.swap (offlineScratch);
    offlineExtrapolation = lanes.extrapolationMode;
    offlineSoftClip = lanes.softClipEnabled;
    publishMix (lanes, tables, offlineMix.data());
    offlinePublishCount = ++publishCount;
    offlineRendered = true;

    // The display follows once the message thread runs (a flag, realtime-safe).
    if (dispatcher != nullptr)
        dispatcher->triggerAsyncUpdate();
    return true;
}

} // namespace dsp_core
