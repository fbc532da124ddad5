#pragma once

#include "dsp_core/LaneMixer.h"

#include <juce_core/juce_core.h>

/**
    What a lane is called. A lane's `customName` holds only a name the user typed; a lane without
    one is named after what it plays, so its name follows its curve: the name the curve came with
    (`contentName`, as a plug-in preset names its lanes), "H<n>" for harmonic n, a preset's name for
    a curve loaded from a preset file, nothing for other curves (the lane mixer panel shows the
    lane's number then). A typed name is shown as typed; a generated name that another lane
    already shows is told apart by a count: "H19", "H19 2".
*/
namespace dsp_core::lane_names
{

/** The file name without folder and extension of a stored preset path. Paths come from other
    machines too, so both '/' and '\' separate folders; a full stop inside a folder name is not an
    extension. Pure text work: a foreign path is never handed to the file system. */
juce::String presetNameFromPath (const juce::String& path);

/** The name the lane's content gives it: the name the curve came with, else what the curve is;
    empty for content that names nothing. */
juce::String describe (const LaneMixer::Lane& lane);

/** What the curve itself is, whatever name it came with: "H<n>" or the preset file's name. */
juce::String describeCurve (const LaneMixer::Lane& lane);

/** Every live lane's name in lane order (empty where nothing names the lane). Typed names are
    never changed; a generated name gets the lowest count from 2 that no typed name and no earlier
    lane's name is. */
juce::StringArray shown (const LaneMixer& mixer);

/** Whether a stored name only described the lane's curve, so it names nothing of its own: the
    curve's own name, with or without the count that tells lanes apart, or an "H<n>" as older
    versions gave their default lanes whatever the lane plays now. */
bool onlyDescribes (const LaneMixer::Lane& lane, const juce::String& storedName);

} // namespace dsp_core::lane_names
