#pragma once

#include "ui_core/InlineComboBox.h"

namespace ui_components
{

// The tempo-synced LFO rate in one control: a note division (1/16 to 4 bars) and a flavor
// (straight, triplet, dotted), shown as "1/8T" and picked from a two-level menu. Division picks
// arrive through onSelectionChanged with the division index 1 to 7, flavor picks through
// onFlavorChanged with 1 to 3.
class LfoDivFlavorCombo : public ui_core::InlineComboBox
{
public:
    static constexpr int firstFlavorItemId = 101;
    static constexpr int firstDivisionItemId = 201;
    static constexpr int divisionCount = 7;

    explicit LfoDivFlavorCombo (const juce::String& label);
    ~LfoDivFlavorCombo() override;

    std::function<void (int)> onFlavorChanged;

    // Written by the owner's parameter binding, which repaints after writing.
    int division = 3;
    int flavor = 1;

    // "1/16" ... "4 Bar" for 1 to 7, else empty.
    static juce::String divisionText (int division);
    // "T" for triplet (2), "." for dotted (3), else empty.
    static juce::String flavorSuffix (int flavor);
    juce::String getValueText() const { return divisionText (division) + flavorSuffix (flavor); }

    // A "Flavor" sub-menu, a separator, then the seven divisions; items carry their own actions,
    // which do nothing once this control is gone.
    juce::PopupMenu buildHierarchicalMenu();
    void showHierarchicalPopup();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void pickFlavor (int newFlavor);
    void pickDivision (int newDivision);
};

} // namespace ui_components
