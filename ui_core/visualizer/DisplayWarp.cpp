/*
 * Stretches positions around 0.5 logarithmically, mirrored on both sides, and maps them back; 0,
 * 0.5 and 1 stay fixed.
 */
#include "ui_core/visualizer/DisplayWarp.h"

#include <cmath>

namespace ui_core
{
namespace
{
constexpr double warpBase = 16.0;
} // namespace

double applyDisplayWarp (double u, bool enabled) noexcept
{
    if (! enabled)
        return u;
    const double d = u - 0.5;
    const double sign = d >= 0.0 ? 1.0 : -1.0;
    // For u = 0.75 the log of 8.5 to base 16 is about 0.772, giving 0.886.
    return 0.5 + sign * 0.5 * std::log (1.0 + (warpBase - 1.0) * 2.0 * std::abs (d)) / std::log (warpBase);
}

double invertDisplayWarp (double u, bool enabled) noexcept
{
    if (! enabled)
        return u;
    const double d = u - 0.5;
    const double sign = d >= 0.0 ? 1.0 : -1.0;
    // Exact inverse: 0.886 gives (8.5 - 1) / 15 = 0.5, hence 0.75 again.
    return 0.5 + sign * 0.5 * (std::pow (warpBase, 2.0 * std::abs (d)) - 1.0) / (warpBase - 1.0);
}

} // namespace ui_core
