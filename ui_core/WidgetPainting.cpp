#include "ui_core/WidgetPainting.h"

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

} // namespace ui_core::painting
