#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace Service
{

/** Lets juce::String key the standard unordered containers. */
struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept { return static_cast<size_t> (s.hash()); }
};

} // namespace Service
