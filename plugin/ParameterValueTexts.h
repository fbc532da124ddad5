#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <optional>

// How the host shows parameter values and reads the values a user types there.
namespace plugin_core::value_text
{

// A unit a typed value may carry, and how many of the displayed unit one of it is worth
// ("s" is worth 1000 where milliseconds are shown).
struct Unit
{
    const char* suffix;
    double scale;
};

// `value` with `decimals` decimals; a value that rounds to zero shows no minus sign.
juce::String fixed (double value, int decimals);

// The number in a typed text, in the displayed unit: surrounding spaces, a leading "+", a
// typographic minus and one of `units` at the end (any case, with or without a space) are
// accepted. Nothing when the rest is not a finite number.
std::optional<double> readNumber (const juce::String& text, std::initializer_list<Unit> units = {});

// The index of the label that matches the typed text (trimmed, any case); nothing when none does.
std::optional<int> readChoice (const juce::String& text, const juce::StringArray& labels);

} // namespace plugin_core::value_text
