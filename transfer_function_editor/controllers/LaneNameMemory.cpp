/*
 * Stores lane names keyed by lane id, overwriting on each pass and never erasing, so the name of a
 * removed lane stays available.
 */
#include "transfer_function_editor/controllers/LaneNameMemory.h"

#include <algorithm>

namespace transfer_function_editor::Controllers
{

void LaneNameMemory::remember (const dsp_core::LaneMixer& mixer)
{
    // Bounds the loop to 0..maxLanes; a negative numLanes records nothing.
    const int live = std::clamp (mixer.numLanes, 0, dsp_core::LaneMixer::maxLanes);

    for (int i = 0; i < live; ++i)
    {
        const auto& lane = mixer.lanes[static_cast<size_t> (i)];
        names[lane.laneId] = lane.customName;
    }
}

juce::String LaneNameMemory::nameFor (int laneId) const
{
    const auto found = names.find (laneId);
    return found != names.end() ? found->second : juce::String();
}

} // namespace transfer_function_editor::Controllers
