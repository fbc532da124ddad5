/*
 * Draws popup menus from one stored style, with measures shared through `popup_look`. Window
 * preparation and background drawing depend on each other: a window left opaque gets its corners
 * filled, a see-through one does not. Item drawing carves the row from both sides, and the ideal
 * size reserves room for the same parts, so a change to one usually needs the other.
 */
#include "ui_core/ComboBoxPopupLookAndFeel.h"

#include "ui_core/PopupMenuLook.h"

namespace ui_core
{

void ComboBoxPopupLookAndFeel::setStyle (const PopupMenuStyle& newStyle)
{
    if (newStyle == style)
        return;

    style = newStyle;
    // The drawing code here reads `style` directly; the colour ids serve code that looks the
    // colours up by id, and must be set again whenever the style changes.
    setColour (juce::PopupMenu::backgroundColourId, style.backgroundColour);
    setColour (juce::PopupMenu::textColourId, style.textColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, style.highlightedBackgroundColour);
    setColour (juce::PopupMenu::highlightedTextColourId, style.highlightedTextColour);
}

juce::Font ComboBoxPopupLookAndFeel::getPopupMenuFont()
{
    return style.font;
}

int ComboBoxPopupLookAndFeel::getPopupMenuBorderSize()
{
    // The same inset that item rows keep at their sides, so the gap to the outline matches all
    // round.
    return popup_look::menuInset;
}

void ComboBoxPopupLookAndFeel::preparePopupMenuWindow (juce::Component& window)
{
    // A menu inside a parent component can always be see-through; a desktop window only where the
    // platform supports it.
    if (! window.isOnDesktop() || juce::Desktop::canUseSemiTransparentWindows())
        window.setOpaque (false);
}

void ComboBoxPopupLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    popup_look::paintPanel (g, juce::Rectangle<int> (width, height).toFloat(), style);
}

void ComboBoxPopupLookAndFeel::drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                                                   const juce::PopupMenu::Options& options)
{
    // An opaque desktop window has nothing behind it to show in the corners.
    if (options.getParentComponent() == nullptr && ! juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll (style.backgroundColour);
    // Goes on after the fill, which would otherwise cover the panel.
    drawPopupMenuBackground (g, width, height);
}

void ComboBoxPopupLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                                  bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                                  const juce::String& text, const juce::String& shortcutKeyText,
                                                  const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        g.setColour (style.borderColour);
        // The inset is capped at half the width so a narrow menu cannot give a negative one: 20
        // pixels wide with a padding of 12 insets by 10 and draws nothing.
        g.fillRect (area.reduced (juce::jmin (style.itemPaddingX, area.getWidth() / 2), 0).withHeight (1).withY (area.getCentreY()));
        return;
    }

    // An item spans the menu's whole width; its row keeps the inset from the outline on both
    // sides, as it does above the first and below the last item.
    const auto row = area.reduced (juce::jmin (popup_look::menuInset, area.getWidth() / 2), 0);
    // A caller's colour only holds for an active item that is not highlighted. An inactive item
    // takes the disabled colour and gets no highlight, even under the mouse.
    auto textColour = textColourToUse != nullptr ? *textColourToUse : style.textColour;
    if (! isActive)
        textColour = style.disabledTextColour;
    else if (isHighlighted)
    {
        // Opaque, as the overlay menus draw their highlight, and rounded inside the menu's outline.
        g.setColour (style.highlightedBackgroundColour.withAlpha (1.0f));
        g.fillRoundedRectangle (row.toFloat(), popup_look::rowCornerRadius (style));
        textColour = style.highlightedTextColour;
    }

    // The padding counts from the menu's edge.
    auto content = area.reduced (juce::jmin (style.itemPaddingX, area.getWidth() / 2), 0);
    // Taken from every item, ticked or not, so that all the texts start at the same x.
    auto tickArea = content.removeFromLeft (popup_look::tickColumnWidth (style)).toFloat();
    g.setColour (textColour);

    // An icon takes the place of the tick, so a ticked item with an icon shows only the icon. Both
    // leave 6 pixels before the text.
    if (icon != nullptr)
        icon->drawWithin (g, tickArea.withTrimmedRight (6.0f), juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    else if (isTicked)
    {
        const auto side = juce::jmin (tickArea.getWidth() - 6.0f, style.font.getHeight() * 0.7f);
        const auto box = juce::Rectangle<float> (side, side).withCentre ({ tickArea.getX() + side * 0.5f, tickArea.getCentreY() });
        auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (box, true));
    }

    // The right side is used up in order: arrow, a gap of 4, shortcut, a gap of 8. The text gets
    // what is left, so it must be drawn last.
    if (hasSubMenu)
    {
        // Sized by the font: an ascent of 10 gives an arrow 6 high, with its tip 3.6 to the right
        // of its open end.
        const auto arrowH = 0.6f * style.font.getAscent();
        const auto x = (float) content.removeFromRight ((int) std::ceil (arrowH)).getX();
        const auto halfH = (float) content.getCentreY();
        juce::Path path;
        path.startNewSubPath (x, halfH - arrowH * 0.5f);
        path.lineTo (x + arrowH * 0.6f, halfH);
        path.lineTo (x, halfH + arrowH * 0.5f);
        g.strokePath (path, juce::PathStrokeType (2.0f));
        content.removeFromRight (4);
    }

    g.setFont (style.font);
    if (shortcutKeyText.isNotEmpty())
    {
        const auto shortcutWidth = (int) std::ceil (style.font.getStringWidthFloat (shortcutKeyText));
        g.drawText (shortcutKeyText, content.removeFromRight (shortcutWidth), juce::Justification::centredRight, false);
        content.removeFromRight (8);
    }
    // The final `true` cuts a text that is too long with an ellipsis; the shortcut is drawn
    // without one, as its column was measured to fit.
    g.drawText (text, content, juce::Justification::centredLeft, true);
}

// The padding is counted without the menu inset, and not below zero, so a padding smaller than the
// inset cannot narrow the item. Were the inset 4, a padding of 12 would add 2 * 8 = 16. Text width
// and ascent are rounded up so that fractions do not cause an ellipsis.
void ComboBoxPopupLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                          int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = popup_look::separatorHeight;
        return;
    }

    // A standard height can only make rows taller; one below `rowHeight` has no effect.
    idealHeight = juce::jmax (popup_look::rowHeight, standardMenuItemHeight);
    // Padding on both sides, the tick column and room for a submenu arrow.
    idealWidth = 2 * juce::jmax (0, style.itemPaddingX - popup_look::menuInset) + popup_look::tickColumnWidth (style)
               + (int) std::ceil (style.font.getStringWidthFloat (text)) + (int) std::ceil (style.font.getAscent()) + 1;
}

} // namespace ui_core
