#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace ui_core
{

// One line of text laid out when its text, font or area changes, and only drawn while painting.
// Laying out again with the same inputs does nothing.
class CachedTextLine
{
public:
    // As juce::Graphics::drawText: one line, justified in the area, cut with an ellipsis when too long.
    void layOut (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area,
                 juce::Justification justification);

    // As juce::Graphics::drawFittedText with one line: squeezed down to `minimumHorizontalScale`,
    // then cut with an ellipsis.
    void layOutFitted (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                       juce::Justification justification, float minimumHorizontalScale);

    // Draws in the graphics context's current colour; nothing when the line lies outside the
    // clip (a repaint of a meter beside it lays out no glyph).
    void draw (juce::Graphics& g) const;

    // The characters actually shown (with the ellipsis when the text was cut).
    juce::String shownText() const;
    juce::Rectangle<float> inkBounds() const;

private:
    struct Inputs
    {
        juce::String text;
        juce::Font font;
        juce::Rectangle<float> area;
        int justification = 0;
        float minimumScale = -1.0f; // below 0: drawText rule
        bool operator== (const Inputs&) const = default;
    };

    bool sameAsLast (const Inputs& inputs);

    Inputs last;
    bool laidOut = false;
    // Where the glyphs can put ink: their boxes grown by the font's height (overhangs, accents).
    mutable std::optional<juce::Rectangle<float>> reach;
    juce::GlyphArrangement glyphs;
};

} // namespace ui_core
