#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{

/** A colour with a style record's float alpha: 0 or less gives 0, 1 or more gives 255, otherwise
    alpha x 255 rounded. Out-of-range values are clamped rather than asserted. */
inline juce::Colour withStyleAlpha (juce::Colour colour, float alpha)
{
    return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

} // namespace ui_core
