#include "dsp_core/WorkPacer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace dsp_core
{

WorkPacer::WorkPacer (Rule pacingRule, Clock clockToUse)
    : rule (pacingRule)
{
    setClock (std::move (clockToUse));
}

void WorkPacer::setClock (Clock newClock)
{
    clock = newClock ? std::move (newClock) : Clock { [] { return juce::Time::getMillisecondCounterHiRes(); } };
}

void WorkPacer::noteRun (double startMs, double costMs) noexcept
{
    noteStart (startMs);
    noteCost (costMs);
}

void WorkPacer::noteStart (double startMs) noexcept
{
    lastStart = startMs;
    started = true;
}

void WorkPacer::noteCost (double costMs) noexcept
{
    lastCost = costMs >= 0.0 && std::isfinite (costMs) ? costMs : 0.0;
}

double WorkPacer::intervalMs() const noexcept
{
    return std::clamp (rule.costFactor * lastCost, rule.frameMs, std::max (rule.frameMs, rule.ceilingMs));
}

bool WorkPacer::mayRunAt (double t) const noexcept
{
    // A clock that went backwards counts as "long enough ago" rather than stalling the job.
    return ! started || t < lastStart || t >= nextRunMs();
}

int WorkPacer::delayMsFrom (double t) const noexcept
{
    // Timers count whole milliseconds; one that fires a little early finds the gap not over and
    // is set again for the rest.
    return std::max (1, static_cast<int> (nextRunMs() - t) + 1);
}

} // namespace dsp_core
