#pragma once

#include <juce_core/juce_core.h>

namespace ui_core
{

// The SVG text of one of the program's embedded drawings (icons and logo layers under assets/), by
// its file name ("chevron-up.svg", "logo-layer-0.svg"). Empty when there is no such drawing.
juce::String embeddedSvg (const juce::String& fileName);

// The six logo layer file names, in drawing order.
juce::StringArray logoLayerFileNames();

} // namespace ui_core
