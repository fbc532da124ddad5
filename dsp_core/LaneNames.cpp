/*
 * Works out the name each live lane shows. A typed name wins, then the lane's content name, then
 * one derived from its curve: the harmonic number or the preset's file name. Generated names that
 * clash get a count, and the reverse check strips that count to tell whether a stored name merely
 * describes a curve.
 */
#include "dsp_core/LaneNames.h"

#include <algorithm>
#include <set>
#include <vector>

namespace dsp_core::lane_names
{

namespace
{
// "H7" for harmonic 7; empty outside the harmonics a lane can play.
juce::String harmonicName (int harmonic)
{
    return harmonic >= 1 && harmonic <= LaneMixer::maxHarmonicNumber ? "H" + juce::String (harmonic) : juce::String();
}

// The name without the count " 2", " 3" ... that a name shared with an earlier lane gets.
juce::String withoutCount (const juce::String& name)
{
    const int space = name.lastIndexOfChar (' ');
    const auto count = name.substring (space + 1);
    // "Warm 12" gives "Warm", while "Warm 1" and " 2" stay whole: counts start at 2 and something
    // must precede the space.
    if (space > 0 && count.containsOnly ("0123456789") && count.getIntValue() >= 2)
        return name.substring (0, space);
    return name;
}

bool isHarmonicName (const juce::String& name)
{
    const auto number = name.substring (1);
    // Formatting the parsed number again and comparing rejects values out of range or too long for
    // an int.
    return name.startsWithChar ('H') && number.isNotEmpty() && number.containsOnly ("0123456789")
        && ! number.startsWithChar ('0') && harmonicName (number.getIntValue()) == name;
}
} // namespace

juce::String presetNameFromPath (const juce::String& path)
{
    const int lastSeparator = std::max (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    const int start = lastSeparator + 1;
    const int end = path.lastIndexOfChar ('.');
    // A dot inside a folder name lies before start, so "a.b/c" gives "c"; ".x" also stays whole.
    return end > start ? path.substring (start, end) : path.substring (start);
}

juce::String describeCurve (const LaneMixer::Lane& lane)
{
    switch (lane.contentType)
    {
        case LaneMixer::Harmonic: return harmonicName (lane.harmonicNumber);
        case LaneMixer::Preset: return presetNameFromPath (lane.presetSourcePath);
        default: return {};
    }
}

juce::String describe (const LaneMixer::Lane& lane)
{
    return lane.contentName.isNotEmpty() ? lane.contentName : describeCurve (lane);
}

juce::StringArray shown (const LaneMixer& mixer)
{
    juce::StringArray names;
    std::vector<bool> typed;
    const int count = std::clamp (mixer.numLanes, 0, LaneMixer::maxLanes);
    for (int i = 0; i < count; ++i)
    {
        const auto& lane = mixer.lanes[(size_t) i];
        typed.push_back (lane.customName.isNotEmpty());
        names.add (typed.back() ? lane.customName : describe (lane));
    }

    // Taken: every typed name, and each generated name once an earlier lane shows it.
    std::set<juce::String> taken;
    // Typed names go in first, so a generated name yields even to a later lane's typed one. Typed
    // duplicates are left alone.
    for (int i = 0; i < count; ++i)
        if (typed[(size_t) i])
            taken.insert (names[i]);

    for (int i = 0; i < count; ++i)
    {
        if (typed[(size_t) i] || names[i].isEmpty())
            continue;
        auto name = names[i];
        // With "H3 2" typed elsewhere, two H3 lanes become "H3" and "H3 3".
        for (int n = 2; taken.count (name) > 0; ++n)
            name = names[i] + " " + juce::String (n);
        taken.insert (name);
        names.set (i, name);
    }
    return names;
}

bool onlyDescribes (const LaneMixer::Lane& lane, const juce::String& storedName)
{
    if (storedName.isEmpty())
        return true;

    const auto name = withoutCount (storedName);
    const auto own = describeCurve (lane);
    // A harmonic name counts whatever the lane now holds.
    return (own.isNotEmpty() && name == own) || isHarmonicName (name);
}

} // namespace dsp_core::lane_names
