#pragma once

#include "ui_core/ComboBoxPopupLookAndFeel.h"

#include <functional>
#include <vector>

namespace ui_core
{

struct InlineComboBoxStyle
{
    juce::Font valueFont { 14.0f };
    juce::Font labelFont { 14.0f };
    int justification = juce::Justification::centred;
    juce::Colour labelColour { 0xFF808080 };
    juce::Colour valueColour { juce::Colours::white };
    int labelGap = 2;
    juce::Colour hoverFillColour { juce::Colours::transparentBlack };
    float hoverFillAlpha = 0.05f;
    juce::Colour hoverBorderColour { 0xFFD3D3D3 };
    float hoverBorderAlpha = 0.8f;
    float hoverBorderThickness = 1.0f;
    float cornerRadius = 4.0f;
    int paddingX = 6;
    int paddingY = 6;
    PopupMenuStyle popup;

    bool operator== (const InlineComboBoxStyle&) const = default;
};

// A borderless choice control: an upper-case caption over the chosen item's text, lit under the
// mouse, opening a popup menu of its items.
class InlineComboBox : public juce::Component,
                       public juce::SettableTooltipClient
{
public:
    struct Item
    {
        juce::String text;      // shown in the popup, and in the box when shortText is empty
        juce::String shortText; // optional shorter text for the closed box
        int id = 0;
    };

    explicit InlineComboBox (const juce::String& label);
    ~InlineComboBox() override;

    // Called with the chosen item's id after a pick in the popup, also when it was already chosen.
    std::function<void (int)> onSelectionChanged;

    void setStyle (const InlineComboBoxStyle& newStyle);
    const InlineComboBoxStyle& getStyle() const noexcept { return style; }

    void addItem (const juce::String& text, int id, const juce::String& shortText = {});
    const std::vector<Item>& getItems() const noexcept { return items; }

    // Changes the shown choice without calling onSelectionChanged.
    void setSelectedId (int id);
    int getSelectedId() const noexcept { return selectedId; }

    // The text the closed box shows: the chosen item's short text, else its text; empty when no
    // item has the chosen id.
    juce::String getShownText() const;

    // The popup's contents; each item carries its own action, which does nothing once this control
    // is gone. Separate from showing so that callers and tests can pick items directly.
    juce::PopupMenu buildPopupMenu();
    void showPopupMenu();

    const juce::String& getLabel() const noexcept { return label; }
    bool isHovered() const noexcept { return hovered; }

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    // The caption band and the value band inside the padding, in that order.
    std::pair<juce::Rectangle<float>, juce::Rectangle<float>> captionAndValueBands() const;

protected:
    // An enabled menu item with its own action.
    static juce::PopupMenu::Item makeMenuItem (const juce::String& text, int itemId, bool ticked, std::function<void()> action);

    juce::Rectangle<int> contentArea() const;

    void paintHoverPlate (juce::Graphics&) const;
    void paintCaptionAndValue (juce::Graphics&, const juce::String& valueText) const;
    // Shows `menu` below the control in its popup look, at least as wide as the control.
    void showMenu (juce::PopupMenu menu);

    ComboBoxPopupLookAndFeel& getPopupLookAndFeel() noexcept { return popupLook; }

private:
    InlineComboBoxStyle style;
    ComboBoxPopupLookAndFeel popupLook;
    juce::String label;
    juce::String upperCaseLabel; // the caption as drawn, made once
    std::vector<Item> items;
    int selectedId = -1;
    bool hovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineComboBox)
};

// The same control without the caption: the chosen text fills the padded area.
class CompactComboBox : public InlineComboBox
{
public:
    using InlineComboBox::InlineComboBox;

    void paint (juce::Graphics&) override;
};

} // namespace ui_core
