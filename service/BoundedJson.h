#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Service
{

/**
    Reads JSON text from outside the process (service replies, files) into a juce::var.

    juce::JSON parses recursively and leniently (single-quoted strings, bare words), so a crafted
    text nested a million levels deep overflows the stack of whichever thread reads it. This
    reader uses an iterative parser of strict JSON and stops as soon as arrays and objects nest
    deeper than the limit, so no input can make it recurse or build a tree deeper than that.
*/
struct BoundedJson
{
    static constexpr int defaultMaxDepth = 64;

    /** The value; none for text that is not strict JSON (one value, UTF-8, nothing after it),
        that nests arrays and objects deeper than maxDepth (a top-level array is depth 1), or
        that uses more than 1024 distinct object keys (each one stays in JUCE's string pool). */
    static std::optional<juce::var> parse (const juce::String& text, int maxDepth = defaultMaxDepth);
};

} // namespace Service
