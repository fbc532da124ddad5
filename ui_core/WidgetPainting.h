#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Small drawing rules shared by the custom-painted widgets.
namespace ui_core::painting
{

// The colour with its alpha byte multiplied by `factor`, rounded and limited to 255. Used to dim
// the texts of a disabled control (factor 0.4) without touching their hue.
juce::Colour multiplyAlpha (juce::Colour colour, float factor) noexcept;

// Opacity of a control's texts: 1 when it and all its parents are enabled, else 0.4.
float enabledFactor (const juce::Component& component) noexcept;

// The bounding box of the glyphs of `text` laid out on one line without a width limit, trailing
// and leading whitespace not counted. Allocates: call when a text or font changes, not per frame.
juce::Rectangle<float> glyphBounds (const juce::Font& font, const juce::String& text);

// Fills `bounds` (whole pixels) rounded by `cornerRadius` with the pixels of
// Graphics::fillRoundedRectangle, but as a path only in the rows of the corners, the rows between
// them as a rectangle. A large panel repainted in many small pieces (the areas a moving curve and
// its glow change) then fills plain rows instead of laying the whole outline's edges against the
// clip. (Where the clip ends inside the panel, JUCE's path fill leaves the last column a 256th
// short of full; the rectangle fills it whole.)
void fillRoundedPanel (juce::Graphics& g, juce::Rectangle<int> bounds, float cornerRadius);

inline float glyphWidth (const juce::Font& font, const juce::String& text) { return glyphBounds (font, text).getWidth(); }

} // namespace ui_core::painting
