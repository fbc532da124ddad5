/*
 * Keeps a list of items and one chosen id, draws the matching text and opens a popup menu on a
 * press. A pick comes back later through the action stored in the menu item, which updates the id,
 * repaints and then tells the owner, while setSelectedId changes the same id silently. Both paint
 * methods share the hover plate and the padded content area.
 */
#include "ui_core/InlineComboBox.h"

#include "ui_core/WidgetPainting.h"

namespace ui_core
{

InlineComboBox::InlineComboBox (const juce::String& labelText)
    : label (labelText), upperCaseLabel (labelText.toUpperCase())
{
    setSize (100, 40);
}

InlineComboBox::~InlineComboBox() = default;

void InlineComboBox::setStyle (const InlineComboBoxStyle& newStyle)
{
    if (newStyle == style)
        return;
    style = newStyle;
    // The popup look is given its part of the style separately; without this call, later menus
    // would keep the earlier look.
    popupLook.setStyle (style.popup);
    repaint();
}

void InlineComboBox::addItem (const juce::String& text, int id, const juce::String& shortText)
{
    // Ids are not checked for duplicates: the closed box shows the first match, while the menu
    // ticks each item with that id. JUCE reserves menu id 0 for "nothing chosen", so items need
    // another id.
    items.push_back ({ text, shortText, id });
    repaint();
}

void InlineComboBox::setSelectedId (int id)
{
    if (id == selectedId)
        return;
    // An id without an item is accepted; the box then shows no text until an item with that id is
    // added.
    selectedId = id;
    repaint();
}

juce::String InlineComboBox::getShownText() const
{
    for (const auto& item : items)
        if (item.id == selectedId)
            return item.shortText.isNotEmpty() ? item.shortText : item.text;
    return {};
}

juce::PopupMenu::Item InlineComboBox::makeMenuItem (const juce::String& text, int itemId, bool ticked, std::function<void()> action)
{
    juce::PopupMenu::Item item (text);
    item.itemID = itemId;
    item.isEnabled = true;
    item.isTicked = ticked;
    item.action = std::move (action);
    return item;
}

juce::PopupMenu InlineComboBox::buildPopupMenu()
{
    juce::PopupMenu menu;
    for (const auto& entry : items)
    {
        // The action runs after this method has returned, so it holds a copy of the id and not a
        // reference to the entry, which a later addItem could move in memory.
        menu.addItem (makeMenuItem (entry.text, entry.id, entry.id == selectedId,
                                    [safeThis = juce::Component::SafePointer<InlineComboBox> (this), id = entry.id]
        {
            if (safeThis == nullptr)
                return;
            // Compared with the id at the time of the pick, which differs from the ticked one if
            // setSelectedId ran while the menu was open.
            if (id != safeThis->selectedId)
            {
                // Stored before the owner is called, so getSelectedId returns the new id inside
                // the callback.
                safeThis->selectedId = id;
                safeThis->repaint();
            }
            // Also for the ticked item: the owner may resend the value.
            if (safeThis->onSelectionChanged)
                safeThis->onSelectionChanged (id);
        }));
    }
    return menu;
}

void InlineComboBox::showPopupMenu()
{
    showMenu (buildPopupMenu());
}

void InlineComboBox::showMenu (juce::PopupMenu menu)
{
    menu.setLookAndFeel (&popupLook);
    // Returns at once, without waiting for a pick; no result callback is passed because the items
    // carry their own actions.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth()));
}

void InlineComboBox::mouseEnter (const juce::MouseEvent&)
{
    // Tracked while disabled too; paintHoverPlate is what checks the enabled state.
    hovered = true;
    repaint();
}

void InlineComboBox::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void InlineComboBox::mouseDown (const juce::MouseEvent&)
{
    if (isEnabled())
        showPopupMenu();
}

juce::Rectangle<int> InlineComboBox::contentArea() const
{
    return { style.paddingX, style.paddingY, juce::jmax (getWidth() - 2 * style.paddingX, 0),
             juce::jmax (getHeight() - 2 * style.paddingY, 0) };
}

std::pair<juce::Rectangle<float>, juce::Rectangle<float>> InlineComboBox::captionAndValueBands() const
{
    const auto content = contentArea().toFloat();
    const auto ch = content.getHeight();
    const auto gap = (float) style.labelGap;
    // At the default 100 x 40 with padding 6 and gap 2 the content is 28 high: the caption gets
    // (28 - 2) / 2 = 13, and the value band starts at 6 + 13 + 2 = 21 and is 13 high.
    const auto captionHeight = juce::jmin (ch, (ch - gap) / 2.0f);
    const auto rest = ch - captionHeight;
    // Capping the gap at what is left keeps the value band's height from going negative in a very
    // low control.
    const auto usedGap = juce::jmin (rest, gap);
    return { content.withHeight (captionHeight),
             { content.getX(), content.getY() + captionHeight + usedGap, content.getWidth(), rest - usedGap } };
}

void InlineComboBox::paintHoverPlate (juce::Graphics& g) const
{
    if (! hovered || ! isEnabled())
        return;
    const auto bounds = getLocalBounds().toFloat();
    // The alpha replaces the colour's own, so the default transparent black still gives a 5% black
    // fill.
    g.setColour (style.hoverFillColour.withAlpha (style.hoverFillAlpha));
    g.fillRoundedRectangle (bounds, style.cornerRadius);
    g.setColour (style.hoverBorderColour.withAlpha (style.hoverBorderAlpha));
    g.drawRoundedRectangle (bounds, style.cornerRadius, style.hoverBorderThickness);
}

void InlineComboBox::paintCaptionAndValue (juce::Graphics& g, const juce::String& valueText) const
{
    const auto factor = painting::enabledFactor (*this);
    const auto [captionBand, valueBand] = captionAndValueBands();
    const juce::Justification justification (style.justification);

    // The bands do not depend on the label: with an empty one the value stays in the lower band.
    if (label.isNotEmpty())
    {
        g.setColour (painting::multiplyAlpha (style.labelColour, factor));
        g.setFont (style.labelFont);
        g.drawText (upperCaseLabel, captionBand, justification, true);
    }

    g.setColour (painting::multiplyAlpha (style.valueColour, factor));
    g.setFont (style.valueFont);
    g.drawText (valueText, valueBand, justification, true);
}

void InlineComboBox::paint (juce::Graphics& g)
{
    paintHoverPlate (g);
    paintCaptionAndValue (g, getShownText());
}

void CompactComboBox::paint (juce::Graphics& g)
{
    paintHoverPlate (g);
    const auto& currentStyle = getStyle();
    g.setColour (painting::multiplyAlpha (currentStyle.valueColour, painting::enabledFactor (*this)));
    g.setFont (currentStyle.valueFont);
    g.drawText (getShownText(), contentArea().toFloat(), juce::Justification (currentStyle.justification), true);
}

} // namespace ui_core
