#pragma once

#include "dsp_core/LaneMixer.h"
#include "dsp_core/MixerStamp.h"
#include "dsp_core/RealtimeAsyncUpdater.h"
#include "dsp_core/WorkPacer.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace dsp_core
{

// Keeps the editor's two display curves (the raw mix and the selected lane, 1024 points each,
// point k at x = 2k/1023 - 1) in step with the lane mixer and tells the editor through its
// callback. Runs on the message thread: updates when the mixer changes (with a renderer, each
// of its updates brings one along), a 200 ms poll as a fallback.
//
// Modulation moves the lane weights with every audio block (about 94 times a second at 512
// samples and 48 kHz), far more often than an eye follows a moving curve: a change in which only
// parameters moved and the modulation values among them is shown at most once per modulation
// frame (50 ms: a curve that modulation moves is drawn again 20 times a second at most, each
// drawing of it with its glow being the open editor's largest cost); the latest state is shown
// when the frame is over. Edits of the content, a new
// lane selection and parameter changes without modulation are shown at once.
//
// Where drawing the curves is slow (a large editor, a jagged mix, a busy machine), the frame
// lasts nine times the display's drawing of them (the shorter of the last two), at most a quarter
// second: what modulation moves then takes about a tenth of the message thread, shown less often
// rather than falling behind.
//
// Once a renderer hands its mixes over, a change that only modulation moved shows the renderer's
// latest mix, never one mixed here: the renderer paces such renders itself, and the display
// follows it no faster than it renders. A mix held back for the frame waits for the renderer's
// next one while the mixer has moved on (that render comes within the renderer's own interval);
// only the renderer's last mix waits for a timer set for the frame's end.
class VisualizerUpdateDispatcher : public RealtimeAsyncUpdater,
                                   private juce::Timer
{
public:
    static constexpr int displayPoints = 1024;
    static constexpr int pollIntervalMs = 200;
    static constexpr double modulationFrameMs = 50.0;
    static constexpr double drawCostFactor = 9.0;
    static constexpr double longestModulationFrameMs = 250.0;

    using Clock = WorkPacer::Clock; // milliseconds, monotonic

    explicit VisualizerUpdateDispatcher (LaneMixer& mixer);
    ~VisualizerUpdateDispatcher() override;

    // Where the mix curve goes (null: not rendered) and whom to tell after each refresh.
    void setTarget (double* mixCurve, std::function<void()> newCallback);
    void setSelectedLaneTarget (double* laneCurve, const int* selectedLaneIndex) noexcept;

    // Renders both curves unconditionally and calls the callback; the first call starts the poll.
    void refreshNow();

    // The mix the renderer has just made from the mixer's state `stamp`: a refresh for that state,
    // or for one that only modulation has moved since, takes it from here instead of mixing every
    // lane again.
    void takeRenderedMix (const double* mix, const MixerStamp& stamp) noexcept;
    // The renderer found that its last mix stands for the mixer's state `stamp` too.
    void takeUnchangedMix (const MixerStamp& stamp) noexcept;
    // After either of the two above: asks for an update only when it would show something or set
    // the retry for a frame held back. The renderer hands over more mixes than are shown (every
    // one while nobody shows the curves, and those modulation brings within a frame), and each
    // message posted for nothing woke the message thread once more.
    void mixHandedOver();
    void stop(); // cancels a pending update and the timer
    void setClock (Clock newClock); // an empty clock restores juce::Time::getMillisecondCounterHiRes

    // How long the display took to draw the curves it was last given (milliseconds; anything
    // not a non-negative number counts as nothing).
    void setDisplayDrawMs (double milliseconds) noexcept;
    // The modulation frame now: the display frame, or longer while drawing is slow.
    double modulationFrameLengthMs() const noexcept;

    // Whether the last refresh showed a modulation-only change (paced to the modulation frame).
    bool isShowingModulation() const noexcept { return showingModulation; }
    // Whether a frame held back waits for a timer of its own (not for the renderer's next mix).
    bool isRetryPending() const noexcept { return retryDueMs >= 0.0; }

    void handleAsyncUpdate() override;

    // Linear resampling of a 16384-sample table onto the 1024 display points.
    static void resampleToDisplay (const double* table, double* target) noexcept;

private:
    void timerCallback() override;
    int currentSelectedLane() const noexcept;
    bool isUpToDate() const noexcept;
    bool isModulationOnlyChange() const noexcept;
    bool showsRenderedMix (const MixerStamp& current) const noexcept;
    bool rendererHasMoreToHandOver() const noexcept;
    // Whether an update now would show the curves or set the retry for a frame held back.
    bool hasWorkFor (const MixerStamp& current, double now) const;
    void renderCurves (bool fromRenderedMix);
    void recordState (const MixerStamp& stamp) noexcept;

    LaneMixer& mixer;
    double* mixCurveTarget = nullptr;
    std::function<void()> callback;
    MixerStamp shown; // the mixer state the display curves show
    // Paces what modulation moves by the display's drawing cost (told, as the drawing happens in
    // the display's paint, not here); every refresh counts as a run.
    WorkPacer modulationPacer { { modulationFrameMs, drawCostFactor, longestModulationFrameMs } };
    double lastDisplayDrawMs = 0.0; // the latest measure
    double retryDueMs = -1.0;       // when the timer set for a held-back frame fires; -1: none
    bool showingModulation = false;
    double* selectedLaneCurveTarget = nullptr;
    const int* selectedLaneSource = nullptr;
    int lastSelectedLane = -1;

    std::vector<double> mixBuffer;
    std::vector<double> renderedMix;  // display points of the renderer's last mix
    MixerStamp renderedMixStamp;
    bool hasRenderedMix = false;

    JUCE_DECLARE_NON_COPYABLE (VisualizerUpdateDispatcher)
};

} // namespace dsp_core
