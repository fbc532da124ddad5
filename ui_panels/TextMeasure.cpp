/*
 * Measures text so that controls can be made wide enough for what they draw.
 */
#include "ui_panels/TextMeasure.h"

#include <cmath>

namespace ui_panels
{

int textInkWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, false).getWidth());
}

int captionedControlWidth (const juce::String& caption, const juce::String& widestValue, const juce::Font& captionFont,
                           const juce::Font& valueFont, int paddingX)
{
    // Padding is added after the maximum: widths of 41 and 30 with a padding of 6 give 53.
    return juce::jmax (textInkWidth (captionFont, caption.toUpperCase()), textInkWidth (valueFont, widestValue))
           + 2 * paddingX;
}

} // namespace ui_panels
