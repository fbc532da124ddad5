#include "dsp_core/EventDrivenRenderer.h"

#include "dsp_core/VisualizerUpdateDispatcher.h"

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

void EventDrivenRenderer::handleAsyncUpdate()
{
    const auto v = mixer.version.load();
    const auto p = mixer.parameterVersion.load();
    if (v == lastVersion)
        return;

    // The counters' difference moves only with content changes (a batch that changed content
    // counts as one even when parameters changed too, see LaneMixer::endBatchUpdate).
    const bool contentChanged = (v - p) != (lastVersion - lastParameterVersion);

    if (contentChanged)
    {
        const double now = clock();
        const double elapsed = now - lastRenderTimeMs;
        // A clock that went backwards counts as "long enough ago" rather than stalling renders.
        if (elapsed >= 0.0 && elapsed < minContentIntervalMs)
        {
            // Retry when the interval is over; the latest content is rendered then.
            startTimer (static_cast<int> (minContentIntervalMs - elapsed) + 1);
            return;
        }
        lastRenderTimeMs = now;
    }
    else if (mixer.mixerMode == LaneMixer::Scan && mixer.scanPosition.load() == lastScanPosition)
    {
        // Scan mode reads neither weights nor modulation: nothing audible moved.
        lastVersion = v;
        lastParameterVersion = p;
        return;
    }

    renderLatest();
    startTimer (fallbackIntervalMs);
}

void EventDrivenRenderer::timerCallback()
{
    if (mixer.version.load() != lastVersion)
        handleAsyncUpdate();
}

void EventDrivenRenderer::renderNow()
{
    blendCache.invalidate();
    seriesCache.invalidate();
    renderLatest();
}

void EventDrivenRenderer::renderLatest()
{
    // Read before mixing: a change made meanwhile leaves the version ahead, so it renders again.
    const auto v = mixer.version.load();
    const auto p = mixer.parameterVersion.load();
    const double scan = mixer.scanPosition.load();

    if (mixer.mixerMode == LaneMixer::Series)
        seriesCache.render (mixer, mixBuffer.data());
    else
        blendCache.render (mixer, mixBuffer.data());
    publishMix (mixer, tables, mixBuffer.data());

    lastVersion = v;
    lastParameterVersion = p;
    lastScanPosition = scan;

    if (dispatcher != nullptr)
    {
        dispatcher->takeRenderedMix (mixBuffer.data(), v);
        dispatcher->triggerAsyncUpdate();
    }
}

} // namespace dsp_core
