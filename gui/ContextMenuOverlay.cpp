#include "gui/ContextMenuOverlay.h"

#include "ui_core/theme/PanelStyleBuilders.h"

namespace Gui
{

ui_core::TextButtonStyle makeContextMenuRowStyle()
{
    const auto popup = ui_core::theme::makeDropdownStyle().popup;

    ui_core::TextButtonStyle style;
    style.font = popup.font;
    style.justification = juce::Justification::centredLeft;
    style.textColour = popup.textColour;
    style.textHoverColour = popup.highlightedTextColour;
    style.textDownColour = popup.pressedTextColour;
    style.textDisabledColour = popup.disabledTextColour;
    style.backgroundColour = juce::Colours::transparentBlack;
    style.backgroundOnColour = juce::Colours::transparentBlack;
    // The text button draws these at the style's alphas, so the highlight is opaque whatever
    // alpha the popup colours carry.
    style.backgroundHoverColour = popup.highlightedBackgroundColour;
    style.backgroundDownColour = popup.pressedBackgroundColour;
    style.backgroundAlpha = 0.0f;
    style.hoverAlpha = 1.0f;
    style.downAlpha = 1.0f;
    style.cornerRadius = 0.0f;
    style.marginX = popup.itemPaddingX;
    style.marginY = popup.itemPaddingY;
    return style;
}

ContextMenuOverlay::ContextMenuOverlay (std::vector<Item> items, juce::Point<int> screenPosition)
    : anchor (screenPosition)
{
    setInterceptsMouseClicks (true, true);

    const auto popup = ui_core::theme::makeDropdownStyle().popup;
    background = popup.backgroundColour;
    border = popup.borderColour;
    cornerRadius = popup.cornerRadius;

    const auto rowStyle = makeContextMenuRowStyle();
    menu.setSize (menuWidth, rowHeight * (int) items.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        auto row = std::make_unique<ui_core::TextButton> ("ctxItem");
        row->setText (items[i].label);
        row->setStyle (rowStyle);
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
        row->setBounds (0, rowHeight * (int) i, menuWidth, rowHeight);
        menu.addAndMakeVisible (*row);
        rows.push_back (std::move (row));
    }
    addAndMakeVisible (menu);
}

ContextMenuOverlay::~ContextMenuOverlay()
{
    menu.removeAllChildren();
}

ContextMenuOverlay& ContextMenuOverlay::show (OverlaySlot& owner, juce::Component& clicked, std::vector<Item> items,
                                              juce::Point<int> screenPosition)
{
    auto overlay = std::make_unique<ContextMenuOverlay> (std::move (items), screenPosition);
    overlay->owner = &owner;
    auto& shown = owner.show (std::move (overlay), topLevelAncestor (clicked));
    return static_cast<ContextMenuOverlay&> (shown);
}

void ContextMenuOverlay::parentHierarchyChanged()
{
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
    const auto x = local.x + menuWidth > getWidth() ? getWidth() - menuWidth : local.x;
    const auto y = local.y + menuHeight > getHeight() ? getHeight() - menuHeight : local.y;
    menu.setBounds (x, y, menuWidth, menuHeight);
}

void ContextMenuOverlay::paint (juce::Graphics& g)
{
    const auto area = menu.getBounds().toFloat();
    g.setColour (background);
    g.fillRoundedRectangle (area, cornerRadius);

    const juce::Rectangle<float> outline (area.getX() + 0.5f, area.getY() + 0.5f, juce::jmax (0.0f, area.getWidth() - 1.0f),
                                          juce::jmax (0.0f, area.getHeight() - 1.0f));
    g.setColour (border);
    g.drawRoundedRectangle (outline, cornerRadius, 1.0f);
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
