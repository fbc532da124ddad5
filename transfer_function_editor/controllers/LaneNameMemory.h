#pragma once

#include "dsp_core/LaneMixer.h"

#include <juce_core/juce_core.h>

#include <unordered_map>

namespace transfer_function_editor::Controllers
{

// Custom lane names are not part of editing snapshots (a rename is not an undo step), yet a
// restore moves lanes between the mixer's slots, so a name left in its slot would end up on a
// neighbouring lane. The memory keeps the latest name seen for every lane id; restoring gives
// each lane the name of its own id, also to a lane that comes back after being removed.
class LaneNameMemory
{
public:
    // Notes the current name of every live lane.
    void remember (const dsp_core::LaneMixer& mixer);

    // The latest name seen for the id; empty for an id never seen.
    juce::String nameFor (int laneId) const;

private:
    std::unordered_map<int, juce::String> names;
};

} // namespace transfer_function_editor::Controllers
