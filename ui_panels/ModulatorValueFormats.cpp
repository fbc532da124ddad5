/*
 * Turns raw control values into short texts with a unit, choosing unit or precision from the value
 * before it is rounded.
 */
#include "ui_panels/ModulatorValueFormats.h"

#include <cmath>

namespace ui_panels::formats
{

namespace
{
// std::round rounds halves away from zero, as the read-outs want.
juce::String whole (double value)
{
    return juce::String ((juce::int64) std::round (value));
}
} // namespace

juce::String time (double milliseconds)
{
    if (milliseconds < 1000.0)
        return whole (milliseconds) + " ms";
    return juce::String (milliseconds / 1000.0, 1) + " s";
}

juce::String highPass (double hertz)
{
    return hertz < 1.0 ? juce::String ("Off") : whole (hertz) + " Hz";
}

juce::String rate (double hertz)
{
    const auto decimals = hertz < 0.1 ? 3 : hertz < 10.0 ? 2 : 1;
    return juce::String (hertz, decimals) + " Hz";
}

juce::String phase (double degrees)
{
    // The sign is decided on the rounded integer, so 0.4 and -0.4 both give a plain zero, while
    // 0.5 rounds to 1 and gets its "+".
    const auto n = (juce::int64) std::round (degrees);
    return (n >= 1 ? "+" : "") + juce::String (n) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
}

} // namespace ui_panels::formats
