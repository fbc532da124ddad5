#pragma once

#include "dsp_core/LaneMixer.h"
#include "dsp_core/RealtimeAsyncUpdater.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace dsp_core
{

// Keeps the editor's two display curves (the raw mix and the selected lane, 1024 points each,
// point k at x = 2k/1023 - 1) in step with the lane mixer and tells the editor through its
// callback. Runs on the message thread: asynchronous updates when the mixer changes, a 200 ms
// poll as a fallback.
//
// Modulation moves the lane weights with every audio block (about 94 times a second at 512
// samples and 48 kHz), far more often than an eye follows a moving curve: a change in which only
// parameters moved and the modulation values among them is shown at most once per modulation
// frame (33.3 ms); the latest state is shown when the frame is over. Edits of the content, a new
// lane selection and parameter changes without modulation are shown at once.
class VisualizerUpdateDispatcher : public RealtimeAsyncUpdater,
                                   private juce::Timer
{
public:
    static constexpr int displayPoints = 1024;
    static constexpr int pollIntervalMs = 200;
    static constexpr double modulationFrameMs = 33.3;

    using Clock = std::function<double()>; // milliseconds, monotonic

    explicit VisualizerUpdateDispatcher (LaneMixer& mixer);
    ~VisualizerUpdateDispatcher() override;

    // Where the mix curve goes (null: not rendered) and whom to tell after each refresh.
    void setTarget (double* mixCurve, std::function<void()> newCallback);
    void setSelectedLaneTarget (double* laneCurve, const int* selectedLaneIndex) noexcept;

    // Renders both curves unconditionally and calls the callback.
    void refreshNow();

    // The mix the renderer has just made for the mixer's `version`: when the next refresh is for
    // the same version the display takes it from here instead of mixing every lane again.
    void takeRenderedMix (const double* mix, std::uint64_t version) noexcept;
    void stop(); // cancels a pending update and the timer
    void setClock (Clock newClock); // an empty clock restores juce::Time::getMillisecondCounterHiRes

    // Whether the last refresh showed a modulation-only change (paced to the modulation frame).
    bool isShowingModulation() const noexcept { return showingModulation; }

    void handleAsyncUpdate() override;

    // Linear resampling of a 16384-sample table onto the 1024 display points.
    static void resampleToDisplay (const double* table, double* target) noexcept;

private:
    void timerCallback() override;
    int currentSelectedLane() const noexcept;
    bool isUpToDate() const noexcept;
    bool isModulationOnlyChange() const noexcept;
    void renderCurves();
    void recordState() noexcept;

    LaneMixer& mixer;
    double* mixCurveTarget = nullptr;
    std::function<void()> callback;
    std::uint64_t lastVersion = 0;
    std::uint64_t lastParameterVersion = 0;
    std::array<double, 2> lastModulation { 0.0, 0.0 };
    double lastRefreshMs = 0.0;
    bool showingModulation = false;
    Clock clock;
    double* selectedLaneCurveTarget = nullptr;
    const int* selectedLaneSource = nullptr;
    int lastSelectedLane = -1;

    std::vector<double> mixBuffer;
    std::vector<double> renderedMix;  // display points of the renderer's last mix
    std::uint64_t renderedMixVersion = 0;
    bool hasRenderedMix = false;

    JUCE_DECLARE_NON_COPYABLE (VisualizerUpdateDispatcher)
};

} // namespace dsp_core
