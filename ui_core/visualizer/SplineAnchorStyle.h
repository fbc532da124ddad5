#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{

// Look of one spline anchor handle. A plain record: the theme's builder fills it, and the handles
// compare it field by field so an equal record repaints nothing.
struct SplineAnchorStyle
{
    juce::Colour fillColour { 0xFFD3D3D3 };
    juce::Colour outlineColour { 0xFF555555 };
    float radius = 4.0f;
    float outlineThickness = 1.5f;     // 0 or less: no outline
    float hitRadius = 8.0f;            // also sizes the handle: 2 + trunc (2 * hitRadius)
    juce::Colour haloColour { 0xFF0000FF };
    float haloAlpha = 1.0f;            // hovered or pressed, not selected
    float haloAlphaSelected = 1.0f;
    float haloRadius = 6.0f;
    juce::Colour gestureColour { 0x00000000 };  // unused while its alpha is 0

    bool operator== (const SplineAnchorStyle&) const = default;
};

} // namespace ui_core
