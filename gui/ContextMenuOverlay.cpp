/*
 * Shows a column of action rows at a screen position inside a layer as large as its parent. The
 * constructor builds the rows and fixes the menu's size; joining a parent then triggers place(),
 * which turns the screen anchor into a position within the window. A row's click or a press beside
 * the menu ends in dismiss(), which asks the owning slot to close the overlay.
 */
#include "gui/ContextMenuOverlay.h"

#include "ui_core/PopupMenuLook.h"
#include "ui_core/theme/PanelStyleBuilders.h"

namespace Gui
{

ui_core::TextButtonStyle makeContextMenuRowStyle()
{
    return ui_core::popup_look::makeRowStyle (ui_core::theme::makeDropdownStyle().popup);
}

ContextMenuOverlay::ContextMenuOverlay (std::vector<Item> items, juce::Point<int> screenPosition)
    : anchor (screenPosition)
{
    setInterceptsMouseClicks (true, true);

    popupStyle = ui_core::theme::makeDropdownStyle().popup;

    const auto rowStyle = makeContextMenuRowStyle();
    menu.setSize (menuWidth, menuHeightFor ((int) items.size()));
    for (size_t i = 0; i < items.size(); ++i)
    {
        auto row = std::make_unique<ui_core::TextButton> ("ctxItem");
        row->setText (items[i].label);
        row->setStyle (rowStyle);
        // The action is moved out of the item into the row's handler, which the row keeps until it
        // is destroyed.
        row->onClick = [this, action = std::move (items[i].action)]
        {
            // The action may open another overlay in the same slot, which closes this menu
            // already; dismissing afterwards then does nothing.
            juce::Component::SafePointer<ContextMenuOverlay> self (this);
            if (action)
                action();
            if (self != nullptr)
                self->dismiss();
        };
        row->setBounds (inset, inset + rowHeight * (int) i, menuWidth - 2 * inset, rowHeight);
        menu.addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }
    addAndMakeVisible (menu);
}

ContextMenuOverlay::~ContextMenuOverlay()
{
    // The rows are declared after the menu and so are destroyed before it; detaching them first
    // leaves the menu no children by then.
    menu.removeAllChildren();
}

ContextMenuOverlay& ContextMenuOverlay::show (OverlaySlot& owner, juce::Component& clicked, std::vector<Item> items,
                                              juce::Point<int> screenPosition)
{
    auto overlay = std::make_unique<ContextMenuOverlay> (std::move (items), screenPosition);
    // Set before the overlay is shown, since dismiss() closes through the slot only when it knows
    // its owner.
    overlay->owner = &owner;
    auto& shown = owner.show (std::move (overlay), topLevelAncestor (clicked));
    return static_cast<ContextMenuOverlay&> (shown);
}

void ContextMenuOverlay::parentHierarchyChanged()
{
    // The constructor has no parent to measure, so the first real placement happens here, when the
    // overlay is added to one.
    place();
}

void ContextMenuOverlay::place()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    setBounds (parent->getLocalBounds());
    // From the screen into the parent's coordinates, which are also the overlay's.
    const auto local = parent->getLocalPoint (nullptr, anchor);
    const auto menuHeight = menu.getHeight();
    // A menu that would cross the right or bottom edge is pushed back to end on it: in a window
    // 800 wide, an anchor at x = 700 gives 700 + 180 = 880, so x becomes 620.
    const auto x = local.x + menuWidth > getWidth() ? getWidth() - menuWidth : local.x;
    const auto y = local.y + menuHeight > getHeight() ? getHeight() - menuHeight : local.y;
    menu.setBounds (x, y, menuWidth, menuHeight);
}

void ContextMenuOverlay::paint (juce::Graphics& g)
{
    ui_core::popup_look::paintPanel (g, menu.getBounds().toFloat(), popupStyle);
}

void ContextMenuOverlay::mouseDown (const juce::MouseEvent& event)
{
    // Rectangle::contains counts the left and top edges in and the right and bottom ones out.
    if (! menu.getBounds().contains (event.getEventRelativeTo (this).getPosition()))
        dismiss();
}

void ContextMenuOverlay::dismiss()
{
    if (auto* slot = owner.get())
        slot->closeIfHolding (this);
    else if (auto* parent = getParentComponent())
        parent->removeChildComponent (this); // shown without an owner: whoever holds it deletes it
}

} // namespace Gui
