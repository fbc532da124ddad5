#pragma once

#include <juce_graphics/juce_graphics.h>

// Small painting rules shared by the custom-painted controls.
namespace ui_core
{

/** A colour with a style record's float alpha: 0 or less gives 0, 1 or more gives 255, otherwise
    alpha x 255 rounded. Out-of-range values are clamped rather than asserted. */
inline juce::Colour withStyleAlpha (juce::Colour colour, float alpha)
{
    return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

/** The stroke of arcs and rims: curved joints, rounded caps. */
inline juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

} // namespace ui_core
