#pragma once

#include "dsp_core/WorkPacer.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace transfer_function_editor::Controllers
{

/**
    Runs a redraw when asked, at most once per display frame, and never for more than about half
    of the message thread's time: a request that comes sooner than a frame, or than twice the last
    redraw's duration, after that redraw began waits on a timer (at most a quarter second), and
    every request meanwhile joins it. The redraw reads the latest value it is to draw itself, so the
    last request always lands. Message thread only.
*/
class MorphRedrawPacer : private juce::Timer
{
public:
    static constexpr double frameMilliseconds = 1000.0 / 60.0;
    static constexpr double costFactor = 2.0;
    static constexpr double longestWaitMilliseconds = 250.0;

    /** Milliseconds on any steady clock; the default is the high-resolution millisecond counter. */
    using Clock = dsp_core::WorkPacer::Clock;

    explicit MorphRedrawPacer (std::function<void()> redrawToRun, Clock clockToUse = {});
    ~MorphRedrawPacer() override;

    MorphRedrawPacer (const MorphRedrawPacer&) = delete;
    MorphRedrawPacer& operator= (const MorphRedrawPacer&) = delete;

    /** Redraws now when the pace allows it, else once when it does. */
    void request();
    bool isWaiting() const noexcept { return waiting; }

private:
    void timerCallback() override;
    void run();

    std::function<void()> redraw;
    dsp_core::WorkPacer pacer;
    bool waiting = false;
};

} // namespace transfer_function_editor::Controllers
