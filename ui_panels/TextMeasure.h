#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_panels
{

// The width of `text` set as one line in `font`: its glyphs' bounding box without the whitespace
// at the ends, rounded up to a whole pixel.
int textInkWidth (const juce::Font& font, const juce::String& text);

// The width a captioned control needs: its caption (as drawn, upper case) or its widest value,
// whichever is wider, plus the padding on both sides.
int captionedControlWidth (const juce::String& caption, const juce::String& widestValue, const juce::Font& captionFont,
                           const juce::Font& valueFont, int paddingX);

} // namespace ui_panels
