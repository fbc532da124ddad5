#pragma once

#include "dsp_core/WorkPacer.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <utility>

namespace ui_core
{

/**
    Keeps what a view repaints on its own poll inside the display's frames. A view that follows
    something both on a poll of its own and on the frames in which the display shows a new picture
    (the moving curve) is updated by the frame while frames come, so that its repaints land in the
    frame's paint: each paint of the window is a whole cycle of the windowing system, and a repaint
    made between frames costs one more. After a frame the poll holds off for that frame's length
    and one interval of its own, so it never runs just before the next frame; once frames stop
    coming it takes over again. The clock (milliseconds) can be replaced, so tests drive time.
*/
class FrameHold
{
public:
    explicit FrameHold (dsp_core::WorkPacer::Clock clockToUse = {}) { setClock (std::move (clockToUse)); }

    /** An empty clock restores juce::Time::getMillisecondCounterHiRes. A hold of the old clock ends. */
    void setClock (dsp_core::WorkPacer::Clock clockToUse)
    {
        clock = clockToUse ? std::move (clockToUse) : [] { return juce::Time::getMillisecondCounterHiRes(); };
        heldUntilMs = std::numeric_limits<double>::lowest();
    }

    /** A frame updated the view now; the next one is due within `frameLengthMs`. */
    void noteFrame (double frameLengthMs, double pollIntervalMs) { heldUntilMs = clock() + frameLengthMs + pollIntervalMs; }

    /** Whether the poll may update the view: no frame did within the hold. */
    bool pollMayRun() const { return ! (clock() < heldUntilMs); }

private:
    dsp_core::WorkPacer::Clock clock;
    double heldUntilMs = std::numeric_limits<double>::lowest();
};

} // namespace ui_core
