#pragma once

#include <juce_core/juce_core.h>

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

// Whether the round trip gives back, to the bit, every value a set on `range` can make, so the
// raw value is the set value itself. A stepped range is checked here at every legal value (all a
// set can make). A continuous range without skew is a plain scaling, whose round trip the tests
// check over every float in [0, 1] for each such range of the layout. A continuous skewed range
// (through powf, logf and expf) is taken to need the round trip. Each answer is kept, by the
// range's figures and what it makes of a few probes, for the life of the module.
bool rangeRoundTripKeepsSetValues (const juce::NormalisableRange<float>& range);

} // namespace plugin_core
