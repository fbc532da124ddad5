#pragma once

#include <juce_graphics/juce_graphics.h>

namespace ui_core
{

/** The width a line of `text` takes when drawn in `font` from x = 0: the farther of its last
    glyph's ink and its advance, so a text measured to fit is never curtailed by the drawing. */
float lineWidth (const juce::Font& font, const juce::String& text);

/**
    `text` as one line no wider than `maxWidth` in `font`: the whole text when it fits; else its
    start and an ellipsis, followed by the count a message ends with ("(and 7 more ...)") when it
    has one, so that neither what happened nor how often is lost. A closing part in brackets is
    kept whole while it takes at most half the line; beyond that only up to the word after its
    first number ("(and 7 more…)"). When not even that leaves room for a few characters of the
    start, the text is cut at its end alone.
*/
juce::String shortenedLine (const juce::String& text, const juce::Font& font, float maxWidth);

} // namespace ui_core
