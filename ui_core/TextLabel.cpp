/*
 * Shows one line of text over an optional background. Changes of text, style or size rebuild the
 * glyphs, and painting only draws them.
 */
#include "ui_core/TextLabel.h"

#include <cmath>

namespace ui_core
{

TextLabel::TextLabel (juce::String initialText) : text (std::move (initialText))
{
    // Clicks pass through to whatever lies behind the label.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

TextLabel::~TextLabel() = default;

void TextLabel::setStyle (const TextLabelStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    updateLayout();
    repaint();
}

void TextLabel::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    text = newText;
    updateLayout();
    repaint();
}

// Depends on the style alone, not on the text or current size. A font 16.3 high with marginY 2
// needs 20.3, so with a minimum of 20 the result is 21.
int TextLabel::getPreferredHeight() const
{
    const float needed = style.font.getHeight() + 2.0f * (float) style.marginY;
    return (int) std::ceil (juce::jmax ((float) style.minimumHeight, needed));
}

void TextLabel::resized()
{
    updateLayout();
}

void TextLabel::updateLayout()
{
    textArea = { (float) style.marginX, (float) style.marginY,
                 (float) juce::jmax (getWidth() - 2 * style.marginX, 0),
                 (float) juce::jmax (getHeight() - 2 * style.marginY, 0) };

    // The same layout as drawFittedText: one line, no horizontal squashing.
    glyphs.clear();
    const auto area = textArea.toNearestInt();
    const auto shown = style.upperCase ? text.toUpperCase() : text;
    // The glyphs were cleared above, so an empty text or area draws nothing instead of the
    // previous line.
    if (shown.isNotEmpty() && ! area.isEmpty())
        glyphs.addFittedText (style.font, shown, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                              (float) area.getHeight(), juce::Justification (style.justification), 1, 1.0f);
}

void TextLabel::paint (juce::Graphics& g)
{
    if (! style.backgroundColour.isTransparent())
        g.fillAll (style.backgroundColour);

    // The colour is chosen at paint time, so enabling or disabling the label needs no new layout.
    g.setColour (isEnabled() ? style.textColour : style.disabledTextColour);
    glyphs.draw (g);
}

} // namespace ui_core
