/*
 * Draws a rounded button whose label is laid out ahead of painting. A change of text, style or
 * size rebuilds the text area and the label, and painting then just picks colours for the current
 * state and draws the stored line.
 */
#include "ui_core/TextButton.h"

namespace ui_core
{

TextButton::TextButton (const juce::String& componentName) : juce::Button (componentName)
{
    setWantsKeyboardFocus (true);
}

TextButton::~TextButton() = default;

void TextButton::setText (const juce::String& newText)
{
    if (newText == text)
        return;
    // Kept as given; upper-casing happens at layout, so switching the style back restores the
    // original case.
    text = newText;
    layOutLabel();
    repaint();
}

void TextButton::setStyle (const TextButtonStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    layOutLabel();
    repaint();
}

void TextButton::resized()
{
    layOutLabel();
}

void TextButton::layOutLabel()
{
    // Margins wider than the button give an empty area, not a negative one: width 15 with marginX
    // 10 gives 0.
    textArea = { (float) style.marginX, (float) style.marginY, (float) std::max (getWidth() - 2 * style.marginX, 0),
                 (float) std::max (getHeight() - 2 * style.marginY, 0) };
    label.layOutFitted (style.upperCase ? text.toUpperCase() : text, style.font, textArea.toNearestInt(),
                        juce::Justification (style.justification), 1.0f);
}

int TextButton::getIdealWidth() const
{
    // The same measure the fitted layout compares with its area.
    const auto textWidth = (int) std::ceil (style.font.getStringWidthFloat ((style.upperCase ? text.toUpperCase() : text).trim()));
    // A text 40.2 wide with marginX 10 gives 41 + 20 + 1 = 62.
    return std::max (style.minimumWidth, textWidth + 2 * style.marginX + 1);
}

void TextButton::focusGained (FocusChangeType)
{
    repaint();
}

void TextButton::focusLost (FocusChangeType)
{
    repaint();
}

void TextButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto enabled = isEnabled();
    const auto on = getToggleState();

    // For the background, on outranks down and hover, and a disabled button keeps the plain one.
    // The style's alphas replace the alpha of the colours.
    auto background = style.backgroundColour.withAlpha (style.backgroundAlpha);
    if (enabled && on)
        background = style.backgroundOnColour.withAlpha (isDown ? style.onDownAlpha : isHighlighted ? style.onHoverAlpha : style.onAlpha);
    else if (enabled && isDown)
        background = style.backgroundDownColour.withAlpha (style.downAlpha);
    else if (enabled && isHighlighted)
        background = style.backgroundHoverColour.withAlpha (style.hoverAlpha);
    g.setColour (background);
    g.fillRoundedRectangle (bounds, style.cornerRadius);

    // Catches a paint before any layout; if the margins leave no room, this runs at each paint.
    if (textArea.isEmpty())
        layOutLabel();

    // Here down outranks on, unlike the background, and hover has no effect while on.
    auto textColour = style.textColour;
    if (! enabled)
        textColour = style.textDisabledColour;
    else if (isDown)
        textColour = style.textDownColour;
    else if (on)
        textColour = style.textOnColour.isTransparent() ? style.textColour : style.textOnColour;
    else if (isHighlighted)
        textColour = style.textHoverColour;
    g.setColour (textColour);
    label.draw (g);

    // The enabled state plays no part, so a disabled button that is on keeps its on border.
    g.setColour (isDown ? style.borderDownColour : on ? style.borderOnColour : isHighlighted ? style.borderHoverColour : style.borderColour);
    // The half-pixel inset puts the one-pixel stroke on whole pixels inside the bounds.
    g.drawRoundedRectangle ({ 0.5f, 0.5f, std::max (bounds.getWidth() - 1.0f, 0.0f), std::max (bounds.getHeight() - 1.0f, 0.0f) },
                            style.cornerRadius, 1.0f);
}

} // namespace ui_core
