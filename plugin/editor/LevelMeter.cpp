#include "plugin/editor/LevelMeter.h"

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
        meterPeak = meterLevel;
    }
}

double LevelMeter::shownLevel() const noexcept
{
    return std::clamp (meterLevel, 0.0, maximumShown);
}

} // namespace editor_meter
