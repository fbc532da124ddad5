#include "ui_core/DeferredDeletion.h"

namespace ui_core
{

void deleteWhenIdle (std::unique_ptr<juce::Component> component)
{
    if (component == nullptr)
        return;
    component->setVisible (false);
    if (auto* parent = component->getParentComponent())
        parent->removeChildComponent (component.get());

    // Shared, so the component also goes when the message is dropped undelivered at shutdown.
    std::shared_ptr<juce::Component> pending (std::move (component));
    if (! juce::MessageManager::callAsync ([pending] {}))
        pending.reset();
}

} // namespace ui_core
