#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace ui_core
{

/**
    Where overlays (error cards, value cards) go: the component marked as the overlay host that
    contains the anchor, else the anchor's top-level component. The plug-in editor marks itself,
    so an overlay covers the editor only, never the window around it (the Standalone app's title
    bar and buttons, a host's frame).
*/
void markAsOverlayHost (juce::Component& host);
juce::Component& overlayHostFor (juce::Component& anchor);

} // namespace ui_core
