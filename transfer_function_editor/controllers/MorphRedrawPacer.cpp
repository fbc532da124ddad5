/*
 * Both paths to a redraw end in run(), which hands the callback to the pacer: request() goes there
 * directly when the pace allows, otherwise it arms the timer and sets `waiting`, and
 * timerCallback() finishes the job.
 */
#include "transfer_function_editor/controllers/MorphRedrawPacer.h"

namespace transfer_function_editor::Controllers
{

MorphRedrawPacer::MorphRedrawPacer (std::function<void()> redrawToRun, Clock clockToUse)
    : redraw (std::move (redrawToRun)),
      pacer ({ frameMilliseconds, costFactor, longestWaitMilliseconds }, std::move (clockToUse))
{
}

MorphRedrawPacer::~MorphRedrawPacer()
{
    stopTimer();
}

void MorphRedrawPacer::request()
{
    if (waiting)
        return;

    const auto t = pacer.now();
    if (pacer.mayRunAt (t))
    {
        run();
        return;
    }

    waiting = true;
    startTimer (pacer.delayMsFrom (t));
}

void MorphRedrawPacer::timerCallback()
{
    // A timer may fire early; it then waits for the rest.
    const auto t = pacer.now();
    if (! pacer.mayRunAt (t))
    {
        startTimer (pacer.delayMsFrom (t));
        return;
    }

    stopTimer();
    // Cleared before the redraw, so a request made from within the callback is considered afresh
    // instead of being dropped.
    waiting = false;
    run();
}

void MorphRedrawPacer::run()
{
    pacer.run ([this] {
        if (redraw)
            redraw();
    });
}

} // namespace transfer_function_editor::Controllers
