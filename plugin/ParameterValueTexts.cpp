/*
 * Formats numbers for display and parses typed ones; a failed parse returns an empty optional,
 * which leaves the fallback to the caller.
 */
#include "plugin/ParameterValueTexts.h"

#include <cmath>

namespace plugin_core::value_text
{

juce::String fixed (double value, int decimals)
{
    const double scale = std::pow (10.0, decimals);
    // Rounded before formatting so a vanishing negative can be caught: -0.004 at 2 decimals
    // becomes -0.0, which is swapped for 0.0 below and shows as "0.00".
    const double rounded = std::round (value * scale) / scale;
    if (decimals <= 0)
        return juce::String (static_cast<juce::int64> (rounded)); // juce::String (x, 0) shows every digit
    return juce::String (rounded == 0.0 ? 0.0 : rounded, decimals);
}

std::optional<double> readNumber (const juce::String& text, std::initializer_list<Unit> units)
{
    auto t = text.trim().replace (juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")), "-");

    double scale = 1.0;
    // The longest matching suffix wins: "ms" before "s".
    int matched = 0;
    for (const auto& unit : units)
    {
        const juce::String suffix (juce::CharPointer_UTF8 (unit.suffix));
        if (suffix.length() > matched && t.endsWithIgnoreCase (suffix))
        {
            matched = suffix.length();
            scale = unit.scale;
        }
    }
    t = t.dropLastCharacters (matched).trimEnd();

    if (t.startsWithChar ('+'))
        t = t.substring (1);
    // getDoubleValue() reads a leading number and ignores the rest, so "12abc" would pass as 12
    // without this check. The digit test turns away a lone "-" or "e".
    if (t.isEmpty() || ! t.containsOnly ("-0123456789.eE") || ! t.containsAnyOf ("0123456789"))
        return std::nullopt;

    const double value = t.getDoubleValue() * scale;
    // Catches a number too large for a double, such as "1e999".
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

std::optional<int> readChoice (const juce::String& text, const juce::StringArray& labels)
{
    const int index = labels.indexOf (text.trim(), true);
    if (index < 0)
        return std::nullopt;
    return index;
}

} // namespace plugin_core::value_text
