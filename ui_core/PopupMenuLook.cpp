/*
 * Turns a popup menu style into the panel and the row buttons of an overlay menu. paintPanel draws
 * the background, and makeRowStyle translates the popup's colours, font and paddings into a text
 * button's style. Both rely on rows lying menuInset inside the panel, which the row's radius and
 * left margin allow for.
 */
#include "ui_core/PopupMenuLook.h"

namespace ui_core::popup_look
{

float rowCornerRadius (const PopupMenuStyle& style)
{
    // A panel radius of 10 gives rows 6; radii up to 4 give square rows.
    return juce::jmax (0.0f, style.cornerRadius - (float) menuInset);
}

int tickColumnWidth (const PopupMenuStyle& style)
{
    return juce::roundToInt (style.font.getHeight() * 0.8f) + 6;
}

void paintPanel (juce::Graphics& g, juce::Rectangle<float> bounds, const PopupMenuStyle& style)
{
    g.setColour (style.backgroundColour);
    g.fillRoundedRectangle (bounds, style.cornerRadius);

    // Half a pixel in, the one-pixel stroke fills whole pixels inside the bounds.
    const juce::Rectangle<float> outline (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                                          juce::jmax (0.0f, bounds.getHeight() - 1.0f));
    g.setColour (style.borderColour);
    g.drawRoundedRectangle (outline, style.cornerRadius, 1.0f);
}

TextButtonStyle makeRowStyle (const PopupMenuStyle& popup)
{
    TextButtonStyle style;
    style.font = popup.font;
    style.justification = juce::Justification::centredLeft;
    style.upperCase = false;
    style.textColour = popup.textColour;
    style.textHoverColour = popup.highlightedTextColour;
    style.textDownColour = popup.pressedTextColour;
    style.textDisabledColour = popup.disabledTextColour;
    style.backgroundColour = juce::Colours::transparentBlack;
    style.backgroundOnColour = juce::Colours::transparentBlack;
    // The text button draws these at the style's alphas, so the highlight is opaque whatever
    // alpha the popup colours carry, as the popup menus draw it.
    style.backgroundHoverColour = popup.highlightedBackgroundColour;
    style.backgroundDownColour = popup.pressedBackgroundColour;
    // A resting row paints no background, so the panel shows through.
    style.backgroundAlpha = 0.0f;
    style.hoverAlpha = 1.0f;
    style.downAlpha = 1.0f;
    style.borderColour = juce::Colours::transparentBlack;
    style.borderHoverColour = juce::Colours::transparentBlack;
    style.borderDownColour = juce::Colours::transparentBlack;
    style.borderOnColour = juce::Colours::transparentBlack;
    style.cornerRadius = rowCornerRadius (popup);
    // The row already starts menuInset inside the panel: a padding of 12 leaves a margin of 8, and
    // the text still begins 12 from the panel's edge.
    style.marginX = popup.itemPaddingX - menuInset;
    style.marginY = popup.itemPaddingY;
    return style;
}

} // namespace ui_core::popup_look
