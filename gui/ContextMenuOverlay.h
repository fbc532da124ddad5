#pragma once

#include "gui/OverlaySlot.h"
#include "ui_core/PopupMenuLook.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Gui
{

/**
    The right-click menu of the preset browser: a column of text rows at the mouse, drawn in the
    theme's dropdown colours, inside a transparent layer that covers the whole window so that a
    press anywhere beside the menu closes it.

    It lives in an OverlaySlot of whoever opened it (the browser, and through it the editor), so
    closing that owner closes an open menu. A row runs its action once and then closes the menu;
    the menu is deleted on the next turn of the message loop, after the row's click has finished.
*/
class ContextMenuOverlay final : public juce::Component
{
public:
    static constexpr int menuWidth = 180;
    static constexpr int rowHeight = ui_core::popup_look::rowHeight;
    static constexpr int inset = ui_core::popup_look::menuInset;
    static constexpr int menuHeightFor (int rows) { return rows > 0 ? rowHeight * rows + 2 * inset : 0; }

    struct Item
    {
        juce::String label;
        std::function<void()> action;
    };

    /** `screenPosition` is the mouse position on the screen at the right-click. */
    ContextMenuOverlay (std::vector<Item> items, juce::Point<int> screenPosition);
    ~ContextMenuOverlay() override;

    /** Opens a menu in `owner` over the top-level ancestor of `clicked` (closing what the slot
        showed before) and returns it. */
    static ContextMenuOverlay& show (OverlaySlot& owner, juce::Component& clicked, std::vector<Item> items,
                                     juce::Point<int> screenPosition);

    /** The menu's bounds in the overlay (which are also its parent's coordinates). */
    juce::Rectangle<int> getMenuBounds() const { return menu.getBounds(); }
    int getNumRows() const noexcept { return (int) rows.size(); }
    ui_core::TextButton& getRow (int index) const { return *rows[(size_t) index]; }

    void mouseDown (const juce::MouseEvent& event) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;

private:
    void place();
    void dismiss();

    juce::Component menu;
    std::vector<std::unique_ptr<ui_core::TextButton>> rows;
    juce::Point<int> anchor;
    ui_core::PopupMenuStyle popupStyle;
    juce::WeakReference<OverlaySlot> owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContextMenuOverlay)
};

/** The style of one menu row, from the theme's dropdown style. */
ui_core::TextButtonStyle makeContextMenuRowStyle();

} // namespace Gui
