#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace ui_core::theme
{

// The ten font faces embedded in the program. Nothing is loaded from the system.
enum class Face : std::uint8_t
{
    interRegular,
    interMedium,
    interSemiBold,
    interBold,
    spaceMonoRegular,
    spaceMonoBold,
    nunitoRegular,
    nunitoMedium,
    nunitoSemiBold,
    nunitoBold,
};

inline constexpr int faceCount = 10;

// The typeface of one embedded face, created on its first request (once, even when two threads
// ask at the same time) and then shared until JUCE shuts down.
juce::Typeface::Ptr embeddedTypeface (Face face);

} // namespace ui_core::theme
