/*
 * Chooses new lane amplitudes from the pair of modes and, for Scan to Blend, the scan position;
 * the old amplitudes supply only the lane count.
 */
#include "plugin/MixerModeConversion.h"

#include "dsp_core/LaneMixer.h"

#include <algorithm>
#include <cmath>

namespace plugin_core
{

std::optional<std::vector<double>> amplitudesAfterModeChange (int oldMode, int newMode,
                                                             const std::vector<double>& amplitudes,
                                                             double scanPosition)
{
    using Mixer = dsp_core::LaneMixer;
    const auto n = static_cast<int> (amplitudes.size());
    if (n == 0)
        return std::nullopt;

    if (oldMode == Mixer::Scan && newMode == Mixer::Blend)
    {
        std::vector<double> result (amplitudes.size(), 0.0);
        if (n == 1)
        {
            result[0] = 1.0;
            return result;
        }

        // A non-finite position counts as 0, as converting NaN to an int below would be undefined.
        const double s = std::isfinite (scanPosition) ? std::clamp (scanPosition, 0.0, 1.0) : 0.0;
        // The position spans the n - 1 gaps between lanes: 4 lanes at 0.5 give p = 1.5, so lanes 1
        // and 2 get 0.5 each.
        const double p = s * (n - 1);
        const int i = std::clamp (static_cast<int> (std::floor (p)), 0, n - 1);
        // At position 1 both indices are the last lane and f is 0, so it gets 1.0.
        const int j = std::min (i + 1, n - 1);
        const double f = p - i;
        result[(size_t) i] += 1.0 - f;
        result[(size_t) j] += f;
        return result;
    }

    if (newMode == Mixer::Series && oldMode != Mixer::Series)
        return std::vector<double> (amplitudes.size(), 0.5);

    return std::nullopt;
}

} // namespace plugin_core
