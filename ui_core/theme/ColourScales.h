#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <cstdint>

namespace ui_core::theme
{

// The three colour scales of the theme, computed from the current settings on every call.
// Primary and secondary have eleven steps (0-10), neutral ten (0-9): a neutral is a near-grey tinted
// with the primary hue and scaled by the primary saturation. A step past the last gives the last.
juce::Colour primaryShade (std::size_t step);
juce::Colour secondaryShade (std::size_t step);
juce::Colour neutralShade (std::size_t step);

enum class Scale : std::uint8_t
{
    primary,
    secondary,
    neutral
};

// One step of one scale, as the token tables name their colours (P6, S7, N0...).
struct ScaleStep
{
    Scale scale;
    std::uint8_t step;
};

juce::Colour shade (ScaleStep step);

// The first step of the primary and secondary scales that draws text and values: from it up, a
// step keeps a contrast of at least minimumTextContrast against the panels' background (N2, and so
// against the darker N0 and N1), brightened and then desaturated only as far as needed.
constexpr std::size_t firstTextStep = 6;
constexpr float minimumTextContrast = 4.5f;
// The first neutral step that draws text (N5, the grey of captions and labels): from it up, a
// neutral step keeps the same contrast against the panels' background.
constexpr std::size_t firstNeutralTextStep = 5;

// The WCAG contrast ratio of two opaque colours (1 to 21).
float contrastRatio (juce::Colour a, juce::Colour b);

constexpr ScaleStep P (std::uint8_t step) { return { Scale::primary, step }; }
constexpr ScaleStep S (std::uint8_t step) { return { Scale::secondary, step }; }
constexpr ScaleStep N (std::uint8_t step) { return { Scale::neutral, step }; }

} // namespace ui_core::theme
