#pragma once

#include "dsp_core/BlendMixCache.h"
#include "dsp_core/LaneMixer.h"
#include "dsp_core/MixerStamp.h"
#include "dsp_core/RealtimeAsyncUpdater.h"
#include "dsp_core/SeriesMixCache.h"
#include "dsp_core/TransferTableSet.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace dsp_core
{

class VisualizerUpdateDispatcher;

// Mixes `mix` (16384 samples) into the table set's pending slot with the mixer's extrapolation
// mode and soft clip, and publishes it. The one writer path of the triple buffer; message thread.
void publishMix (const LaneMixer& mixer, TransferTableSet& tables, const double* mix);

// Re-mixes the lanes on the message thread whenever the mixer's counters move and publishes the
// result to the audio thread.
//
// Content changes (curves, lane count, modes) render at most once per 16.7 ms; parameter-only
// changes (weights, positions), which drags and automation produce continuously, render at once.
// In Scan mode only a moved scan position matters, so other parameter changes are just recorded.
//
// The modulation values change with every audio block (about 94 times a second), more often than
// a display frame and, for a heavy mix, more often than the message thread can afford: a change
// that only modulation caused waits a display frame (16.7 ms) after the last render began and a
// gap of nine times the last render's duration after it ended, so rendering takes at most a tenth
// of the message thread (a light mix follows at 60 renders a second, a heavy one at about 30).
// Any other change renders by its own rule and takes the latest modulation with it.
//
// A 200 ms timer polls as a fallback and doubles as the retry after the rate limits, so the
// latest state is always rendered in the end.
class EventDrivenRenderer : public RealtimeAsyncUpdater,
                            private juce::Timer
{
public:
    using Clock = std::function<double()>; // milliseconds, monotonic

    static constexpr double minContentIntervalMs = 16.7;
    static constexpr double minModulationIntervalMs = 16.7;
    static constexpr double modulationGapPerRenderMs = 9.0; // gap after a render per ms it took
    static constexpr int fallbackIntervalMs = 200;

    EventDrivenRenderer (LaneMixer& mixer, TransferTableSet& tables);
    ~EventDrivenRenderer() override;

    // Mixes by the mixer's mode, publishes, records the counters read before mixing and triggers
    // the dispatcher. Mixes every lane afresh, so content written without notification is heard.
    // Message thread.
    void renderNow();

    void setDispatcher (VisualizerUpdateDispatcher* newDispatcher) noexcept { dispatcher = newDispatcher; }
    void setClock (Clock newClock); // an empty clock restores juce::Time::getMillisecondCounterHiRes
    void stop();                    // cancels a pending update and the timer

    std::uint64_t getLastVersion() const noexcept { return last.version; }
    std::uint64_t getLastParameterVersion() const noexcept { return last.parameterVersion; }
    double getLastScanPosition() const noexcept { return lastScanPosition; }
    double getLastRenderTimeMs() const noexcept { return lastRenderTimeMs; } // of the last content render
    int getPollIntervalMs() const noexcept { return getTimerInterval(); }
    int getRenderCount() const noexcept { return renderCount; }

    // When a render that only modulation asks for may run next, by the clock.
    double nextModulationRenderMs() const noexcept;

    void handleAsyncUpdate() override;

private:
    void timerCallback() override;
    // renderNow's work; Blend mixes reuse the lane sums while only the weights' steering moved,
    // Series mixes what the leading lanes no modulation drives made. `startMs` is the clock's
    // reading when the render began.
    void renderLatest (double startMs);
    void record (const MixerStamp& stamp, double scanPosition) noexcept;

    LaneMixer& mixer;
    TransferTableSet& tables;
    VisualizerUpdateDispatcher* dispatcher = nullptr;

    MixerStamp last; // the mixer state the last published mix stands for
    double lastScanPosition = 0.0;
    double lastRenderTimeMs = 0.0;
    double lastRenderStartMs = 0.0; // of any render
    double lastRenderDurationMs = 0.0;
    double modulationRetryDueMs = -1.0; // when the timer set for waiting modulation fires; -1: none
    int renderCount = 0;

    Clock clock;
    std::vector<double> mixBuffer;
    BlendMixCache blendCache;
    SeriesMixCache seriesCache;

    JUCE_DECLARE_NON_COPYABLE (EventDrivenRenderer)
};

} // namespace dsp_core
