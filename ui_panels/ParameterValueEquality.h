#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace plugin_core
{

/** Whether two parameter values are close enough to count as unchanged: equal within the smallest
    normal float, or within float epsilon relative to the larger magnitude. Used wherever an edit
    decides whether it changed anything (undo steps, user-change hooks).

    Kept here rather than using juce::approximatelyEqual, which in this JUCE version scales the
    relative tolerance by max(a, b) instead of the larger magnitude, so it compares negative values
    exactly and treats a difference equal to the absolute tolerance as a change. */
inline bool parameterValuesEqual (float a, float b) noexcept
{
    if (a == b) // also equal infinities
        return true;
    if (! std::isfinite (a) || ! std::isfinite (b))
        return false;
    const auto difference = std::abs (a - b);
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

} // namespace plugin_core
