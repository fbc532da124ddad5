#pragma once

#include "dsp_core/WorkPacer.h"

#include <cmath>
#include <utility>

/**
    How often the editor's tick runs. While anything its duties follow can move (a level on the
    meter, a modulator's output, the pointer moving over a window of the plug-in or a button held,
    a menu, popup or game open) it runs once per display frame (16 ms), or ten times what the last tick
    cost when that is longer, at most every `idleIntervalMs`: a slow machine gives the tick a tenth
    of the message thread rather than all of it. Once nothing has moved for `idleAfterTicks` ticks
    it slows to `idleIntervalMs`, so an editor nobody plays or touches wakes the message thread 20
    times a second instead of 60. Pointer activity makes it quick at once; the first level after
    silence waits at most one slow interval.

    Once the host gives it nothing to show either (it stops calling the plug-in, as many hosts do
    with an effect whose transport stopped, or plays silence with the modulators at rest) and sets
    no parameter, nothing the tick follows can move by itself: after `sleepAfterSilentTicks` slow
    ticks without a word from the host the tick sleeps (`asleep`: its timer stops) until the host
    (sound, a moving modulator, a parameter, a restore), the pointer or a key wakes it.
*/
class EditorTickPacer
{
public:
    static constexpr int activeIntervalMs = 16;
    static constexpr double costFactor = 10.0;
    static constexpr int idleIntervalMs = 50;
    static constexpr int idleAfterTicks = 30;
    static constexpr int sleepAfterSilentTicks = 10;
    static constexpr int asleep = 0;

    explicit EditorTickPacer (dsp_core::WorkPacer::Clock clock = {})
        : pacer ({ activeIntervalMs, costFactor, idleIntervalMs }, std::move (clock)) {}

    /** Runs one tick and measures it; `live` then tells whether anything could still move, and
        `hostActive` whether the host brought anything to show or set anything since the previous
        tick. Returns the interval to run at next, or `asleep`. */
    template <typename Tick, typename Live>
    int tick (Tick&& runTick, Live&& live, bool hostActive)
    {
        pacer.run (runTick);
        if (live())
            quietTicks = 0;
        else if (quietTicks < idleAfterTicks)
            ++quietTicks;
        if (hostActive || quietTicks < idleAfterTicks)
            silentTicks = 0;
        else if (silentTicks < sleepAfterSilentTicks)
            ++silentTicks;
        return silentTicks >= sleepAfterSilentTicks ? asleep : intervalMs();
    }

    /** The clock that times the ticks (milliseconds); an empty one restores the default. */
    void setClock (dsp_core::WorkPacer::Clock clock) { pacer.setClock (std::move (clock)); }

    /** Pointer activity, a key or the host after a sleep: quick from now on. */
    int wake() noexcept
    {
        quietTicks = 0;
        silentTicks = 0;
        return intervalMs();
    }

    int intervalMs() const noexcept
    {
        return quietTicks >= idleAfterTicks ? idleIntervalMs : static_cast<int> (std::ceil (pacer.intervalMs()));
    }

private:
    dsp_core::WorkPacer pacer;
    int quietTicks = 0;
    int silentTicks = 0; // slow ticks in a row without a word from the host
};
