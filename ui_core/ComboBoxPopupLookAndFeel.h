#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{

// The look of every popup menu of the editor: the combo boxes' own menus and the menus panels open
// themselves. The overlay-only fields are read by code that draws its menus as overlays.
struct PopupMenuStyle
{
    juce::Font font { 14.0f };
    juce::Colour backgroundColour { 0xFF555555 };
    juce::Colour borderColour { 0xFF808080 };
    juce::Colour textColour { juce::Colours::white };
    juce::Colour highlightedTextColour { juce::Colours::white };
    juce::Colour pressedTextColour { juce::Colours::white };
    juce::Colour disabledTextColour { 0xFF808080 };
    juce::Colour highlightedBackgroundColour { 0x4C808080 };
    juce::Colour pressedBackgroundColour { 0x80808080 };
    float cornerRadius = 6.0f;
    int itemPaddingX = 12;
    int itemPaddingY = 6;

    bool operator== (const PopupMenuStyle&) const = default;
};

// What code that opens a menu is handed; `popup` is the part every consumer reads.
struct DropdownStyle
{
    PopupMenuStyle popup;

    bool operator== (const DropdownStyle&) const = default;
};

// Draws popup menus as the editor's overlay menus look (popup_look): the style's font and colours,
// a rounded outlined panel, rows of the overlay rows' height inset from the outline, the style's
// padding, and the tick inside the padding. Everything else is V4's.
class ComboBoxPopupLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ComboBoxPopupLookAndFeel() = default;

    // Stores the style and sets the four popup colour ids; an equal style changes nothing.
    void setStyle (const PopupMenuStyle& newStyle);
    const PopupMenuStyle& getStyle() const noexcept { return style; }

    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuBackgroundWithOptions (juce::Graphics&, int width, int height, const juce::PopupMenu::Options&) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getPopupMenuBorderSize() override;
    // Lets the rounded corners show what is behind the menu where the desktop allows it.
    void preparePopupMenuWindow (juce::Component& window) override;

private:
    PopupMenuStyle style;
};

} // namespace ui_core
