/*
 * Lets the user choose a note division and a flavor from one popup menu, opened by a mouse press.
 * A choice comes back through pickDivision or pickFlavor, which store the index, repaint if it
 * changed and then call the owner's callback. Both indices count from 1.
 */
#include "ui_components/LfoDivFlavorCombo.h"

namespace ui_components
{

LfoDivFlavorCombo::LfoDivFlavorCombo (const juce::String& label)
    : ui_core::InlineComboBox (label)
{
}

LfoDivFlavorCombo::~LfoDivFlavorCombo() = default;

juce::String LfoDivFlavorCombo::divisionText (int index)
{
    static const char* const texts[] = { "1/16", "1/8", "1/4", "1/2", "Bar", "2 Bar", "4 Bar" };
    // Index 1 reads texts[0], "1/16"; 0 or anything above divisionCount gives an empty string
    // instead of reading outside the table.
    return index >= 1 && index <= divisionCount ? juce::String (texts[index - 1]) : juce::String();
}

juce::String LfoDivFlavorCombo::flavorSuffix (int flavorIndex)
{
    switch (flavorIndex)
    {
        case 2: return "T";
        case 3: return ".";
        // Straight and unknown flavors both add nothing to the division.
        default: return {};
    }
}

juce::PopupMenu LfoDivFlavorCombo::buildHierarchicalMenu()
{
    // A menu item's action can run after the combo has been deleted; the pointer is then null and
    // the choice is dropped.
    const juce::Component::SafePointer<LfoDivFlavorCombo> safeThis (this);

    juce::PopupMenu flavors;
    const char* const flavorNames[] = { "Straight", "Triplet", "Dotted" };
    for (int index = 1; index <= 3; ++index)
        flavors.addItem (makeMenuItem (flavorNames[index - 1], firstFlavorItemId + index - 1, index == flavor, [safeThis, index]
        {
            if (safeThis != nullptr)
                safeThis->pickFlavor (index);
        }));

    juce::PopupMenu menu;
    menu.addSubMenu ("Flavor", flavors, true);
    menu.addSeparator();
    for (int index = 1; index <= divisionCount; ++index)
        menu.addItem (makeMenuItem (divisionText (index), firstDivisionItemId + index - 1, index == division, [safeThis, index]
        {
            if (safeThis != nullptr)
                safeThis->pickDivision (index);
        }));
    return menu;
}

void LfoDivFlavorCombo::pickFlavor (int newFlavor)
{
    if (newFlavor != flavor)
    {
        flavor = newFlavor;
        repaint();
    }
    // Also for the ticked item: the owner may resend the parameter value.
    if (onFlavorChanged)
        onFlavorChanged (newFlavor);
}

void LfoDivFlavorCombo::pickDivision (int newDivision)
{
    if (newDivision != division)
    {
        division = newDivision;
        repaint();
    }
    // Called after division is stored, and also when the same division is picked again.
    if (onSelectionChanged)
        onSelectionChanged (newDivision);
}

void LfoDivFlavorCombo::showHierarchicalPopup()
{
    showMenu (buildHierarchicalMenu());
}

void LfoDivFlavorCombo::mouseDown (const juce::MouseEvent&)
{
    if (isEnabled())
        showHierarchicalPopup();
}

void LfoDivFlavorCombo::paint (juce::Graphics& g)
{
    paintHoverPlate (g);
    paintCaptionAndValue (g, getValueText());
}

} // namespace ui_components
