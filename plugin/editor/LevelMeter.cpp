#include "plugin/editor/LevelMeter.h"

#include "ui_core/visualizer/LevelBand.h"

#include <algorithm>

namespace editor_meter
{

void LevelMeter::tick (double peak) noexcept
{
    if (peak >= meterPeak)
    {
        meterPeak = peak;
        meterHoldTicks = holdTicks;
    }

    if (meterHoldTicks > 0)
    {
        --meterHoldTicks;
        meterLevel = meterPeak;
    }
    else
    {
        meterLevel += (0.0 - meterLevel) * decayPerTick;
        // Once the band is too faint to be drawn the level is 0, so the decay ends and the
        // visualizer stops being fed changes nobody can see.
        if (meterLevel <= ui_core::LevelBand::invisibleAtOrBelow)
            meterLevel = 0.0;
        meterPeak = meterLevel;
    }
}

double LevelMeter::shownLevel() const noexcept
{
    if (! (meterLevel > ui_core::LevelBand::invisibleAtOrBelow))
        return 0.0;
    return std::clamp (meterLevel, 0.0, maximumShown);
}

} // namespace editor_meter
