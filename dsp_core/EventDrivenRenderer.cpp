#include "dsp_core/EventDrivenRenderer.h"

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
      mixBuffer (static_cast<size_t> (TransferTable::tableSize), 0.0)
{
    setClock ({});
    startTimer (fallbackIntervalMs);
}

EventDrivenRenderer::~EventDrivenRenderer()
{
    stopDeliveries(); // before the members the callback uses go
    stop();
}

void EventDrivenRenderer::setClock (Clock newClock)
{
    clock = newClock ? std::move (newClock) : Clock { [] { return juce::Time::getMillisecondCounterHiRes(); } };
}

void EventDrivenRenderer::stop()
{
    cancelPendingUpdate();
    stopTimer();
}

double EventDrivenRenderer::nextModulationRenderMs() const noexcept
{
    return lastRenderStartMs + std::max (minModulationIntervalMs, lastRenderDurationMs * (1.0 + modulationGapPerRenderMs));
}

void EventDrivenRenderer::handleAsyncUpdate()
{
    const auto current = MixerStamp::read (mixer);
    if (current.version == last.version)
        return;

    double now = 0.0;
    if (current.contentChangedSince (last))
    {
        now = clock();
        const double elapsed = now - lastRenderTimeMs;
        // A clock that went backwards counts as "long enough ago" rather than stalling renders.
        if (elapsed >= 0.0 && elapsed < minContentIntervalMs)
        {
            // Retry when the interval is over; the latest content is rendered then.
            startTimer (static_cast<int> (minContentIntervalMs - elapsed) + 1);
            modulationRetryDueMs = -1.0;
            return;
        }
        lastRenderTimeMs = now;
    }
    else if (mixer.mixerMode == LaneMixer::Scan && mixer.scanPosition.load() == lastScanPosition)
    {
        // Scan mode reads neither weights nor modulation: nothing audible moved, and the last
        // mix stands for the new state too.
        record (current, lastScanPosition);
        if (dispatcher != nullptr)
        {
            dispatcher->takeUnchangedMix (current);
            dispatcher->triggerAsyncUpdate();
        }
        return;
    }
    else
    {
        now = clock();
        if (current.onlyModulationChangedSince (last))
        {
            const double due = nextModulationRenderMs();
            if (now >= lastRenderStartMs && now < due)
            {
                // The timer renders whatever modulation holds then. Every audio block asks again
                // meanwhile: a retry already set for that moment stays, which spares the timer
                // thread a wake-up per block.
                if (! (due == modulationRetryDueMs && isTimerRunning()))
                {
                    startTimer (static_cast<int> (due - now) + 1);
                    modulationRetryDueMs = due;
                }
                return;
            }
        }
    }

    renderLatest (now);
    startTimer (fallbackIntervalMs);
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
    renderLatest (clock());
}

void EventDrivenRenderer::record (const MixerStamp& stamp, double scanPosition) noexcept
{
    last = stamp;
    lastScanPosition = scanPosition;
}

void EventDrivenRenderer::renderLatest (double startMs)
{
    // Read before mixing: a change made meanwhile leaves the version ahead, so it renders again.
    const auto stamp = MixerStamp::read (mixer);
    const double scan = mixer.scanPosition.load();

    if (mixer.mixerMode == LaneMixer::Series)
        seriesCache.render (mixer, mixBuffer.data());
    else
        blendCache.render (mixer, mixBuffer.data());
    publishMix (mixer, tables, mixBuffer.data());

    lastRenderStartMs = startMs;
    lastRenderDurationMs = std::max (0.0, clock() - startMs);
    ++renderCount;
    record (stamp, scan);

    if (dispatcher != nullptr)
    {
        dispatcher->takeRenderedMix (mixBuffer.data(), stamp);
        dispatcher->triggerAsyncUpdate();
    }
}

} // namespace dsp_core
