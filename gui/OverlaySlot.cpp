#include "gui/OverlaySlot.h"

#include "ui_core/DeferredDeletion.h"

namespace Gui
{

OverlaySlot::~OverlaySlot()
{
    // The owner is going: nothing of it may take the focus now.
    closeCurrent (false);
}

juce::Component& OverlaySlot::show (std::unique_ptr<juce::Component> overlay, juce::Component& cover)
{
    jassert (overlay != nullptr);
    close();
    focusBefore = juce::Component::getCurrentlyFocusedComponent();
    current = std::move (overlay);
    current->setBounds (cover.getLocalBounds());
    cover.addAndMakeVisible (*current);
    current->toFront (false);
    // An overlay that takes keys takes them from whatever had the focus beneath it.
    if (current->getWantsKeyboardFocus())
        current->grabKeyboardFocus();
    return *current;
}

void OverlaySlot::close()
{
    closeCurrent (true);
}

void OverlaySlot::closeCurrent (bool giveFocusBack)
{
    if (current == nullptr)
        return;

    const bool heldFocus = current->hasKeyboardFocus (true);
    ui_core::deleteWhenIdle (std::move (current));

    if (giveFocusBack && heldFocus && focusBefore != nullptr && focusBefore->isShowing())
        focusBefore->grabKeyboardFocus();

    focusBefore = nullptr;
}

void OverlaySlot::closeIfHolding (const juce::Component* overlay)
{
    if (overlay != nullptr && overlay == current.get())
        close();
}

juce::Component& topLevelAncestor (juce::Component& component)
{
    auto* root = &component;
    while (auto* parent = root->getParentComponent())
        root = parent;
    return *root;
}

} // namespace Gui
