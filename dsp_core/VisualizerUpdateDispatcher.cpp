#include "dsp_core/VisualizerUpdateDispatcher.h"

#include "dsp_core/TimerPolling.h"

#include <algorithm>
#include <cmath>

namespace dsp_core
{

VisualizerUpdateDispatcher::VisualizerUpdateDispatcher (LaneMixer& mixerToShow)
    : mixer (mixerToShow),
      mixBuffer (static_cast<size_t> (LaneMixer::tableSize), 0.0),
      renderedMix (static_cast<size_t> (displayPoints), 0.0)
{
    // The poll starts with the first refresh (refreshNow), on the thread that makes it: a
    // plug-in may be made on a host thread while its message thread already runs timers.
}

void VisualizerUpdateDispatcher::setClock (Clock newClock)
{
    modulationPacer.setClock (std::move (newClock));
}

VisualizerUpdateDispatcher::~VisualizerUpdateDispatcher()
{
    stopDeliveries(); // before the members the callback uses go
    stop();
}

void VisualizerUpdateDispatcher::setTarget (double* mixCurve, std::function<void()> newCallback)
{
    mixCurveTarget = mixCurve;
    callback = std::move (newCallback);
}

void VisualizerUpdateDispatcher::setSelectedLaneTarget (double* laneCurve, const int* selectedLaneIndex) noexcept
{
    selectedLaneCurveTarget = laneCurve;
    selectedLaneSource = selectedLaneIndex;
}

void VisualizerUpdateDispatcher::setDisplayDrawMs (double milliseconds) noexcept
{
    // The shorter of the last two: one slow drawing (a new layout, the machine busy for a moment)
    // does not hold the moving curve back; drawing that stays slow does.
    const double drawn = milliseconds >= 0.0 && std::isfinite (milliseconds) ? milliseconds : 0.0;
    modulationPacer.noteCost (std::min (drawn, lastDisplayDrawMs));
    lastDisplayDrawMs = drawn;
}

double VisualizerUpdateDispatcher::modulationFrameLengthMs() const noexcept
{
    return modulationPacer.intervalMs();
}

void VisualizerUpdateDispatcher::stop()
{
    cancelPendingUpdate();
    stopTimer();
    retryDueMs = -1.0;
}

int VisualizerUpdateDispatcher::currentSelectedLane() const noexcept
{
    return selectedLaneSource != nullptr ? *selectedLaneSource : -1;
}

bool VisualizerUpdateDispatcher::isUpToDate() const noexcept
{
    return mixer.version.load() == shown.version && currentSelectedLane() == lastSelectedLane;
}

bool VisualizerUpdateDispatcher::isModulationOnlyChange() const noexcept
{
    // Parameters alone moved (the content counter stayed), the selection stayed and a modulation
    // value is among what moved.
    return mixer.version.load() != shown.version && mixer.contentVersion.load() == shown.contentVersion
           && currentSelectedLane() == lastSelectedLane
           && (mixer.modulationValues[0].load() != shown.modulation[0] || mixer.modulationValues[1].load() != shown.modulation[1]);
}

bool VisualizerUpdateDispatcher::rendererHasMoreToHandOver() const noexcept
{
    return hasRenderedMix && mixer.version.load() != renderedMixStamp.version;
}

bool VisualizerUpdateDispatcher::showsRenderedMix (const MixerStamp& current) const noexcept
{
    return hasRenderedMix
           && (current.version == renderedMixStamp.version || current.onlyModulationChangedSince (renderedMixStamp));
}

void VisualizerUpdateDispatcher::takeRenderedMix (const double* mix, const MixerStamp& stamp) noexcept
{
    resampleToDisplay (mix, renderedMix.data());
    renderedMixStamp = stamp;
    hasRenderedMix = true;
}

void VisualizerUpdateDispatcher::takeUnchangedMix (const MixerStamp& stamp) noexcept
{
    if (hasRenderedMix)
        renderedMixStamp = stamp;
}

void VisualizerUpdateDispatcher::mixHandedOver()
{
    // Off the message thread the request is a flag the shared poll collects: nothing is posted.
    if (! juce::MessageManager::existsAndIsCurrentThread() || hasWorkFor (MixerStamp::read (mixer), modulationPacer.now()))
        triggerAsyncUpdate();
}

bool VisualizerUpdateDispatcher::hasWorkFor (const MixerStamp& current, double now) const
{
    // Nobody shows the curves (no editor): they are rendered when one asks (refreshNow).
    if (! callback || isUpToDate())
        return false;
    if (! isModulationOnlyChange())
        return true;

    // What modulation moves is shown as the renderer mixed it. Until it hands over a mix newer
    // than the one shown, there is nothing new to show: its next render triggers this again.
    if (hasRenderedMix && ! (showsRenderedMix (current) && renderedMixStamp.version > shown.version))
        return false;
    if (modulationPacer.mayRunAt (now))
        return true;

    // Shown when the frame is over, with whatever the mixer holds then. While the mixer has moved
    // past the renderer's latest mix, the renderer's next render brings this back (it renders
    // what modulation moves at least once a display frame). Else the retry set for the frame's
    // end shows it; work remains only while that retry is not set yet.
    if (rendererHasMoreToHandOver())
        return false;
    return ! (retryDueMs == modulationPacer.nextRunMs() && isTimerRunning());
}

void VisualizerUpdateDispatcher::handleAsyncUpdate()
{
    const auto current = MixerStamp::read (mixer);
    const double now = modulationPacer.now();
    if (! hasWorkFor (current, now))
        return;

    const bool modulationOnly = isModulationOnlyChange();
    const bool fromRenderedMix = showsRenderedMix (current);
    if (modulationOnly && ! modulationPacer.mayRunAt (now))
    {
        // Held back for the frame (see hasWorkFor): a retry of its own only for the renderer's
        // last mix, whose setting would otherwise wake JUCE's timer thread and whose firing
        // would take a round of it and of the message thread each frame.
        retryWhenAllowed (*this, modulationPacer, now, retryDueMs);
        return;
    }

    // Record what is drawn before drawing: a change made meanwhile triggers another refresh.
    showingModulation = modulationOnly;
    modulationPacer.noteStart (now);
    recordState (fromRenderedMix ? renderedMixStamp : current);
    renderCurves (fromRenderedMix);
    pollEvery (*this, pollIntervalMs);
    retryDueMs = -1.0;
}

void VisualizerUpdateDispatcher::timerCallback()
{
    // A retry that fires a little early (the timer counts whole milliseconds) is set again.
    retryDueMs = -1.0;
    if (! isUpToDate())
        handleAsyncUpdate();
}

void VisualizerUpdateDispatcher::refreshNow()
{
    showingModulation = false;
    modulationPacer.noteStart (modulationPacer.now());
    const auto current = MixerStamp::read (mixer);
    recordState (current);
    renderCurves (hasRenderedMix && renderedMixStamp.version == current.version);
    pollEvery (*this, pollIntervalMs);
}

void VisualizerUpdateDispatcher::recordState (const MixerStamp& stamp) noexcept
{
    shown = stamp;
    lastSelectedLane = currentSelectedLane();
}

void VisualizerUpdateDispatcher::renderCurves (bool fromRenderedMix)
{
    if (mixCurveTarget != nullptr)
    {
        if (fromRenderedMix)
        {
            std::copy (renderedMix.begin(), renderedMix.end(), mixCurveTarget);
        }
        else
        {
            mixer.renderByMode (mixBuffer.data());
            resampleToDisplay (mixBuffer.data(), mixCurveTarget);
        }
    }

    if (selectedLaneCurveTarget != nullptr && selectedLaneSource != nullptr)
    {
        const int lane = *selectedLaneSource;
        if (mixer.isValidLaneIndex (lane))
        {
            const auto& table = mixer.lanes[static_cast<size_t> (lane)].table;
            if (table.size() == static_cast<size_t> (LaneMixer::tableSize))
                resampleToDisplay (table.data(), selectedLaneCurveTarget);
        }
    }

    if (callback)
        callback();
}

void VisualizerUpdateDispatcher::resampleToDisplay (const double* table, double* target) noexcept
{
    constexpr int last = LaneMixer::tableSize - 1;

    for (int k = 0; k < displayPoints; ++k)
    {
        const double pos = static_cast<double> (k) / static_cast<double> (displayPoints - 1) * static_cast<double> (last);
        const int i = static_cast<int> (pos);
        const double t = pos - static_cast<double> (i);
        const double a = table[i];
        const double b = table[std::min (i + 1, last)];
        target[k] = (1.0 - t) * a + t * b;
    }
}

} // namespace dsp_core
