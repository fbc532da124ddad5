#include "transfer_function_editor/controllers/MorphRedrawPacer.h"

#include <algorithm>
#include <cmath>

namespace transfer_function_editor::Controllers
{

MorphRedrawPacer::MorphRedrawPacer (std::function<void()> redrawToRun, Clock clockToUse)
    : redraw (std::move (redrawToRun)), clock (std::move (clockToUse))
{
}

MorphRedrawPacer::~MorphRedrawPacer()
{
    stopTimer();
}

double MorphRedrawPacer::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void MorphRedrawPacer::request()
{
    if (waiting)
        return;

    const auto t = now();
    if (! hasRun || t >= nextAllowed)
    {
        run();
        return;
    }

    waiting = true;
    waitUntilAllowed (t);
}

void MorphRedrawPacer::waitUntilAllowed (double t)
{
    startTimer (std::max (1, static_cast<int> (std::ceil (nextAllowed - t))));
}

void MorphRedrawPacer::timerCallback()
{
    // A timer may fire early; it then waits for the rest.
    const auto t = now();
    if (t < nextAllowed)
    {
        waitUntilAllowed (t);
        return;
    }

    stopTimer();
    waiting = false;
    run();
}

void MorphRedrawPacer::run()
{
    const auto start = now();
    if (redraw)
        redraw();
    const auto end = now();

    hasRun = true;
    nextAllowed = end + std::max (frameMilliseconds, end - start);
}

} // namespace transfer_function_editor::Controllers
