#pragma once

#include "dsp_core/LaneMixer.h"

#include <cstdint>

namespace dsp_core
{

/** Empties every lane slot (no live lane is left), silently. A whole state read into a mixer
    emptied so comes out the same whatever the mixer held before: a slot the tree does not name
    shows the default curve, and samples that cannot be read give silence. */
void emptyLaneSlots (LaneMixer& mixer);

/** LaneMixer::fromValueTree followed by rerenderMorphDependentLanes (morph), with every equation
    and spline lane drawn once, for the Morph value, instead of twice. False as fromValueTree. */
bool readLaneMixerAtMorph (LaneMixer& mixer, const juce::ValueTree& tree, double morph);

/** The mixer's state tree as toValueTree writes it, for a mixer just read from `source`: a lane
    whose tree comes out byte for byte as `source` holds it (its last child of that index) is
    moved over from `source` instead of being written again, so the two trees do not take the
    memory twice. `source` loses the lanes taken. */
juce::ValueTree writeLaneMixerTreeTakingUnchangedLanes (const LaneMixer& mixer, juce::ValueTree& source);

/** Equation and spline lanes drawn from their text or anchors by reads and morph re-renders in
    this process so far: a load's share tells whether it drew each such lane once. */
std::uint64_t morphDependentLaneDraws() noexcept;

/** Moves into `destination` the lanes, lane count, next lane id, mixer mode, blend amount and scan
    position of a mixer that read a state aside (on another thread), which is left without lanes;
    then one content notification of `destination`. */
void adoptLaneMixerContent (LaneMixer& destination, LaneMixer& source);

} // namespace dsp_core
