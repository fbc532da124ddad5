#pragma once

/**
    How often the editor's tick runs. Quick (every 16 ms) while anything its duties follow can
    move: a level on the meter, a modulator's output, the pointer over a window of the plug-in or a
    button held, a menu, popup or game open. Once nothing has for `idleAfterTicks` ticks it slows
    to `idleIntervalMs`, so an editor nobody plays or touches wakes the message thread 20 times a
    second instead of 60. Pointer activity makes it quick at once; the first level after silence
    waits at most one slow interval.
*/
class EditorTickPacer
{
public:
    static constexpr int activeIntervalMs = 16;
    static constexpr int idleIntervalMs = 50;
    static constexpr int idleAfterTicks = 30;

    /** After a tick: whether anything could still move. Returns the interval to run at next. */
    int afterTick (bool live) noexcept
    {
        if (live)
            quietTicks = 0;
        else if (quietTicks < idleAfterTicks)
            ++quietTicks;
        return intervalMs();
    }

    /** Pointer activity: quick from now on. */
    int wake() noexcept
    {
        quietTicks = 0;
        return intervalMs();
    }

    int intervalMs() const noexcept { return quietTicks >= idleAfterTicks ? idleIntervalMs : activeIntervalMs; }

private:
    int quietTicks = 0;
};
