#include "ui_core/WidgetPainting.h"

#include <cmath>

namespace ui_core::painting
{

juce::Colour multiplyAlpha (juce::Colour colour, float factor) noexcept
{
    const auto alpha = juce::jlimit (0, 255, juce::roundToInt ((float) colour.getAlpha() * factor));
    return colour.withAlpha ((juce::uint8) alpha);
}

float enabledFactor (const juce::Component& component) noexcept
{
    // Component::isEnabled already folds in every parent's state.
    return component.isEnabled() ? 1.0f : 0.4f;
}

juce::Rectangle<float> glyphBounds (const juce::Font& font, const juce::String& text)
{
    if (text.isEmpty())
        return {};
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, false);
}

void fillRoundedPanel (juce::Graphics& g, juce::Rectangle<int> bounds, float cornerRadius)
{
    // The corners' sizes as juce::Path::addRoundedRectangle limits them, each axis by itself.
    const float x = (float) bounds.getX(), y = (float) bounds.getY();
    const float x2 = (float) bounds.getRight(), y2 = (float) bounds.getBottom();
    const float csx = juce::jmin (cornerRadius, (float) bounds.getWidth() * 0.5f);
    const float csy = juce::jmin (cornerRadius, (float) bounds.getHeight() * 0.5f);
    const int cornerRows = (int) std::ceil (juce::jmax (csy, 0.0f));
    if (csx <= 0.0f || csy <= 0.0f || 2 * cornerRows >= bounds.getHeight())
    {
        g.fillRoundedRectangle (bounds.toFloat(), cornerRadius);
        return;
    }

    // Between the corners' rows the outline runs down pixel edges: every pixel there is covered
    // whole, as a rectangle covers it.
    g.fillRect (bounds.reduced (0, cornerRows));

    // The corners' rows take the outline's own curves and sides, ended by a straight edge on the
    // rows' border. Each curve and side is made as juce::Path::addRoundedRectangle makes it, in the
    // same direction, so its edges, and the pixels, are the whole outline's.
    const float cs45x = csx * 0.45f, cs45y = csy * 0.45f;
    const float topEnd = y + (float) cornerRows, bottomStart = y2 - (float) cornerRows;
    if (g.clipRegionIntersects (bounds.withHeight (cornerRows)))
    {
        juce::Path top;
        top.startNewSubPath (x, y + csy);
        top.cubicTo (x, y + cs45y, x + cs45x, y, x + csx, y);
        top.lineTo (x2 - csx, y);
        top.cubicTo (x2 - cs45x, y, x2, y + cs45y, x2, y + csy);
        top.lineTo (x2, topEnd);
        top.lineTo (x, topEnd);
        top.closeSubPath();
        g.fillPath (top);
    }
    if (g.clipRegionIntersects (bounds.withTop (bounds.getBottom() - cornerRows)))
    {
        juce::Path bottom;
        bottom.startNewSubPath (x, bottomStart);
        bottom.lineTo (x2, bottomStart);
        bottom.lineTo (x2, y2 - csy);
        bottom.cubicTo (x2, y2 - cs45y, x2 - cs45x, y2, x2 - csx, y2);
        bottom.lineTo (x + csx, y2);
        bottom.cubicTo (x + cs45x, y2, x, y2 - cs45y, x, y2 - csy);
        bottom.closeSubPath();
        g.fillPath (bottom);
    }
}

} // namespace ui_core::painting
