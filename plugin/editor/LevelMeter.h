#pragma once

namespace editor_meter
{

/**
    The input level the visualizer shows as a band: a peak is held for a few ticks, then the shown
    level falls by a fixed share each tick. A held peak decays with the shown level, so any peak
    above the decayed value starts a new hold. A level too low for the band to be drawn is 0: the
    decay ends there instead of creeping on for a minute. Pure arithmetic, no allocation: the
    editor runs it on every 16 ms tick.
*/
class LevelMeter
{
public:
    static constexpr int holdTicks = 6;
    static constexpr double decayPerTick = 0.1536;
    static constexpr double maximumShown = 1.5;

    /** One tick with the peak read since the previous one. A peak that is not a number compares
        lower than the held peak and is ignored. */
    void tick (double peak) noexcept;

    /** What the visualizer is given: the level clamped to 0 .. maximumShown, 0 while too low to
        draw a band. */
    double shownLevel() const noexcept;

    double level() const noexcept { return meterLevel; }
    double heldPeak() const noexcept { return meterPeak; }
    int remainingHoldTicks() const noexcept { return meterHoldTicks; }

private:
    double meterPeak = 0.0;
    double meterLevel = 0.0;
    int meterHoldTicks = 0;
};

} // namespace editor_meter
