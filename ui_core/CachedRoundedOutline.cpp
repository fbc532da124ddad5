/*
 * Strokes a rounded rectangle into a kept path, rebuilds it only when the geometry or the pixel
 * scale differs from the last call, and fills it on every call.
 */
#include "ui_core/CachedRoundedOutline.h"

namespace ui_core
{

void CachedRoundedOutline::draw (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float thickness)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The remembered sizes start at -1, which no ordinary argument equals, so the first call
    // strokes.
    if (area != strokedArea || cornerSize != strokedCorner || thickness != strokedThickness || scale != strokedScale)
    {
        juce::Path rounded;
        rounded.addRoundedRectangle (area, cornerSize);
        outline.clear();
        juce::PathStrokeType (thickness).createStrokedPath (outline, rounded, {}, scale);
        strokedArea = area;
        strokedCorner = cornerSize;
        strokedThickness = thickness;
        strokedScale = scale;
    }
    g.fillPath (outline);
}

} // namespace ui_core
