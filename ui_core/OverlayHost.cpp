/*
 * Tags a component through a property and finds the nearest tagged one by walking up from the
 * anchor, which counts itself.
 */
#include "ui_core/OverlayHost.h"

namespace ui_core
{

namespace
{
const juce::Identifier overlayHostProperty { "halvoOverlayHost" };
}

void markAsOverlayHost (juce::Component& host)
{
    host.getProperties().set (overlayHostProperty, true);
}

juce::Component& overlayHostFor (juce::Component& anchor)
{
    // The test is for the property's presence; its value is not read.
    for (auto* c = &anchor; c != nullptr; c = c->getParentComponent())
        if (c->getProperties().contains (overlayHostProperty))
            return *c;
    return *anchor.getTopLevelComponent();
}

} // namespace ui_core
