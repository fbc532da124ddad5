#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>

namespace plugin_core
{

// The tree's raw value for a float parameter holding `value`: convertFrom0to1 (getValue()) spelled
// out on the parameter's range, step for step.
inline float rangeRoundTrip (const juce::NormalisableRange<float>& range, float value) noexcept
{
    const float normalised = range.convertTo0to1 (range.snapToLegalValue (value));
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}

// What a float parameter's set makes of a normalised value: the value it stores and announces.
inline float rangeSetValue (const juce::NormalisableRange<float>& range, float normalisedValue) noexcept
{
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalisedValue)));
}

// A set on a range without skew or conversions of its own, from figures taken once: the range's
// own arithmetic (scale, snap to the interval, clamp), step for step, without its checks for
// functions and skew, which the host's wrapper would pay at every grid point.
struct UnskewedRange
{
    float start = 0.0f;
    float end = 0.0f;
    float interval = 0.0f;

    // What the set makes of a normalised value, to the bit as rangeSetValue does.
    float setValue (float normalisedValue) const noexcept
    {
        const float proportion = juce::jlimit (0.0f, 1.0f, normalisedValue);
        float value = start + (end - start) * proportion;
        if (interval > 0.0f)
            value = start + interval * std::floor ((value - start) / interval + 0.5f);
        return (value <= start || end <= start) ? start : (value >= end ? end : value);
    }

    // The figures of `range` when it has neither skew nor conversions of its own. The conversions
    // cannot be asked for, so a range whose sets differ from the figures' anywhere along a fine
    // sweep (on its even steps, between them, and beyond its ends) is taken to have some, and
    // gets none. Checked afresh for each range.
    static std::optional<UnskewedRange> of (const juce::NormalisableRange<float>& range);
};

// Whether the round trip gives back, to the bit, every value a set on `range` can make, so the
// raw value is the set value itself. A stepped range is checked here at every legal value (all a
// set can make). A continuous range without skew is a plain scaling, whose round trip the tests
// check over every float in [0, 1] for each such range of the layout. A continuous skewed range
// (through powf, logf and expf) is taken to need the round trip. Each answer is kept, by the
// range's figures and what it makes of a few probes, for the life of the module.
bool rangeRoundTripKeepsSetValues (const juce::NormalisableRange<float>& range);

} // namespace plugin_core
