#pragma once

#include "dsp_core/BlendMixCache.h"
#include "dsp_core/LaneMixer.h"
#include "dsp_core/MixerStamp.h"
#include "dsp_core/RealtimeAsyncUpdater.h"
#include "dsp_core/SeriesMixCache.h"
#include "dsp_core/TransferTableSet.h"
#include "dsp_core/WakeThread.h"
#include "dsp_core/WorkPacer.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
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
// that only modulation caused waits a display frame (16.7 ms) after the last render began, or ten
// times the last render's duration when that is longer (at most a quarter second), so rendering
// takes at most a tenth of the message thread (a light mix follows at 60 renders a second, a
// heavy one at about 30). Any other change renders by its own rule and takes the latest
// modulation with it.
//
// A request from another thread (the audio thread's per-block setters) wakes a thread of the
// renderer's own that posts the render to the message thread at once, however long nothing
// happened before; the wake neither locks nor allocates, and the sleeping thread costs nothing.
// A 200 ms timer polls as a fallback and doubles as the retry after the rate limits, so the
// latest state is always rendered in the end.
//
// Offline (the host renders faster or slower than real time and need not run its message loop
// meanwhile), the processing thread renders before each block that needs one, from lanes of its
// own (see MorphLaneDrawing), and the message thread publishes nothing: the table a block plays
// then depends only on the automation, so two offline renders of it are identical. One flag says
// whether processing is offline; whoever clears it (a real-time block, or the processor when the
// host ends offline processing, prepares or resets) has the message thread render the latest
// state at once, so an edit made after an offline render is heard from the next block on.
class EventDrivenRenderer : public RealtimeAsyncUpdater,
                            private juce::Timer
{
public:
    using Clock = WorkPacer::Clock; // milliseconds, monotonic

    static constexpr double minContentIntervalMs = 16.7;
    static constexpr double minModulationIntervalMs = 16.7;
    static constexpr double modulationCostFactor = 10.0; // a tenth of the message thread
    static constexpr double longestModulationIntervalMs = 250.0;
    static constexpr int fallbackIntervalMs = 200;

    EventDrivenRenderer (LaneMixer& mixer, TransferTableSet& tables);
    ~EventDrivenRenderer() override;

    // Asks for a render from any thread. On the message thread it posts as triggerAsyncUpdate
    // does; elsewhere it wakes the renderer's thread, which posts at once, unless the request
    // windows below hold it. Realtime-safe.
    void requestRender() noexcept;

    // The audio thread moves mix values at every control grid point while automation or
    // modulation moves them (Morph, its depths), and each move asks for a render: a render, a
    // system call to wake this renderer's thread and a crossfade restarted on the audio thread
    // from a frozen mix, per grid step. Once the audio thread opens request windows (one per
    // stretch of its own samples), a window lets the first request from a thread other than the
    // message thread through and holds the later ones; the next window delivers a held request.
    // A value that moves at every grid point is so rendered once per window, at the window's
    // start with the value then in force, and a lone step after a still spell at once. A request
    // held when no further window opens (the host stopped processing) is rendered by the fallback
    // poll. Realtime-safe.
    void openRequestWindow() noexcept;

    // Mixes by the mixer's mode, publishes, records the counters read before mixing and triggers
    // the dispatcher. Mixes every lane afresh, so content written without notification is heard.
    // Message thread (or the thread making the plug-in, before it is shown); the first call starts
    // the fallback poll.
    void renderNow();

    // Publishes a mix made elsewhere (16384 samples) through the one writer path. Any thread.
    void publish (const double* mix);

    // ---- offline processing (the audio thread) ------------------------------------------------

    // Whether the host processes offline now. Any thread, realtime-safe; clearing it asks for a
    // render of the latest state (see above).
    void setOffline (bool offline) noexcept;
    bool isOffline() const noexcept { return offlineProcessing.load (std::memory_order_acquire); }

    // Mixes every lane of `lanes` (the processing thread's own copy, which stands for the mixer
    // at `version`) afresh on the calling thread and publishes, unless the table last published
    // here stands for that version, the lanes were not drawn afresh and nobody published since,
    // or the mix is the one it published last and nobody published since. Returns whether it
    // published. Waits for a render of the message thread that is publishing,
    // so only for offline processing, where nothing waits on the audio thread in real time.
    bool renderForOfflineBlock (const LaneMixer& lanes, std::uint64_t version, bool lanesRedrawn);

    void setDispatcher (VisualizerUpdateDispatcher* newDispatcher) noexcept { dispatcher = newDispatcher; }
    void setClock (Clock newClock); // an empty clock restores juce::Time::getMillisecondCounterHiRes
    void stop();                    // cancels a pending update, the timer and the wake-up thread

    std::uint64_t getLastVersion() const noexcept { return last.version; }
    std::uint64_t getLastParameterVersion() const noexcept { return last.parameterVersion; }
    double getLastScanPosition() const noexcept { return lastScanPosition; }
    double getLastRenderTimeMs() const noexcept { return contentPacer.lastStartMs(); } // of the last content render
    int getPollIntervalMs() const noexcept { return getTimerInterval(); }
    int getRenderCount() const noexcept { return renderCount; }

    // When a render that only modulation asks for may run next, by the clock.
    double nextModulationRenderMs() const noexcept { return modulationPacer.nextRunMs(); }

    void handleAsyncUpdate() override;

private:
    void timerCallback() override;
    // What an update does before the display follows: renders when a change is due, or sets the
    // retry for one held back.
    void renderIfDue();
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
    double modulationRetryDueMs = -1.0; // when the timer set for waiting modulation fires; -1: none
    int renderCount = 0;

    WorkPacer contentPacer { { minContentIntervalMs, 0.0, minContentIntervalMs } };
    WorkPacer modulationPacer { { minModulationIntervalMs, modulationCostFactor, longestModulationIntervalMs } };
    std::vector<double> mixBuffer;
    BlendMixCache blendCache;
    SeriesMixCache seriesCache;

    // The one writer path of the table set: held while publishing, by whichever thread renders.
    std::mutex writerLock;
    std::uint64_t publishCount = 0; // under writerLock
    std::atomic<bool> offlineProcessing { false };
    std::atomic<bool> renderAfterOffline { false }; // offline processing ended: render the latest
    std::vector<double> offlineMix;          // the processing thread's last published, offline only
    std::vector<double> offlineScratch;      // its next, compared with it
    int offlineExtrapolation = 0;            // the stamps of the last published
    bool offlineSoftClip = false;
    std::uint64_t offlineVersion = 0;        // the mixer's version its last table stands for
    std::uint64_t offlinePublishCount = 0;   // publishCount just after it
    bool offlineRendered = false;

    // Wakes the renderer's thread unless a render's message is already on its way.
    void wakeUnlessPending() noexcept;
    enum RequestGate : int { ungated, open, spent, held };
    std::atomic<int> requestGate { ungated };

    WakeThread waker;

    JUCE_DECLARE_NON_COPYABLE (EventDrivenRenderer)
};

} // namespace dsp_core
