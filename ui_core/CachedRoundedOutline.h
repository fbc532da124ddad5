#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{

// The outline of a rounded rectangle exactly as `juce::Graphics::drawRoundedRectangle` strokes
// it, kept from one paint to the next. Stroking builds the outline's geometry again on every
// paint, which costs more than filling it; a control whose outline stays put (a fader in a row of
// a hundred, repainted each frame under modulation) only fills the kept one.
class CachedRoundedOutline
{
public:
    // Draws the outline with the graphics' current colour or brush; the same pixels as
    // drawRoundedRectangle with these arguments.
    void draw (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float thickness);

private:
    juce::Path outline;
    juce::Rectangle<float> strokedArea;
    float strokedCorner = -1.0f;
    float strokedThickness = -1.0f;
    float strokedScale = -1.0f;  // the stroke's flattening follows the device's pixel scale
};

} // namespace ui_core
