#pragma once

#include <optional>
#include <vector>

namespace plugin_core
{

/**
    The lane amplitudes that keep the sound close when the mixer mode changes, or nothing when
    the change keeps them as they are.

    Scan to Blend gives each lane the weight the scan gave it at the current position (the two
    neighbouring lanes share it); any mode to Series starts every lane at 0.5.
*/
std::optional<std::vector<double>> amplitudesAfterModeChange (int oldMode, int newMode,
                                                             const std::vector<double>& amplitudes,
                                                             double scanPosition);

} // namespace plugin_core
