#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{

/**
    `text` with every word wider than `width` in `font` broken across lines, so that a layout
    wrapped by words shows it whole instead of running it past its edge (a long file path in a
    message). A path breaks after its separators ("/"), as few times as the width allows; a piece
    still too wide, or a long word without separators, breaks between two characters. Words
    that fit are left as they are.
*/
juce::String breakLongWords (const juce::String& text, const juce::Font& font, float width);

} // namespace ui_core
